// The options dialog's offer to save without re-compressing: the shell keeps
// the name of the JPEG file that the last read decoded, and when a document
// is saved through the dialog, reads that file again and offers its
// coefficients (engine/job/LosslessCopy.h) only if it still decodes to exactly
// the document's pixels. The file itself is the proof, so an edited document,
// another document, or a file changed on disk since gets no offer.
#pragma once

#include <windows.h>

#include "engine/reading/JpegDecoder.h"
#include "shell/PluginGlobals.h"

class CompressionJob;

struct OpenedFile {
  char path[MAX_PATH];
};

// ReadStart: forgets the last file, and keeps this one's name when the module
// saves its kind of image (grayscale and colour; not CMYK).
void forgetOpenedFile(PluginGlobals* globals);
void noteOpenedFile(PluginGlobals* globals, const char* path, ColourModel model);

// Before the dialog: the file's bytes into job.losslessSource when the
// document has no alpha channel and the file decodes to its pixels; nothing
// otherwise, a file that cannot be read or held included.
void offerLossless(const PluginGlobals* globals, CompressionJob& job);
