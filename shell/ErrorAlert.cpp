#include "shell/ErrorAlert.h"

#include <stdio.h>

#include "api/HostApi.h"

namespace {

// The texts as the user sees them, typos included: they are the module's own.
const char* const errorMessages[errorMessageCount] = {
    "The operation could not be completed because of an unkown error.",
    "The operation could not be completed because of an unkown error.",
    "The operation could not be completed because there was not enough memory.",
    "The operation could not be completed because of an unkown error.",
    "The operation could not be completed because a file was not specified.",
    "The file operation could not be completed because of an incorrect I/O permissions.",
    "The operation could not be completed because there is no such volume.",
    "The operation could not be completed because of an I/O error.",
    "The file operation could not be completed because of a bad file name.",
    "The file could not be opened because there are too many files open currently.",
    "The file could not be found.",
    "The file is already open.",
    "The file could be opened because of a permissions error.",
    "The specified directory could not be found.",
    "The file operation could not be performed because the required permissions are not present.",
    "The file operation could not be performed because the file is not open.",
    "The file operation could not be performed because of a bad file reference number.",
    "The operation could not be performed because of an external file system error.",
    "The file operation could not be performed because of a an unexpected end of file error.",
    "The file operation could not be performed because of a positioning error.",
    "The file operation could not be completed because the file is locked.",
    "The operation could not be performed because of a parameter error.",
    "The file operation could not be completed because of a disk full error.",
    "The file operation could not be performed because the volume is write protected.",
    "The file operation could not be performed because the volume is locked.",
    "The file could not be performed because of a duplicate file name.",
    "The operation could not be performed because of a bad list index error.",
    "The operation could not be performed because of an internal error.",
    "The operation could not be completed because of a data error.",
    "The operation could not be completed because of an overflow error.",
    "The operation could not be completed because of a divide by zero error.",
    "The file operation could not be completed because a file by that name already exists.",
    "The file operation could not be performed because the file is not of the expected format.",
    "The file operation could not be performed because the file is of an unsupported version "
    "of the format.",
    "The operation could not be completed because of an internal error.",
    "The operation could not be completed because of a resource error.",
    "The operation could not be completed because of drag error.",
};

}  // namespace

const char* errorMessageFor(ErrorCode code) {
  if (code < 0 || code >= errorMessageCount) return errorMessages[0];
  return errorMessages[code];
}

void ShowErrorAlert(const PluginGlobals* globals) {
  char text[1000];
  snprintf(text, sizeof text, "%s #%d", errorMessageFor(globals->errorCode),
           static_cast<int>(globals->errorCode));
  const FormatRecord* record = globals->record();
  HWND owner = record && record->platformData ? record->platformData->hwnd : nullptr;
  MessageBoxA(owner, text, "ALERT", MB_OK);
}
