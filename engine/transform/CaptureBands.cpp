#include "engine/transform/CaptureBands.h"

#include <jerror.h>

#include <new>
#include <vector>

#include "engine/codec/CodecErrors.h"
#include "engine/codec/CompressorStart.h"
#include "engine/threads/HelperThreads.h"
#include "engine/transform/CaptureStages.h"
#include "engine/transform/TrialDestination.h"
#include "engine/transform/TrialRows.h"
#include "support/BufferSize.h"
#include "support/ErrorCodes.h"
#include "support/HeapBlock.h"

namespace {

constexpr unsigned mostBands = HelperThreads::most;
// Below this many iMCU rows a band's start and its overlap outweigh its share.
constexpr uint32_t leastImcuRowsPerBand = 8;

// A band's iMCU rows: those it keeps, and those it compresses, its
// neighbours' overlap included.
struct BandSpan {
  uint32_t firstKept, endKept;
  uint32_t firstFed, endFed;
};

// One component's array as a band's compressor sees it: its kept rows are
// the shared array's, any other row is the band's scratch iMCU row.
struct BandArray {
  JBLOCKROW* sharedRows = nullptr;
  JDIMENSION firstBlockRow = 0;  // the shared row of the band's row 0
  JDIMENSION keptFirst = 0, keptEnd = 0;
  JDIMENSION scratchCount = 0;
  HeapBlock scratch;
  JBLOCKROW scratchRows[MAX_SAMP_FACTOR] = {};
};

// What a band's memory manager callbacks reach through client_data.
struct BandArrays {
  const CoefficientStore* store;
  BandSpan span;
  BandArray arrays[MAX_COMPONENTS];
  int used = 0;
};

void fillBandArray(j_common_ptr cinfo, BandArrays& band, int i, JDIMENSION rowCount,
                   JDIMENSION imcuBlockRows) {
  const CoefficientStore::Array& shared = band.store->array(i);
  BandArray& array = band.arrays[i];
  array.sharedRows = shared.rows;
  array.firstBlockRow = band.span.firstFed * imcuBlockRows;
  array.keptFirst = band.span.firstKept * imcuBlockRows;
  array.keptEnd = band.span.endKept * imcuBlockRows;
  if (array.keptEnd > shared.rowCount) array.keptEnd = shared.rowCount;
  if (array.firstBlockRow + rowCount > shared.rowCount) abortCodec(cinfo, JERR_BAD_VIRTUAL_ACCESS);
  array.scratchCount = imcuBlockRows;
  array.scratch.allocate(bufferSize(size_t(imcuBlockRows) * shared.blocksPerRow, sizeof(JBLOCK)));
  auto* blocks = reinterpret_cast<JBLOCK*>(array.scratch.get());
  for (JDIMENSION row = 0; row < imcuBlockRows; row++)
    array.scratchRows[row] = blocks + size_t(row) * shared.blocksPerRow;
}

// jccoefct.c asks for each component's array once, during
// jpeg_start_compress, with an access height of one iMCU row's block rows.
jvirt_barray_ptr requestBandArray(j_common_ptr cinfo, int, boolean, JDIMENSION blocksPerRow,
                                  JDIMENSION rowCount, JDIMENSION maxAccess) {
  auto* band = static_cast<BandArrays*>(cinfo->client_data);
  if (band->used >= band->store->arrayCount()) abortCodec(cinfo, JERR_COMPONENT_COUNT);
  const int i = band->used++;
  if (blocksPerRow != band->store->array(i).blocksPerRow || maxAccess == 0 ||
      maxAccess > MAX_SAMP_FACTOR) {
    abortCodec(cinfo, JERR_BAD_VIRTUAL_ACCESS);
  }
  fillBandArray(cinfo, *band, i, rowCount, maxAccess);
  return reinterpret_cast<jvirt_barray_ptr>(&band->arrays[i]);
}

// Accesses are whole iMCU rows, so each lies wholly inside the kept rows or
// wholly outside them.
JBLOCKARRAY accessBandArray(j_common_ptr cinfo, jvirt_barray_ptr handle, JDIMENSION firstRow,
                            JDIMENSION rowCount, boolean) {
  auto* array = reinterpret_cast<BandArray*>(handle);
  const JDIMENSION row = array->firstBlockRow + firstRow;
  if (row >= array->keptFirst && row + rowCount <= array->keptEnd) return array->sharedRows + row;
  const bool outside = row + rowCount <= array->keptFirst || row >= array->keptEnd;
  if (!outside || rowCount > array->scratchCount) abortCodec(cinfo, JERR_BAD_VIRTUAL_ACCESS);
  return array->scratchRows;
}

struct BandBoard {
  const SizingSource* source;
  const CompressionSettings* settings;
  const CoefficientStore* store;
  std::vector<BandSpan> spans;
  uint32_t imcuHeight;
  const volatile LONG* abandoned;
  volatile LONG next = 0;
  volatile LONG stopped = 0;  // a band failed: the others stop at their next row
  volatile LONG firstError = 0;
};

void compressBand(BandBoard& board, const BandSpan& span) {
  BandArrays arrays{board.store, span};
  TrialRows rows(*board.source, *board.settings);
  TrialOutput header;
  header.abandoned = board.abandoned;
  Compressor compressor;
  jpeg_create_compress(compressor.get());
  installTrialDestination(compressor.get(), &header);
  compressor->client_data = &arrays;
  compressor->mem->request_virt_barray = requestBandArray;
  compressor->mem->access_virt_barray = accessBandArray;
  const uint32_t firstRow = span.firstFed * board.imcuHeight;
  uint32_t endRow = span.endFed * board.imcuHeight;
  if (endRow > board.source->shape.height) endRow = board.source->shape.height;
  ImageShape shape = board.source->shape;
  shape.height = endRow - firstRow;
  startWholeImageCompression(compressor.get(), shape, *board.settings, MetadataToWrite());
  keepUnquantisedDct(compressor.get());
  feedCaptureRows(compressor.get(), rows, firstRow, board.abandoned, &board.stopped);
  // As for the one-thread capture, no jpeg_finish_compress.
}

void failBand(BandBoard& board, ErrorCode error) {
  InterlockedCompareExchange(&board.firstError, LONG(error), 0);
  InterlockedExchange(&board.stopped, 1);
}

void takeBands(BandBoard& board) {
  for (;;) {
    const LONG index = InterlockedIncrement(&board.next) - 1;
    if (size_t(index) >= board.spans.size() || board.stopped || *board.abandoned) return;
    try {
      compressBand(board, board.spans[size_t(index)]);
    } catch (ErrorCode error) {
      failBand(board, error);
    } catch (const std::bad_alloc&) {
      failBand(board, errNoMemory);
    }
  }
}

unsigned __stdcall bandMain(void* context) {
  takeBands(*static_cast<BandBoard*>(context));
  return 0;
}

// The library pads a compression's samples only above its first row
// (jcprepct.c's pre_process_context) and below its last (expand_bottom_edge),
// and its colour conversion (jccolor.c) and downsampling (jcsample.c) read
// no row beyond one row group around the one they make, and none at all
// outside it unless smoothing is on (need_context_rows). One iMCU row of
// real neighbours each side, when smoothing, so leaves every kept row as
// the whole image's compression makes it; without smoothing no overlap is
// needed, as every band then starts and ends on an iMCU row boundary.
std::vector<BandSpan> spansOf(uint32_t imcuRows, unsigned bands, bool smoothing) {
  std::vector<BandSpan> spans;
  const uint32_t overlap = smoothing ? 1 : 0;
  for (unsigned b = 0; b < bands; b++) {
    BandSpan span;
    span.firstKept = uint32_t(uint64_t(imcuRows) * b / bands);
    span.endKept = uint32_t(uint64_t(imcuRows) * (b + 1) / bands);
    span.firstFed = span.firstKept > overlap ? span.firstKept - overlap : 0;
    span.endFed = span.endKept + overlap < imcuRows ? span.endKept + overlap : imcuRows;
    spans.push_back(span);
  }
  return spans;
}

}  // namespace

