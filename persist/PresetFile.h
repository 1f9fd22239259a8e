// The preset file "Ks4preffile.dat", kept in the host program's folder: the
// settings in force when the options dialog last closed and the user's named
// presets, carried from one run to the next.
//
// Layout (numbers little-endian, no gaps, no checksum):
//   offset  size         field
//   0       14           magic "Kestrel400Pref", no terminator, case sensitive
//   14      2            record count, unsigned
//   16      262 × count  PresetRecord (engine/settings/CompressionSettings.h):
//                          0    256  name, ANSI, NUL-terminated (byte 255 is
//                                    forced to 0 on reading)
//                          256  1    quality     0..100 (larger reads as 100)
//                          257  1    smoothing   0..100 (larger reads as 100)
//                          258  1    betterImage      0 or 1 (other values
//                          259  1    optimizeHuffman  read as 1)
//                          260  1    progressive
//                          261  1    smoothRegion 0 Both, 1 Fore, 2 Back
//                                    (other values read as Both)
// The reader clamps as the setters do (engine/settings/SettingsTable.h).
// Bytes after the last record are never read. The first record written holds
// the closing settings under an empty name; the built-in "Default" is never
// stored, so a file the module writes holds at least one record.
#pragma once

#include <stddef.h>

#include <memory>
#include <string>

#include "engine/settings/PresetList.h"

constexpr char presetFileMagic[] = "Kestrel400Pref";
constexpr size_t presetFileMagicSize = sizeof presetFileMagic - 1;
constexpr size_t presetFileHeaderSize = presetFileMagicSize + 2;
constexpr size_t presetFileRecordSize = sizeof(PresetRecord);
// The count field is unsigned 16-bit: a longer list keeps its first records.
constexpr unsigned maxPresetFileRecords = 65535;

static_assert(presetFileMagicSize == 14, "the magic is 14 characters");
static_assert(presetFileHeaderSize == 16, "the records start at offset 16");
static_assert(presetFileRecordSize == 262, "a record is 262 bytes");
static_assert(offsetof(PresetRecord, settings) == 256, "settings follow the 256-byte name");
static_assert(offsetof(PresetRecord, settings.smoothRegion) == 261, "smoothRegion is the last");

// The preset file's path for a process started with `commandLine`: the folder
// of the host program (the first word, or the quoted text up to its closing
// quote), a backslash and the file name; a program named without any folder
// gives the root of the current drive. Empty when the path would not fit in
// 600 bytes, so that an overlong folder means no presets rather than a wrong
// folder. Throws errNoMemory.
std::string presetFilePathFor(const char* commandLine);

// The same for this process's own command line.
std::string presetFilePath();

// The file's records, clamped as above, as a new list. Throws errNoMemory,
// errNoFileSpecified for an empty path, FileStream's open codes,
// errEndOfFile when the file ends before a field or record is whole, and
// errBadFormat for a wrong magic; no partial list is ever returned.
std::unique_ptr<PresetList> readPresetFile(const std::string& path);

// Writes the list's first maxPresetFileRecords records; a null list writes
// nothing. The file is written beside the target under the name plus ".new"
// and then put in its place, so that a failed write leaves the old file whole.
// Throws the write's ErrorCode after removing the temporary file, and
// errPermissionDenied, before writing anything, for a read-only file.
void writePresetFile(const std::string& path, const PresetList* list);
