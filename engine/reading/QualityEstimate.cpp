#include "engine/reading/QualityEstimate.h"

#include <initializer_list>

#include "engine/codec/CodecErrors.h"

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

}  // namespace

QualityEstimate estimateQuality(j_decompress_ptr codec) {
  if (codec->num_components < 1) return {};
  FileTables tables;
  tables.luminance = tableOf(codec, 0);
  if (codec->num_components >= 3) tables.chrominance = tableOf(codec, 1);
  if (!tables.luminance || (codec->num_components >= 3 && !tables.chrominance)) return {};
  return nearestQuality(tables);
}
