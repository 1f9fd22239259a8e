// A kept transform quantised, whole and in place, by the tables of one save's
// settings: the coefficients that save codes, as planes that a progressive
// size reads (engine/progressive/ProgressiveSize.h), with no stream written and read back
// between and no second coefficient set made.
#pragma once

#include <windows.h>

#include "engine/codec/CoefficientPlanes.h"
#include "engine/codec/ExactQuantiser.h"
#include "engine/settings/CompressionSettings.h"
#include "engine/transform/CapturedTransform.h"

class TransformPlanes {
 public:
  // Quantises `transform`, captured of `shape` with the pixel key of
  // `settings`, in place by the quantisation tables a save of `settings`
  // uses: it is no transform any more, and lives as long as the planes
  // that lend its blocks. On up
  // to `threads` threads (the calling one among them, every other joined
  // before it returns). Throws errNoMemory, errGeneric (a library error) and
  // errUserCanceled once `abandoned` is non-zero (checked every 16 block rows).
  TransformPlanes(CapturedTransform& transform, const ImageShape& shape,
                  const CompressionSettings& settings, const volatile LONG* abandoned,
                  unsigned threads = 1);
  TransformPlanes(const TransformPlanes&) = delete;
  TransformPlanes& operator=(const TransformPlanes&) = delete;

  const CoefficientPlanes& planes() const { return planes_; }

 private:
  struct Board;
  static void quantiseOnThreads(Board& board, unsigned threads);
  static unsigned __stdcall quantiseMain(void* context);
  static void quantiseRows(Board& board);

  CoefficientPlanes planes_;
};
