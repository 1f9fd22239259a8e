#include "engine/sizing/OptimalCodes.h"

#include <jerror.h>

#include "engine/codec/CodecErrors.h"
#include "engine/codec/CodecInternals.h"
#include "engine/codec/ExactQuantiser.h"
#include "engine/kernels/BlendRow.h"
#include "engine/threads/HelperThreads.h"
#include "engine/transform/SymbolCounts.h"
#include "support/ErrorCodes.h"

namespace {

struct ScanCounts {
  TableCounts dc[NUM_HUFF_TBLS];
  TableCounts ac[NUM_HUFF_TBLS];
};

// One component's walk over the scan's blocks, in the scan's own order for
// that component, with counts of its own: the DC prediction runs within a
// component, and counts of one table only add up, so the components of an
// interleaved scan are walked at once on threads of their own.
struct ComponentWalk {
  QuantDivisors divisors;
  const TransformComponent* layout;
  const CoefficientStore::Array* target;
  const CapturedTransform* transform;
  int index;
  JDIMENSION mcuRows, mcuColumns;  // of the interleaved scan; 0: the only component
  bool interleaved;
  bool sse2;
  const volatile LONG* abandoned;
  TableCounts dc, ac;
  JCOEF scratch[DCTSIZE2];
  int lastDc = 0;     // the DC prediction, 0 at the scan's start
  bool valid = true;  // false: a value outside the baseline range
};

// A real block: quantised into the trial's array (a scratch block when the
// array is banded), then counted.
void walkBlock(ComponentWalk& walk, JDIMENSION row, JDIMENSION column) {
  if (!walk.valid) return;
  JCOEF* target = walk.target->banded() ? walk.scratch : walk.target->rows[row][column];
  (walk.sse2 ? quantiseBlockSse2 : quantiseBlockPortable)(
      walk.transform->blockRow(walk.index, row)[column], walk.divisors, target);
  const bool counted = walk.sse2 ? countBlockSse2(target, walk.lastDc, walk.dc, walk.ac)
                                 : countBlockPortable(target, walk.lastDc, walk.dc, walk.ac);
  walk.valid = walk.valid && counted;
  walk.lastDc = target[0];
}

// The order of jcmaster.c's per_scan_setup: a scan of one component codes its
// real blocks row by row; one of all components codes whole MCUs, in each
// the component's h × v blocks (jctrans.c's compress_output), those beyond
// its real blocks padding. Stops early once abandoned or invalid.
void walkComponent(ComponentWalk& walk) {
  const TransformComponent& layout = *walk.layout;
  if (!walk.interleaved) {
    for (JDIMENSION row = 0; row < layout.heightInBlocks && walk.valid; row++) {
      if (*walk.abandoned) return;
      for (JDIMENSION column = 0; column < layout.widthInBlocks; column++)
        walkBlock(walk, row, column);
    }
    return;
  }
  for (JDIMENSION mcuRow = 0; mcuRow < walk.mcuRows && walk.valid; mcuRow++) {
    if (*walk.abandoned) return;
    for (JDIMENSION mcuColumn = 0; mcuColumn < walk.mcuColumns; mcuColumn++) {
      for (int y = 0; y < layout.vSampling; y++) {
        const JDIMENSION row = mcuRow * layout.vSampling + y;
        for (int x = 0; x < layout.hSampling; x++) {
          const JDIMENSION column = mcuColumn * layout.hSampling + x;
          if (row < layout.heightInBlocks && column < layout.widthInBlocks) {
            walkBlock(walk, row, column);
          } else {
            countPaddingBlock(walk.dc, walk.ac);
          }
        }
      }
    }
  }
}

unsigned __stdcall walkMain(void* context) {
  walkComponent(*static_cast<ComponentWalk*>(context));
  return 0;
}

JDIMENSION roundedUpQuotient(JDIMENSION value, JDIMENSION divisor) {
  return (value + divisor - 1) / divisor;
}

void prepareWalks(j_compress_ptr cinfo, const CapturedTransform& transform,
                  const CoefficientStore& store, const volatile LONG* abandoned,
                  ComponentWalk* walks) {
  const bool sse2 = processorHasSse2();
  const JDIMENSION across =
      roundedUpQuotient(cinfo->image_width, JDIMENSION(cinfo->max_h_samp_factor) * DCTSIZE);
  for (int i = 0; i < transform.components(); i++) {
    const jpeg_component_info& info = cinfo->comp_info[i];
    if (info.dc_tbl_no < 0 || info.dc_tbl_no >= NUM_HUFF_TBLS || info.ac_tbl_no < 0 ||
        info.ac_tbl_no >= NUM_HUFF_TBLS)
      throw errGeneric;
    ComponentWalk& walk = walks[i];
    walk.divisors = divisorsOfComponent(cinfo, i);
    walk.layout = &transform.component(i);
    walk.target = &store.array(i);
    walk.transform = &transform;
    walk.index = i;
    walk.mcuRows = cinfo->total_iMCU_rows;
    walk.mcuColumns = across;
    walk.interleaved = transform.components() > 1;
    walk.sse2 = sse2;
    walk.abandoned = abandoned;
  }
}

// The first component on the calling thread, every other on a thread of its
// own (or the calling one, when none can be made), all joined here.
void walkComponents(ComponentWalk* walks, int count) {
  HelperThreads helpers;
  bool onHelper[MAX_COMPONENTS] = {};
  for (int i = 1; i < count; i++) onHelper[i] = helpers.start(1, walkMain, &walks[i]) == 1;
  for (int i = 0; i < count; i++)
    if (!onHelper[i]) walkComponent(walks[i]);
}

void addCounts(TableCounts& into, const TableCounts& counts) {
  for (int symbol = 0; symbol < 257; symbol++) into.counts[symbol] += counts.counts[symbol];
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

void quantiseWithOptimalCodes(j_compress_ptr cinfo, const CapturedTransform& transform,
                              const CoefficientStore& store, const volatile LONG* abandoned) {
  // The scan is the whole image in one: a sequential file without restarts.
  if (cinfo->num_scans != 1 || cinfo->restart_interval != 0 || cinfo->optimize_coding)
    throw errGeneric;
  ComponentWalk walks[MAX_COMPONENTS];
  prepareWalks(cinfo, transform, store, abandoned, walks);
  walkComponents(walks, transform.components());
  if (*abandoned) throw errUserCanceled;
  ScanCounts counts;
  for (int i = 0; i < transform.components(); i++) {
    if (!walks[i].valid) abortCodec(reinterpret_cast<j_common_ptr>(cinfo), JERR_BAD_DCT_COEF);
    addCounts(counts.dc[cinfo->comp_info[i].dc_tbl_no], walks[i].dc);
    addCounts(counts.ac[cinfo->comp_info[i].ac_tbl_no], walks[i].ac);
  }
  setOptimalTables(cinfo, counts);
}
