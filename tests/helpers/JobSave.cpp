/*
 * Copies the settings into a CompressionJob one by one, runs it as a writing job into a scratch
 * file and returns what that file then holds.
 */
#include "helpers/JobSave.h"

#include "api/Owners.h"
#include "engine/job/CompressionJob.h"
#include "helpers/FileBytes.h"
#include "helpers/ScratchFile.h"

std::vector<uint8_t> jobSavedFile(TestImage& image, const CompressionSettings& settings,
                                  const MetadataToWrite& metadata) {
  CompressionJob job(image.width, image.height, image.pixels.data(), image.rowBytes,
                     image.maskData(), image.maskRowBytes);
  job.metadata = metadata;
  job.setQuality(settings.quality);
  job.setSmoothing(settings.smoothing);
  job.setBetterImage(settings.betterImage);
  job.setOptimizeHuffman(settings.optimizeHuffman);
  job.setProgressive(settings.progressive);
  job.setSmoothRegion(settings.smoothRegion);
  job.setSmallerFile(settings.smallerFile);
  job.setSampling422(settings.sampling422);
  ScratchFile file;
  {
    // The inner scope ends the handle's life before fileBytes opens the same path, so the read
    // does not meet a file still open for writing.
    OwnedHandle handle(file.open(GENERIC_WRITE));
    job.setOutputFile(handle.get());
    job.setMode(RunWrite);
    job.run();
  }
  return fileBytes(file.path());
}
