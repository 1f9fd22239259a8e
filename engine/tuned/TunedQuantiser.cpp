#include "engine/tuned/TunedQuantiser.h"

#include <jerror.h>

#include <new>
#include <vector>

#include "engine/codec/CodecErrors.h"
#include "engine/codec/CodecInternals.h"
#include "engine/kernels/BlendRow.h"
#include "engine/threads/HelperThreads.h"
#include "engine/tuned/RdoQuantiser.h"
#include "support/ErrorCodes.h"

namespace {

// What a pass over the blocks does: count plain rounding's symbols without
// writing (the source may be the target, and still needed), write plain
// rounding, or write the tuned quantisation; each counts what it makes.
enum class Pass : uint8_t { countPlain, writePlain, writeTuned };

constexpr JDIMENSION rowsAChunk = 8;
constexpr uint64_t stuffingMargin = 200;

// The rows of every component dealt out a chunk at a time; each thread counts
// into a slot of its own, added up once all are joined.
struct Board {
  const CapturedTransform* transform;
  const TunedComponent* components;
  RdoTable tables[MAX_COMPONENTS];
  Pass pass;
  bool sse2;
  const volatile LONG* abandoned;
  std::vector<SequentialCounts> slots;
  volatile LONG nextSlot = 0;
  volatile LONG nextChunk = 0;
  volatile LONG invalid = 0;
};

// A block's AC symbols alone: its DC difference is counted in scan order.
// The SSE2 form only where the processor has it, as for the quantiser.
bool countAc(const JCOEF* block, TableCounts& ac, bool sse2) {
  TableCounts unused;
  return (sse2 ? countBlockSse2 : countBlockPortable)(block, block[0], unused, ac);
}

void quantiseChunk(Board& board, int component, JDIMENSION first, JDIMENSION end,
                   SequentialCounts& counts) {
  const CapturedTransform& transform = *board.transform;
  const TunedComponent& part = board.components[component];
  const RdoTable& table = board.tables[component];
  const JDIMENSION width = transform.component(component).widthInBlocks;
  TableCounts& ac = counts.ac[part.acTable];
  for (JDIMENSION row = first; row < end; row++) {
    const JBLOCK* source = transform.blockRow(component, row);
    JBLOCKROW target = part.target[row];
    for (JDIMENSION column = 0; column < width; column++) {
      // A copy first: the target may be the source itself.
      JBLOCK unquantised, counted;
      for (int i = 0; i < DCTSIZE2; i++) unquantised[i] = source[column][i];
      JCOEF* made = board.pass == Pass::countPlain ? counted : target[column];
      if (board.pass == Pass::writeTuned) {
        rdoQuantiseBlock(unquantised, table, made, board.sse2);
      } else {
        (board.sse2 ? quantiseBlockSse2 : quantiseBlockPortable)(unquantised, table.divisors, made);
      }
      if (!countAc(made, ac, board.sse2)) InterlockedExchange(&board.invalid, 1);
    }
  }
}

void quantiseChunks(Board& board) {
  const LONG slot = InterlockedIncrement(&board.nextSlot) - 1;
  if (size_t(slot) >= board.slots.size()) return;
  SequentialCounts& counts = board.slots[size_t(slot)];
  const CapturedTransform& transform = *board.transform;
  for (;;) {
    if (*board.abandoned || board.invalid) return;
    BlockRowChunk chunk;
    if (!transform.rowChunk(JDIMENSION(InterlockedIncrement(&board.nextChunk) - 1), rowsAChunk,
                            &chunk))
      return;
    quantiseChunk(board, chunk.component, chunk.first, chunk.end, counts);
  }
}

unsigned __stdcall quantiseMain(void* context) {
  quantiseChunks(*static_cast<Board*>(context));
  return 0;
}

void addCounts(TableCounts& into, const TableCounts& counts) {
  for (int symbol = 0; symbol < 257; symbol++) into.counts[symbol] += counts.counts[symbol];
}

// One pass over every block; answers the AC counts of all threads.
SequentialCounts runPass(Board& board, Pass pass, unsigned threads) {
  board.pass = pass;
  board.nextSlot = 0;
  board.nextChunk = 0;
  for (SequentialCounts& slot : board.slots) slot = SequentialCounts();
  {
    HelperThreads helpers;
    helpers.start(threads > 1 ? threads - 1 : 0, quantiseMain, &board);
    quantiseChunks(board);
  }
  if (*board.abandoned) throw errUserCanceled;
  if (board.invalid) throw errGeneric;
  SequentialCounts total;
  for (const SequentialCounts& slot : board.slots) {
    for (int t = 0; t < NUM_HUFF_TBLS; t++) addCounts(total.ac[t], slot.ac[t]);
  }
  return total;
}

int sizeCategory(int value) {
  const unsigned magnitude = unsigned(value < 0 ? -value : value);
  return magnitude ? 32 - __builtin_clz(magnitude) : 0;
}

// The DC differences in the scan's order (jcmaster.c's per_scan_setup and
// jctrans.c's compress_output): one component's real blocks row by row, or
// whole MCUs of every component, in each a component's h × v blocks, those
// beyond its real blocks padding with the DC of the block before (a
// difference of 0, and an EOB among the AC symbols).
void countDc(const CapturedTransform& transform, const TunedComponent* components,
             SequentialCounts& counts, JDIMENSION mcuRows, JDIMENSION mcuColumns,
             bool paddingEobs = true) {
  for (int i = 0; i < transform.components(); i++) {
    const TransformComponent& layout = transform.component(i);
    TableCounts& dc = counts.dc[components[i].dcTable];
    TableCounts& ac = counts.ac[components[i].acTable];
    int lastDc = 0;
    if (transform.components() == 1) {
      for (JDIMENSION row = 0; row < layout.heightInBlocks; row++) {
        const JBLOCKROW blocks = components[i].target[row];
        for (JDIMENSION column = 0; column < layout.widthInBlocks; column++) {
          dc.counts[sizeCategory(blocks[column][0] - lastDc)]++;
          lastDc = blocks[column][0];
        }
      }
      continue;
    }
    for (JDIMENSION mcuRow = 0; mcuRow < mcuRows; mcuRow++) {
      for (JDIMENSION mcuColumn = 0; mcuColumn < mcuColumns; mcuColumn++) {
        for (int y = 0; y < layout.vSampling; y++) {
          const JDIMENSION row = mcuRow * JDIMENSION(layout.vSampling) + JDIMENSION(y);
          for (int x = 0; x < layout.hSampling; x++) {
            const JDIMENSION column = mcuColumn * JDIMENSION(layout.hSampling) + JDIMENSION(x);
            if (row < layout.heightInBlocks && column < layout.widthInBlocks) {
              const int value = components[i].target[row][column][0];
              dc.counts[sizeCategory(value - lastDc)]++;
              lastDc = value;
            } else if (paddingEobs) {
              countPaddingBlock(dc, ac);
            } else {
              dc.counts[0]++;
            }
          }
        }
      }
    }
  }
}

// Adds the EOB of every padding block of the interleaved scan to `counts`:
// MCUs cover each component's h × v blocks beyond its real ones.
void addPaddingEobs(const CapturedTransform& transform, JDIMENSION mcuRows, JDIMENSION mcuColumns,
                    const TunedComponent* components, SequentialCounts& counts) {
  if (transform.components() == 1) return;
  for (int i = 0; i < transform.components(); i++) {
    const TransformComponent& layout = transform.component(i);
    const uint64_t covered =
        uint64_t(mcuRows) * mcuColumns * uint64_t(layout.hSampling) * uint64_t(layout.vSampling);
    const uint64_t real = uint64_t(layout.widthInBlocks) * layout.heightInBlocks;
    counts.ac[components[i].acTable].counts[0] += long(covered - real);
  }
}

// The library's optimal table for counts, which jpeg_gen_optimal_table
// clobbers: a copy goes in.
JHUFF_TBL optimalTable(j_compress_ptr cinfo, const TableCounts& counts) {
  TableCounts copy = counts;
  JHUFF_TBL table = {};
  jpeg_gen_optimal_table(cinfo, &table, copy.counts);
  return table;
}

bool anyCounted(const TableCounts& counts) {
  for (long count : counts.counts)
    if (count) return true;
  return false;
}

uint64_t tableBits(const TableCounts& counts, const JHUFF_TBL& table) {
  if (!anyCounted(counts)) return 0;
  uint64_t bits = 0;
  int index = 0;
  for (int length = 1; length <= 16; length++) {
    for (int i = 0; i < table.bits[length]; i++, index++) {
      const int symbol = table.huffval[index];
      // The low four bits of a symbol are the size category: the bits that
      // follow its code (a DC symbol is the size itself).
      bits += uint64_t(counts.counts[symbol]) * uint64_t(length + (symbol & 15));
    }
  }
  // Its share of the DHT marker: class and number, 16 counts, the symbols.
  return bits + 8 * uint64_t(17 + index);
}

SequentialTables optimalTablesOf(j_compress_ptr cinfo, const SequentialCounts& counts) {
  SequentialTables tables = {};
  for (int t = 0; t < NUM_HUFF_TBLS; t++) {
    if (anyCounted(counts.dc[t])) tables.dc[t] = optimalTable(cinfo, counts.dc[t]);
    if (anyCounted(counts.ac[t])) tables.ac[t] = optimalTable(cinfo, counts.ac[t]);
  }
  return tables;
}

// The bits a scan with these counts codes into with these tables, their
// DHT bytes included.
uint64_t sequentialBits(const SequentialCounts& counts, const SequentialTables& tables) {
  uint64_t bits = 0;
  for (int t = 0; t < NUM_HUFF_TBLS; t++)
    bits += tableBits(counts.dc[t], tables.dc[t]) + tableBits(counts.ac[t], tables.ac[t]);
  return bits;
}

// A table of the outcome's, or, for counts it did not make one of, the
// library's own.
void setTable(j_compress_ptr cinfo, JHUFF_TBL*& table, const TableCounts& counts,
              const JHUFF_TBL& made) {
  if (!table) table = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(cinfo));
  if (anyCounted(counts)) {
    *table = made;
    return;
  }
  TableCounts copy = counts;
  jpeg_gen_optimal_table(cinfo, table, copy.counts);
}

