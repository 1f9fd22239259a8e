// The forward DCT of one image for one "pixel key" (the smoothing and its
// region, the sampling), before quantisation: what every quality of those
// settings shares. Captured once by a compression through the library's own
// colour conversion, downsampling and smoothing, it is read-only afterwards,
// and any number of sizing trials on worker threads quantise it at once.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#include "engine/codec/CoefficientStore.h"
#include "engine/settings/CompressionSettings.h"
#include "engine/transform/SizingSource.h"

// The settings that decide the samples the DCT sees; quality, optimised codes
// and progressive scans only change what comes after it.
struct PixelKey {
  uint8_t sampling;  // ColourSampling
  uint8_t smoothRegion;
  uint8_t smoothing;
  bool operator==(const PixelKey& other) const {
    return sampling == other.sampling && smoothRegion == other.smoothRegion &&
           smoothing == other.smoothing;
  }
};

PixelKey pixelKeyOf(const CompressionSettings& settings);

// One component's blocks as the library lays them out.
struct TransformComponent {
  JDIMENSION widthInBlocks;  // real blocks
  JDIMENSION heightInBlocks;
  int hSampling;
  int vSampling;
};

// Rows [first, end) of one component's blocks: the piece of work that
// threads sharing a transform take by number.
struct BlockRowChunk {
  int component;
  JDIMENSION first;
  JDIMENSION end;
};

class CapturedTransform {
 public:
  CapturedTransform() = default;
  CapturedTransform(const CapturedTransform&) = delete;
  CapturedTransform& operator=(const CapturedTransform&) = delete;

  // Runs the source through the library as a save of `settings` would, up to
  // the DCT, and keeps its output. Throws errParameter (smoothing by region
  // without the mask), errNoMemory, errGeneric (a library error) and
  // errUserCanceled once `abandoned` is non-zero. It runs as `bands` band
  // compressions at once (0: as many as the machine and the image suit),
  // every band thread joined before it returns; the transform is the same.
  void capture(const SizingSource& source, const CompressionSettings& settings,
               const volatile LONG* abandoned, unsigned bands = 0);
  // The bands the last capture ran as.
  unsigned bands() const { return bands_; }

  int components() const { return components_; }
  const TransformComponent& component(int i) const { return layout_[i]; }
  // Chunk `index` of `rowsAChunk` block rows each, counted over the
  // components in order; false past the last one.
  bool rowChunk(JDIMENSION index, JDIMENSION rowsAChunk, BlockRowChunk* chunk) const;
  // Block row `row` of component i: its real blocks first.
  const JBLOCK* blockRow(int i, JDIMENSION row) const { return coefficients_.array(i).rows[row]; }
  // Component i's rows, for an owner that quantises them in place.
  const JBLOCKROW* rows(int i) const { return coefficients_.array(i).rows; }
  // Rows and blocks a row of the library's whole-image array of component i.
  JDIMENSION arrayRows(int i) const { return coefficients_.array(i).rowCount; }
  JDIMENSION arrayBlocksPerRow(int i) const { return coefficients_.array(i).blocksPerRow; }
  size_t bytes() const { return coefficients_.bytes(); }
  // Frees the blocks: no transform any more, until the next capture.
  void release() {
    coefficients_.release();
    components_ = 0;
  }

  // Throws errGeneric unless cinfo's components have this transform's block
  // layout: the library computes it from the parameters, so a transform of
  // other settings (another sampling) shows there.
  void checkLayoutOf(j_compress_ptr cinfo) const;

 private:
  void keepLayout(j_compress_ptr cinfo);

  CoefficientStore coefficients_;
  TransformComponent layout_[MAX_COMPONENTS] = {};
  int components_ = 0;
  unsigned bands_ = 0;
};
