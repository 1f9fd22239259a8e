#include "engine/reading/QualityEstimate.h"

#include <initializer_list>

#include "engine/codec/CodecErrors.h"
#include "engine/codec/TunedTables.h"

namespace {

constexpr int tableEntries = DCTSIZE2;

// The file's tables for luminance and chrominance (null when the file has
// only one component).
struct FileTables {
  const JQUANT_TBL* luminance = nullptr;
  const JQUANT_TBL* chrominance = nullptr;
};

const JQUANT_TBL* tableOf(j_decompress_ptr codec, int component) {
  const int slot = codec->comp_info[component].quant_tbl_no;
  return slot >= 0 && slot < NUM_QUANT_TBLS ? codec->quant_tbl_ptrs[slot] : nullptr;
}

// How far two tables lie apart; 0 when they are equal.
long distance(const JQUANT_TBL* file, const JQUANT_TBL* standard) {
  long sum = 0;
  for (int i = 0; i < tableEntries; i++) {
    const long difference = long(file->quantval[i]) - long(standard->quantval[i]);
    sum += difference < 0 ? -difference : difference;
  }
  return sum;
}

// The library's own tables for a quality, for either choice of baseline
// clamping: a file may have been written with or without it.
long distanceAt(jpeg_compress_struct* reference, const FileTables& file, int quality,
                boolean forceBaseline) {
  jpeg_set_quality(reference, quality, forceBaseline);
  long sum = distance(file.luminance, reference->quant_tbl_ptrs[0]);
  if (file.chrominance) sum += distance(file.chrominance, reference->quant_tbl_ptrs[1]);
  return sum;
}

QualityEstimate nearestQuality(const FileTables& file) {
  Compressor reference;
  jpeg_create_compress(reference.get());
  reference->in_color_space = JCS_RGB;
  reference->input_components = 3;
  jpeg_set_defaults(reference.get());
  QualityEstimate best;
  long bestDistance = -1;
  // From the top, so that of equally near qualities the higher one wins.
  for (int quality = 100; quality >= 1; quality--) {
    for (boolean baseline : {TRUE, FALSE}) {
      const long d = distanceAt(reference.get(), file, quality, baseline);
      if (bestDistance >= 0 && d >= bestDistance) continue;
      bestDistance = d;
      best.quality = uint8_t(quality);
      best.exact = d == 0;
    }
  }
  return best;
}

bool sameTable(const JQUANT_TBL* file, const uint16_t* values) {
  for (int i = 0; i < tableEntries; i++)
    if (file->quantval[i] != values[i]) return false;
  return true;
}

// The quality whose smaller-file tables the file has, from the top as above;
// 0 when none.
uint8_t smallerFileQuality(const FileTables& file) {
  uint16_t luma[tableEntries], chroma[tableEntries];
  for (int quality = 100; quality >= 1; quality--) {
    tunedQuantTables(quality, luma, chroma);
    if (sameTable(file.luminance, luma) &&
        (!file.chrominance || sameTable(file.chrominance, chroma)))
      return uint8_t(quality);
  }
  return 0;
}

}  // namespace

QualityEstimate estimateQuality(j_decompress_ptr codec) {
  if (codec->num_components < 1) return {};
  FileTables tables;
  tables.luminance = tableOf(codec, 0);
  if (codec->num_components >= 3) tables.chrominance = tableOf(codec, 1);
  if (!tables.luminance || (codec->num_components >= 3 && !tables.chrominance)) return {};
  QualityEstimate estimate = nearestQuality(tables);
  if (estimate.exact) return estimate;
  const uint8_t smaller = smallerFileQuality(tables);
  if (smaller == 0) return estimate;
  estimate.quality = smaller;
  estimate.exact = true;
  estimate.smallerFile = true;
  return estimate;
}