JDIMENSION roundedUpQuotient(JDIMENSION value, JDIMENSION divisor) {
  return (value + divisor - 1) / divisor;
}

}  // namespace

uint64_t sequentialBits(j_compress_ptr cinfo, const SequentialCounts& counts) {
  return sequentialBits(counts, optimalTablesOf(cinfo, counts));
}

void setOptimalTables(j_compress_ptr cinfo, const SequentialCounts& counts,
                      const SequentialTables& tables) {
  bool doneDc[NUM_HUFF_TBLS] = {}, doneAc[NUM_HUFF_TBLS] = {};
  for (int i = 0; i < cinfo->num_components; i++) {
    const int dc = cinfo->comp_info[i].dc_tbl_no, ac = cinfo->comp_info[i].ac_tbl_no;
    if (dc < 0 || dc >= NUM_HUFF_TBLS || ac < 0 || ac >= NUM_HUFF_TBLS) throw errGeneric;
    if (!doneDc[dc]) setTable(cinfo, cinfo->dc_huff_tbl_ptrs[dc], counts.dc[dc], tables.dc[dc]);
    if (!doneAc[ac]) setTable(cinfo, cinfo->ac_huff_tbl_ptrs[ac], counts.ac[ac], tables.ac[ac]);
    doneDc[dc] = doneAc[ac] = true;
  }
}

