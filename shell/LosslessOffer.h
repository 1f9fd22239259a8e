// The options dialog's offer to save without re-compressing: the shell keeps
// the name of the JPEG file that the last read decoded, with the prints the
// read made of its bytes and of the pixels they gave, and when a document is
// saved through the dialog, reads that file's bytes again and offers its
// coefficients (engine/job/LosslessCopy.h) only if they are still the bytes
// that were decoded and the document's pixels still those they decoded to.
// An edited document, another document, or a file changed on disk since
// gets no offer; nothing is decoded before the dialog appears.
#pragma once

#include <windows.h>

#include "engine/job/LosslessCopy.h"
#include "engine/reading/JpegDecoder.h"
#include "shell/PluginGlobals.h"

class CompressionJob;

struct OpenedFile {
  char path[MAX_PATH];
  OpenedFilePrints prints;
};

// ReadStart: forgets the last file, and keeps this one's name and prints when
// it is stored as gray or YCbCr (the coefficients the module copies) and the
// read printed it whole.
void forgetOpenedFile(PluginGlobals* globals);
void noteOpenedFile(PluginGlobals* globals, const char* path, const DecodedImage& image);

// Before the dialog: the file's bytes into job.losslessSource when the
// document has no alpha channel and the file is still the one that decoded to
// its pixels; nothing
// otherwise, a file that cannot be read or held included.
void offerLossless(const PluginGlobals* globals, CompressionJob& job);
