// The per-instance state kept between host calls. The host's data word holds
// the address of a GlobalsHeader, which points at the PluginGlobals block.
#pragma once

#include <stdint.h>
#include <windows.h>

#include "support/ErrorCodes.h"

struct FormatRecord;
class FinishedStream;
struct OpenedFile;

struct PluginGlobals {
  void* formatRecord;    // this call's FormatRecord, or its AboutRecord for About
  ErrorCode errorCode;   // the code caught during this call; 0 at its start
  uint8_t* imageBuffer;  // the decoded image, from ReadStart to ReadFinish
  int32_t imageRowBytes;
  // The stream that the options dialog's last completed run made, from an
  // accepted OptionsStart to the WriteStart that writes it (FinishedStreamSave.h).
  FinishedStream* keptStream;
  // The name of the JPEG file the last read decoded (LosslessOffer.h).
  OpenedFile* openedFile;

  FormatRecord* record() const { return static_cast<FormatRecord*>(formatRecord); }
};

struct GlobalsHeader {
  PluginGlobals* globals;
  char tag[4];  // "OTOF"; written once, never tested
};

// The library's instance handle, recorded at process attach: the source of
// every dialog, bitmap and cursor.
extern HINSTANCE moduleInstance;
