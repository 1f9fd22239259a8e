/*
 * Parks one finished stream between host calls in globals->keptStream, a raw pointer that owns it.
 * Taking the stream clears the pointer, so it is freed only once. Its bytes are written only if
 * settings and image identity both match.
 */
#include "shell/FinishedStreamSave.h"

#include "engine/codec/FileDestination.h"
#include "engine/job/CompressionJob.h"

ImageIdentity imageIdentityOf(const CompressionJob& job, const uint64_t* pixelPrint) {
  ImageIdentity identity;
  identity.width = job.width;
  identity.height = job.height;
  identity.gray = job.gray;
  // The mask shapes the file only where smoothing is confined to a region.
  const bool maskMatters = job.settings().smoothRegion != Both;
  // A ready pixelPrint covers the pixels alone, so it is used only when the mask does not matter;
  // otherwise pixels and mask are fingerprinted together.
  identity.fingerprint =
      pixelPrint && !maskMatters
          ? *pixelPrint
          : imageFingerprint(job.pixels, job.rowBytes, job.width, job.height,
                             maskMatters ? job.mask : nullptr, maskMatters ? job.maskRowBytes : 0);
  identity.metadata = metadataFingerprint(job.metadata);
  return identity;
}

void keepCompletedStream(PluginGlobals* globals, CompressionJob& job) {
  // Comes before the null check, so a job without a completed stream still leaves no older one
  // behind.
  dropFinishedStream(globals);
  std::unique_ptr<FinishedStream> stream = job.takeCompletedStream();
  if (!stream) return;
  stream->image = imageIdentityOf(job);
  globals->keptStream = stream.release();
}

std::unique_ptr<FinishedStream> takeFinishedStream(PluginGlobals* globals) {
  std::unique_ptr<FinishedStream> stream(globals->keptStream);
  globals->keptStream = nullptr;
  return stream;
}

void dropFinishedStream(PluginGlobals* globals) { takeFinishedStream(globals); }

bool writeFinishedStreamIfItMatches(const FinishedStream* kept, const CompressionJob& job,
                                    HANDLE file) {
  // Settings are compared first because the identity check fingerprints the pixels.
  if (!kept || !sameSettings(kept->settings(), job.settings())) return false;
  if (!(kept->image == imageIdentityOf(job))) return false;
  writeStreamToFile(file, kept->data(), kept->size());
  return true;
}
