// The file that the options dialog's last run made, carried from OptionsStart
// to WriteStart in PluginGlobals, so that "OK" writes those bytes instead of
// compressing the image a second time. It is written only when the settings,
// the image and its gray mode are those of the write; otherwise, and on every
// path that does not write it, it is freed.
#pragma once

#include <windows.h>

#include <memory>

#include "engine/job/FinishedStream.h"
#include "shell/PluginGlobals.h"

class CompressionJob;

// The job's image as a stream made from it would be identified; with
// `pixelPrint`, the fingerprint of the job's pixels alone, already taken, is
// that of settings that do not smooth by region.
ImageIdentity imageIdentityOf(const CompressionJob& job, const uint64_t* pixelPrint = nullptr);

// Takes the completed run's stream from the job (if any) into the globals,
// in place of any stream kept before.
void keepCompletedStream(PluginGlobals* globals, CompressionJob& job);
// The stream kept in the globals, now the caller's; the globals keep none.
std::unique_ptr<FinishedStream> takeFinishedStream(PluginGlobals* globals);
// Frees the stream the globals keep, if any.
void dropFinishedStream(PluginGlobals* globals);

// Writes `kept` to `file` when it was made with the job's settings from the
// job's image: true then; false, and nothing written, otherwise. Throws errIO
// as the file destination does.
bool writeFinishedStreamIfItMatches(const FinishedStream* kept, const CompressionJob& job,
                                    HANDLE file);
