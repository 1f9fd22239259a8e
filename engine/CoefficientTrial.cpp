/*
 * Makes a trial JPEG from an image's kept DCT coefficients, so that new settings cost only
 * quantising and entropy coding. The store's arrays are handed to the compression while still
 * unfilled. Starting it fixes the tables and the block layout, each component is then quantised
 * into its array, and finishing the compression reads the arrays and sends the stream to the
 * trial's output.
 */
#include "engine/CoefficientTrial.h"

#include "engine/BlendRow.h"
#include "engine/CodecErrors.h"
#include "engine/CompressorStart.h"
#include "engine/ExactQuantiser.h"
#include "support/ErrorCodes.h"

namespace {

// Component order matters: quantiseComponent later finds component i's blocks as store.array(i).
void provideArrays(j_compress_ptr cinfo, const KeptTransform& transform, CoefficientStore& store,
                   jvirt_barray_ptr* arrays) {
  for (int i = 0; i < transform.components(); i++) {
    arrays[i] = store.provideArray(reinterpret_cast<j_common_ptr>(cinfo),
                                   transform.arrayBlocksPerRow(i), transform.arrayRows(i), false);
  }
}

// The library computes each component's block layout from the parameters;
// the transform's came from the same sampling, or it is of other settings.
void checkLayout(j_compress_ptr cinfo, const KeptTransform& transform) {
  if (cinfo->num_components != transform.components()) throw errGeneric;
  for (int i = 0; i < transform.components(); i++) {
    const jpeg_component_info& info = cinfo->comp_info[i];
    const TransformComponent& kept = transform.component(i);
    if (info.width_in_blocks != kept.widthInBlocks ||
        info.height_in_blocks != kept.heightInBlocks || info.h_samp_factor != kept.hSampling ||
        info.v_samp_factor != kept.vSampling)
      throw errGeneric;
  }
}

// Only the real blocks: the transcoder never reads the arrays' padding.
void quantiseComponent(j_compress_ptr cinfo, const KeptTransform& transform, int i,
                       const CoefficientStore& store, const volatile LONG* abandoned, bool sse2) {
  // The divisors come from the table this compression has set up, so the coefficients match the
  // table a decoder will be given. This is why quantising has to wait until the compression has
  // started.
  const JQUANT_TBL* table = cinfo->quant_tbl_ptrs[cinfo->comp_info[i].quant_tbl_no];
  if (!table) throw errGeneric;
  const QuantDivisors divisors = divisorsOf(*table);
  const TransformComponent& layout = transform.component(i);
  const CoefficientStore::Array& target = store.array(i);
  for (JDIMENSION row = 0; row < layout.heightInBlocks; row++) {
    // Looked at once per block row, so a cancelled trial does at most one more row of one
    // component before it unwinds. The flag is volatile because it can change while this loop
    // runs.
    if (*abandoned) throw errUserCanceled;
    quantiseBlocks(transform.blockRow(i, row), divisors, target.rows[row], layout.widthInBlocks,
                   sse2);
  }
}

}  // namespace

void compressFromTransform(const KeptTransform& transform, const SizingSource& source,
                           const CompressionSettings& settings, TrialOutput* output,
                           CoefficientStore& store) {
  Compressor compressor;
  jpeg_create_compress(compressor.get());
  installTrialDestination(compressor.get(), output);
  store.lendTo(compressor.get());
  jvirt_barray_ptr arrays[MAX_COMPONENTS] = {};
  provideArrays(compressor.get(), transform, store, arrays);
  startCoefficientCompression(compressor.get(), source.shape, settings, source.metadata, arrays);
  // Needs the started compression, which has computed the block counts, and comes before the
  // quantising so that a mismatch throws with no work wasted.
  checkLayout(compressor.get(), transform);
  const bool sse2 = processorHasSse2();
  for (int i = 0; i < transform.components(); i++)
    quantiseComponent(compressor.get(), transform, i, store, output->abandoned, sse2);
  // The blocks are read and coded only here, so every array must be filled by now.
  jpeg_finish_compress(compressor.get());
}
