// Every failure in the module is one of these codes, thrown by value as an
// ErrorCode (a plain 32-bit integer). Owners of resources catch it, release
// and rethrow; ENTRYPOINT turns it into the host's result word and the alert.
#pragma once

#include <stdint.h>

typedef int32_t ErrorCode;

// The codes index the alert's message table (0..36); only these are raised.
constexpr ErrorCode errGeneric = 1;
constexpr ErrorCode errNoMemory = 2;
constexpr ErrorCode errUserCanceled = 3;
constexpr ErrorCode errNoFileSpecified = 4;
constexpr ErrorCode errIOPermission = 5;
constexpr ErrorCode errIO = 7;
constexpr ErrorCode errBadFileName = 8;
constexpr ErrorCode errTooManyFilesOpen = 9;
constexpr ErrorCode errFileNotFound = 10;
constexpr ErrorCode errFileAlreadyOpen = 11;
constexpr ErrorCode errOpenPermission = 12;
constexpr ErrorCode errPermissionDenied = 14;
constexpr ErrorCode errFileNotOpen = 15;
constexpr ErrorCode errExternalFileSystem = 17;
constexpr ErrorCode errEndOfFile = 18;
constexpr ErrorCode errFileLocked = 20;
constexpr ErrorCode errParameter = 21;
constexpr ErrorCode errDiskFull = 22;
constexpr ErrorCode errOverflow = 29;
constexpr ErrorCode errFileExists = 31;
constexpr ErrorCode errBadFormat = 32;
constexpr ErrorCode errUnsupportedVersion = 33;

constexpr int errorMessageCount = 37;
