// The measures of the benchmark program, each printing its lines of ratios.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "bench/BenchImage.h"

// RunWrite and RunMeasure against plain libjpeg with the same parameters.
void benchCompression(BenchImage& image);
// Region smoothing's blur and blend against one whole-image compression.
void benchRegionSmoothing(BenchImage& image);
// What a save holds beyond the pixels and the mask, against plain libjpeg.
void benchSaveMemory(BenchImage& image);
// Opening the photograph through ReadStart against a plain libjpeg decode.
void benchReadStart(const BenchImage& image);
// The dialog's save without re-compressing: its check and its copy.
void benchLossless(const BenchImage& image);
// "Find" for a target against its own trials run back to back, on a
// photograph of its own.
// Loads the photograph (at least 18 megapixels asked for); false when it cannot.
bool benchTargetSearchOn(const char* path, uint32_t targetKilobytes);
// The sizing engine: Find in rounds with 1 to 8 workers against ImageMagick's
// whole process (its seconds given, 0 when unknown), the curve and the costs
// against plain compressions, memory and the largest image with two workers.
bool benchSizingOn(const char* path, uint32_t targetKilobytes, double magickSeconds,
                   const std::vector<size_t>& freeBlocks);
// Only the curve and the costs of the sizing engine, for a quick comparison
// of two builds; false when the photograph cannot be loaded.
bool benchCurveAndCostsOn(const char* path);
// The smaller file against the standard coding: bytes by quality, and the
// time on one thread.
void benchSmallerFile(BenchImage& image);
// A whole smaller-file save with helper threads against the standard save.
void benchSmallerSave(BenchImage& image);
// One trial's decode and its SSIM and PSNR alone, on one thread.
void benchTrialMeasures(BenchImage& image);

// The dialog's background estimate: tiles, whole runs and their pump gaps.
void benchDialogEstimate(BenchImage& image);
// The host's Lanczos shrink of the 18 megapixel photograph to 2560 pixels wide.
void benchResize(const BenchImage& image);
// The preview panes: tiles shown at 100 % and Fit after a change, and what
// they hold, against one plain compression.
void benchPanes(BenchImage& image);
// The spread sample's estimate against the exact size, for two settings.
void benchEstimateError(BenchImage& image, const char* label);
// The real options dialog: the exact size after a change, and its answers.
void benchDialogResponse(BenchImage& image);
// The real options dialog under X input that the caller gives on request: the
// longest answer per kind of input, and its peak memory against a batch
// save's.
void benchDialogInput(BenchImage& image);
// What a dialog run holds, and the largest image the dialog can still open in
// the free address space measured at the start.
void benchDialogMemory(BenchImage& image, const std::vector<size_t>& freeBlocks);
