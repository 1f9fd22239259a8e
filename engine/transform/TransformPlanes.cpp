#include "engine/transform/TransformPlanes.h"

#include <new>

#include "engine/codec/CodecErrors.h"
#include "engine/codec/ExactQuantiser.h"
#include "engine/codec/LibrarySettings.h"
#include "engine/kernels/BlendRow.h"
#include "engine/threads/HelperThreads.h"
#include "support/ErrorCodes.h"

namespace {

// The divisors of each component of a save of `settings`: the parameters
// alone give the tables, with no compression started.
void divisorsOfSave(const ImageShape& shape, const CompressionSettings& settings,
                    QuantDivisors* divisors, int components) {
  Compressor compressor;
  jpeg_create_compress(compressor.get());
  compressor->image_width = shape.width;
  compressor->image_height = shape.height;
  compressor->input_components = shape.gray ? 1 : 3;
  compressor->in_color_space = shape.gray ? JCS_GRAYSCALE : JCS_RGB;
  applySettings(compressor.get(), settings, SettingsUse::wholeFile);
  if (compressor->num_components != components) throw errGeneric;
  for (int i = 0; i < components; i++) divisors[i] = divisorsOfComponent(compressor.get(), i);
}

}  // namespace

// The rows of every component, dealt out a few at a time to the threads.
struct TransformPlanes::Board {
  CapturedTransform* transform;
  QuantDivisors divisors[MAX_COMPONENTS];
  const volatile LONG* abandoned;
  bool sse2;
  volatile LONG next = 0;  // the next chunk of rows, over all components in turn
};

namespace {

constexpr JDIMENSION rowsAChunk = 16;

}  // namespace

TransformPlanes::TransformPlanes(CapturedTransform& transform, const ImageShape& shape,
                                 const CompressionSettings& settings,
                                 const volatile LONG* abandoned, unsigned threads) {
  Board board;
  board.transform = &transform;
  board.abandoned = abandoned;
  board.sse2 = processorHasSse2();
  divisorsOfSave(shape, settings, board.divisors, transform.components());
  planes_.count = transform.components();
  for (int i = 0; i < transform.components(); i++)
    planes_.planes[i] = {transform.rows(i), transform.arrayRows(i), transform.arrayBlocksPerRow(i)};
  quantiseOnThreads(board, threads);
  if (*abandoned) throw errUserCanceled;
}

void TransformPlanes::quantiseOnThreads(Board& board, unsigned threads) {
  HelperThreads helpers;
  helpers.start(threads > 1 ? threads - 1 : 0, quantiseMain, &board);
  quantiseRows(board);
}

unsigned __stdcall TransformPlanes::quantiseMain(void* context) {
  quantiseRows(*static_cast<Board*>(context));
  return 0;
}

// Only the real blocks are quantised: a compression of the planes codes
// padding blocks of its own (jctrans.c) and never reads the others. Each
// block is read whole before it is written (quantiseBlocks allows that).
void TransformPlanes::quantiseRows(Board& board) {
  CapturedTransform& transform = *board.transform;
  for (;;) {
    if (*board.abandoned) return;
    BlockRowChunk chunk;
    if (!transform.rowChunk(JDIMENSION(InterlockedIncrement(&board.next) - 1), rowsAChunk, &chunk))
      return;
    const int i = chunk.component;
    const TransformComponent& layout = transform.component(i);
    for (JDIMENSION row = chunk.first; row < chunk.end; row++) {
      JBLOCKROW blocks = transform.rows(i)[row];
      quantiseBlocks(blocks, board.divisors[i], blocks, layout.widthInBlocks, board.sse2);
    }
  }
}
