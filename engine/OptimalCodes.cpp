#include "engine/OptimalCodes.h"

#include <jerror.h>

#include "engine/BlendRow.h"
#include "engine/CodecErrors.h"
#include "engine/CodecInternals.h"
#include "engine/ExactQuantiser.h"
#include "engine/SymbolCounts.h"
#include "support/ErrorCodes.h"

namespace {

struct ScanCounts {
  TableCounts dc[NUM_HUFF_TBLS];
  TableCounts ac[NUM_HUFF_TBLS];
};

// What the walk over the scan's blocks needs for each component.
struct ComponentWalk {
  QuantDivisors divisors;
  const TransformComponent* layout;
  const CoefficientStore::Array* target;
  TableCounts* dc;
  TableCounts* ac;
  int lastDc;  // the DC prediction, 0 at the scan's start
};

class ScanWalk {
 public:
  ScanWalk(j_compress_ptr cinfo, const KeptTransform& transform, const CoefficientStore& store,
           ScanCounts& counts)
      : cinfo_(cinfo), transform_(transform), sse2_(processorHasSse2()) {
    for (int i = 0; i < transform.components(); i++) {
      const jpeg_component_info& info = cinfo->comp_info[i];
      if (info.dc_tbl_no < 0 || info.dc_tbl_no >= NUM_HUFF_TBLS || info.ac_tbl_no < 0 ||
          info.ac_tbl_no >= NUM_HUFF_TBLS)
        throw errGeneric;
      components_[i] = {divisorsOfComponent(cinfo, i), &transform.component(i),    &store.array(i),
                        &counts.dc[info.dc_tbl_no],    &counts.ac[info.ac_tbl_no], 0};
    }
  }

  // A real block: quantised into the trial's array, then counted.
  void block(int i, JDIMENSION row, JDIMENSION column) {
    ComponentWalk& walk = components_[i];
    JCOEF* target = walk.target->rows[row][column];
    (sse2_ ? quantiseBlockSse2 : quantiseBlockPortable)(transform_.blockRow(i, row)[column],
                                                        walk.divisors, target);
    const bool counted = sse2_ ? countBlockSse2(target, walk.lastDc, *walk.dc, *walk.ac)
                               : countBlockPortable(target, walk.lastDc, *walk.dc, *walk.ac);
    if (!counted) abortCodec(reinterpret_cast<j_common_ptr>(cinfo_), JERR_BAD_DCT_COEF);
    walk.lastDc = target[0];
  }

  // One MCU of an interleaved scan (jctrans.c's compress_output): each
  // component's h × v blocks, those beyond its real blocks padding.
  void mcu(JDIMENSION mcuRow, JDIMENSION mcuColumn) {
    for (int i = 0; i < transform_.components(); i++) {
      const TransformComponent& layout = *components_[i].layout;
      for (int y = 0; y < layout.vSampling; y++) {
        const JDIMENSION row = mcuRow * layout.vSampling + y;
        for (int x = 0; x < layout.hSampling; x++) {
          const JDIMENSION column = mcuColumn * layout.hSampling + x;
          if (row < layout.heightInBlocks && column < layout.widthInBlocks) {
            block(i, row, column);
          } else {
            countPaddingBlock(*components_[i].dc, *components_[i].ac);
          }
        }
      }
    }
  }

 private:
  j_compress_ptr cinfo_;
  const KeptTransform& transform_;
  bool sse2_;
  ComponentWalk components_[MAX_COMPONENTS];
};

JDIMENSION roundedUpQuotient(JDIMENSION value, JDIMENSION divisor) {
  return (value + divisor - 1) / divisor;
}

// The order of jcmaster.c's per_scan_setup: a scan of one component codes its
// real blocks row by row; one of all components codes whole MCUs.
void walkScan(j_compress_ptr cinfo, const KeptTransform& transform, ScanWalk& walk,
              const volatile LONG* abandoned) {
  if (transform.components() == 1) {
    const TransformComponent& layout = transform.component(0);
    for (JDIMENSION row = 0; row < layout.heightInBlocks; row++) {
      if (*abandoned) throw errUserCanceled;
      for (JDIMENSION column = 0; column < layout.widthInBlocks; column++)
        walk.block(0, row, column);
    }
    return;
  }
  const JDIMENSION across =
      roundedUpQuotient(cinfo->image_width, JDIMENSION(cinfo->max_h_samp_factor) * DCTSIZE);
  for (JDIMENSION mcuRow = 0; mcuRow < cinfo->total_iMCU_rows; mcuRow++) {
    if (*abandoned) throw errUserCanceled;
    for (JDIMENSION mcuColumn = 0; mcuColumn < across; mcuColumn++) walk.mcu(mcuRow, mcuColumn);
  }
}

void setOptimalTable(j_compress_ptr cinfo, JHUFF_TBL*& table, TableCounts& counts) {
  if (!table) table = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(cinfo));
  jpeg_gen_optimal_table(cinfo, table, counts.counts);
}

// As the library's finish_pass_gather: one table for each number the scan's
// components use, each made once from all their counts.
void setOptimalTables(j_compress_ptr cinfo, ScanCounts& counts) {
  bool doneDc[NUM_HUFF_TBLS] = {}, doneAc[NUM_HUFF_TBLS] = {};
  for (int i = 0; i < cinfo->num_components; i++) {
    const int dc = cinfo->comp_info[i].dc_tbl_no, ac = cinfo->comp_info[i].ac_tbl_no;
    if (!doneDc[dc]) setOptimalTable(cinfo, cinfo->dc_huff_tbl_ptrs[dc], counts.dc[dc]);
    if (!doneAc[ac]) setOptimalTable(cinfo, cinfo->ac_huff_tbl_ptrs[ac], counts.ac[ac]);
    doneDc[dc] = doneAc[ac] = true;
  }
}

}  // namespace

void quantiseWithOptimalCodes(j_compress_ptr cinfo, const KeptTransform& transform,
                              const CoefficientStore& store, const volatile LONG* abandoned) {
  // The scan is the whole image in one: a sequential file without restarts.
  if (cinfo->num_scans != 1 || cinfo->restart_interval != 0 || cinfo->optimize_coding)
    throw errGeneric;
  ScanCounts counts;
  ScanWalk walk(cinfo, transform, store, counts);
  walkScan(cinfo, transform, walk, abandoned);
  setOptimalTables(cinfo, counts);
}