TunedOutcome quantiseTuned(j_compress_ptr cinfo, const CapturedTransform& transform,
                           const TunedComponent* components, int quality, Quantisation wanted,
                           bool sourceKept, unsigned threads, const volatile LONG* abandoned) {
  Board board;
  board.transform = &transform;
  board.components = components;
  board.sse2 = processorHasSse2();
  board.abandoned = abandoned;
  if (threads < 1) threads = 1;
  if (threads > HelperThreads::most) threads = HelperThreads::most;
  try {
    board.slots.resize(threads);
  } catch (const std::bad_alloc&) {
    throw errNoMemory;
  }
  JDIMENSION mcuRows = 0, mcuColumns = 0;
  int largestH = 1, largestV = 1;
  for (int i = 0; i < transform.components(); i++) {
    if (!components[i].table || components[i].dcTable < 0 ||
        components[i].dcTable >= NUM_HUFF_TBLS || components[i].acTable < 0 ||
        components[i].acTable >= NUM_HUFF_TBLS)
      throw errGeneric;
    board.tables[i] = rdoTableOf(*components[i].table, nullptr, 0);
    if (transform.component(i).hSampling > largestH) largestH = transform.component(i).hSampling;
    if (transform.component(i).vSampling > largestV) largestV = transform.component(i).vSampling;
  }
  // Whole MCUs cover the component of the largest sampling exactly.
  for (int i = 0; i < transform.components(); i++) {
    if (transform.component(i).hSampling == largestH)
      mcuColumns = roundedUpQuotient(transform.component(i).widthInBlocks, JDIMENSION(largestH));
    if (transform.component(i).vSampling == largestV)
      mcuRows = roundedUpQuotient(transform.component(i).heightInBlocks, JDIMENSION(largestV));
  }

  TunedOutcome outcome;
  if (wanted == Quantisation::plain) {
    outcome.counts = runPass(board, Pass::writePlain, threads);
    countDc(transform, components, outcome.counts, mcuRows, mcuColumns);
    outcome.tables = optimalTablesOf(cinfo, outcome.counts);
    outcome.plainBits = sequentialBits(outcome.counts, outcome.tables);
    return outcome;
  }
  SequentialCounts plain = runPass(board, Pass::countPlain, threads);
  // The padding's EOBs count towards the code lengths as the file codes them.
  addPaddingEobs(transform, mcuRows, mcuColumns, components, plain);

  SequentialTables plainTables = {};
  AcRates rates[NUM_HUFF_TBLS];
  for (int t = 0; t < NUM_HUFF_TBLS; t++) {
    if (!anyCounted(plain.ac[t])) continue;
    plainTables.ac[t] = optimalTable(cinfo, plain.ac[t]);
    rates[t] = acRatesOf(plainTables.ac[t]);
  }
  const float lambda = rdoLambda(quality);
  for (int i = 0; i < transform.components(); i++) {
    board.tables[i].rates = &rates[components[i].acTable];
    board.tables[i].lambda = lambda;
  }
  SequentialCounts tuned = runPass(board, Pass::writeTuned, threads);
  // The DC values are plain rounding's in either: so are their differences.
  countDc(transform, components, tuned, mcuRows, mcuColumns, false);
  addPaddingEobs(transform, mcuRows, mcuColumns, components, tuned);
  SequentialTables tunedTables = {};
  for (int t = 0; t < NUM_HUFF_TBLS; t++) {
    plain.dc[t] = tuned.dc[t];
    if (anyCounted(tuned.dc[t]))
      plainTables.dc[t] = tunedTables.dc[t] = optimalTable(cinfo, tuned.dc[t]);
    if (anyCounted(tuned.ac[t])) tunedTables.ac[t] = optimalTable(cinfo, tuned.ac[t]);
  }
  outcome.plainBits = sequentialBits(plain, plainTables);
  outcome.tunedBits = sequentialBits(tuned, tunedTables);
  // The bits leave out the bytes stuffed after each 0xFF the coder sends,
  // about one in 256 of either stream: the tuned coefficients must win by
  // more than that could turn.
  if (outcome.tunedBits + outcome.plainBits / stuffingMargin < outcome.plainBits) {
    outcome.counts = tuned;
    outcome.tables = tunedTables;
    outcome.tuned = true;
    return outcome;
  }
  if (!sourceKept) {
    outcome.sourceSpent = true;
    return outcome;
  }
  outcome.counts = runPass(board, Pass::writePlain, threads);
  countDc(transform, components, outcome.counts, mcuRows, mcuColumns);
  outcome.tables = optimalTablesOf(cinfo, outcome.counts);
  return outcome;
}