unsigned captureBandCount(uint32_t imcuRows, unsigned asked) {
  unsigned bands = asked;
  if (bands == 0) {
    bands = HelperThreads::processors();
    const uint32_t fitting = imcuRows / leastImcuRowsPerBand;
    if (bands > fitting) bands = fitting;
  }
  if (bands > imcuRows) bands = imcuRows;
  if (bands > mostBands) bands = mostBands;
  return bands ? bands : 1;
}

uint64_t captureBandMemory(uint32_t width) {
  // The library's strips (the colour conversion's rows and an iMCU row of
  // each component's samples, under 48 bytes a column), the band's blended
  // row and its scratch iMCU row of blocks (at most 48 bytes a column: two
  // luma block rows and two chroma ones at half width, or three at full).
  return uint64_t(width) * (48 + 3 + 48) + (64u << 10);
}

void captureInBands(const SizingSource& source, const CompressionSettings& settings,
                    j_compress_ptr whole, const CoefficientStore& store, unsigned bands,
                    const volatile LONG* abandoned) {
  BandBoard board;
  board.source = &source;
  board.settings = &settings;
  board.store = &store;
  board.imcuHeight = uint32_t(whole->max_v_samp_factor) * DCTSIZE;
  board.abandoned = abandoned;
  try {
    board.spans = spansOf(whole->total_iMCU_rows, bands, whole->smoothing_factor != 0);
  } catch (const std::bad_alloc&) {
    throw errNoMemory;
  }
  {
    HelperThreads threads;
    threads.start(bands - 1, bandMain, &board);
    takeBands(board);
  }
  if (*abandoned) throw errUserCanceled;
  if (board.firstError) throw ErrorCode(board.firstError);
}
