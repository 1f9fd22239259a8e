// The "ALERT" box: the table of texts that the user reads for each code, and
// the box itself.
#include "shell/ErrorAlert.h"

#include <stdio.h>

namespace {

// Codes that have a text but are never raised, named here only so that every
// text below is tied to its code by name.
constexpr ErrorCode errNone = 0;
// The numbers missing from this run belong to codes declared elsewhere, such as errGeneric.
// Together they fill 0 to 36 without a gap, and the table below depends on that.
constexpr ErrorCode errNoSuchVolume = 6;
constexpr ErrorCode errDirectoryNotFound = 13;
constexpr ErrorCode errBadFileReference = 16;
constexpr ErrorCode errPositioning = 19;
constexpr ErrorCode errVolumeWriteProtected = 23;
constexpr ErrorCode errVolumeLocked = 24;
constexpr ErrorCode errDuplicateFileName = 25;
constexpr ErrorCode errBadListIndex = 26;
constexpr ErrorCode errInternal = 27;
constexpr ErrorCode errData = 28;
constexpr ErrorCode errDivideByZero = 30;
// Its text differs from that of errInternal by one word; the number in the alert, #34 against #27,
// tells the two apart.
constexpr ErrorCode errInternalFailure = 34;
constexpr ErrorCode errResource = 35;
constexpr ErrorCode errDrag = 36;

struct ErrorMessage {
  // Read only by the compile-time check; the lookup goes by index and uses the text alone.
  ErrorCode code;
  const char* text;
};

// The texts as the user sees them, typos included: they are the module's own.
// In code order, so that a code indexes its own entry (checked below).
constexpr ErrorMessage errorMessages[] = {
    {errNone, "The operation could not be completed because of an unkown error."},
    {errGeneric, "The operation could not be completed because of an unkown error."},
    {errNoMemory, "The operation could not be completed because there was not enough memory."},
    {errUserCanceled, "The operation could not be completed because of an unkown error."},
    {errNoFileSpecified, "The operation could not be completed because a file was not specified."},
    {errIOPermission,
     "The file operation could not be completed because of an incorrect I/O permissions."},
    {errNoSuchVolume, "The operation could not be completed because there is no such volume."},
    {errIO, "The operation could not be completed because of an I/O error."},
    {errBadFileName, "The file operation could not be completed because of a bad file name."},
    {errTooManyFilesOpen,
     "The file could not be opened because there are too many files open currently."},
    {errFileNotFound, "The file could not be found."},
    {errFileAlreadyOpen, "The file is already open."},
    {errOpenPermission, "The file could be opened because of a permissions error."},
    {errDirectoryNotFound, "The specified directory could not be found."},
    {errPermissionDenied,
     "The file operation could not be performed because the required permissions are not present."},
    {errFileNotOpen, "The file operation could not be performed because the file is not open."},
    {errBadFileReference,
     "The file operation could not be performed because of a bad file reference number."},
    {errExternalFileSystem,
     "The operation could not be performed because of an external file system error."},
    {errEndOfFile,
     "The file operation could not be performed because of a an unexpected end of file error."},
    {errPositioning, "The file operation could not be performed because of a positioning error."},
    {errFileLocked, "The file operation could not be completed because the file is locked."},
    {errParameter, "The operation could not be performed because of a parameter error."},
    {errDiskFull, "The file operation could not be completed because of a disk full error."},
    {errVolumeWriteProtected,
     "The file operation could not be performed because the volume is write protected."},
    {errVolumeLocked, "The file operation could not be performed because the volume is locked."},
    {errDuplicateFileName, "The file could not be performed because of a duplicate file name."},
    {errBadListIndex, "The operation could not be performed because of a bad list index error."},
    {errInternal, "The operation could not be performed because of an internal error."},
    {errData, "The operation could not be completed because of a data error."},
    {errOverflow, "The operation could not be completed because of an overflow error."},
    {errDivideByZero, "The operation could not be completed because of a divide by zero error."},
    {errFileExists,
     "The file operation could not be completed because a file by that name already exists."},
    {errBadFormat,
     "The file operation could not be performed because the file is not of the expected format."},
    {errUnsupportedVersion,
     "The file operation could not be performed because the file is of an unsupported version of "
     "the format."},
    {errInternalFailure, "The operation could not be completed because of an internal error."},
    {errResource, "The operation could not be completed because of a resource error."},
    {errDrag, "The operation could not be completed because of drag error."},
};

// Evaluated by the compiler, so a misplaced entry stops the build instead of showing the user the
// wrong text. If entries 6 and 7 were swapped, index 6 would hold code 7 and the answer would be
// false.
constexpr bool eachCodeInItsPlace() {
  for (int i = 0; i < errorMessageCount; i++) {
    if (errorMessages[i].code != i) return false;
  }
  return true;
}
// The loop above looks at errorMessageCount entries and would not notice extra ones at the end;
// this comparison does. A new code therefore needs its entry and a higher count together.
static_assert(sizeof errorMessages / sizeof errorMessages[0] == errorMessageCount,
              "a text for every code from 0 to 36");
static_assert(eachCodeInItsPlace(), "each text at the index of its code");

}  // namespace

// The result points to a string constant that the caller must not free, and it is never null.
const char* errorMessageFor(ErrorCode code) {
  // Both bounds are tested before the table is indexed: -1 and 37 get the text of entry 0, while
  // 36 is the last code with its own.
  if (code < 0 || code >= errorMessageCount) return errorMessages[errNone].text;
  return errorMessages[code].text;
}

// Takes the code from globals->errorCode, so the caller must store it there first; ENTRYPOINT does
// so in its catch block and leaves out errUserCanceled, for which no box appears.
void ShowErrorAlert(const PluginGlobals* globals, HWND owner) {
  char text[1000];
  // The number is the code itself, not the index of the text chosen: code 18 ends in "#18", and an
  // unlisted 99 shows the general text followed by "#99". snprintf cuts at the buffer's size and
  // terminates the string, though the texts in the table are far shorter than 1000 bytes.
  snprintf(text, sizeof text, "%s #%d", errorMessageFor(globals->errorCode),
           static_cast<int>(globals->errorCode));
  // Returns only once the user has closed the box, so ENTRYPOINT sets the host's result word after
  // the message has been read. The owner window takes no input meanwhile.
  MessageBoxA(owner, text, "ALERT", MB_OK);
}
