// The SSE2 and AVX code keeps 16-byte values on the stack, while 32-bit
// Windows promises the module's callers (a host calling ENTRYPOINT, a window
// procedure, a thread's entry) only 4-byte alignment. Each kernel is called
// here with the stack 4, 8 and 12 bytes off 16, as such a caller may leave it,
// and must give what it gives on an aligned stack; a kernel that trusts the
// alignment faults instead.
#include <gtest/gtest.h>
#include <stdint.h>

#include <vector>

#include "engine/codec/ExactQuantiser.h"
#include "engine/kernels/BlendRow.h"
#include "engine/kernels/BlurRow.h"
#include "engine/measures/ImageMeasures.h"
#include "engine/settings/CompressionSettings.h"
#include "engine/transform/SymbolCounts.h"

// Calls call(context) with the stack pointer `offset` bytes below a multiple
// of 16 at the call, where the i386 convention GCC assumes has it at one.
extern "C" void callWithStackOffset(void (*call)(void*), void* context, unsigned offset);
asm(".text\n"
    ".globl _callWithStackOffset\n"
    "_callWithStackOffset:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  movl 8(%ebp), %eax\n"
    "  movl 12(%ebp), %ecx\n"
    "  movl 16(%ebp), %edx\n"
    "  andl $-16, %esp\n"
    "  subl $32, %esp\n"
    "  subl %edx, %esp\n"
    "  movl %ecx, (%esp)\n"
    "  call *%eax\n"
    "  movl %ebp, %esp\n"
    "  popl %ebp\n"
    "  ret\n");

namespace {

uint8_t patternByte(size_t i) { return uint8_t(i * 37 + (i >> 3) * 11); }

struct Kernel {
  const char* name;
  bool (*runs)();
  // Fills `out` with what the kernel gives on the stack it is called on.
  void (*call)(std::vector<uint8_t>& out);
};

template <typename T>
void appendBytes(std::vector<uint8_t>& out, const T& value) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), bytes, bytes + sizeof value);
}

void blend(std::vector<uint8_t>& out) {
  constexpr uint32_t width = 37;
  std::vector<uint8_t> source(width * 3), blurred(width * 3), mask(width);
  for (size_t i = 0; i < source.size(); i++) source[i] = patternByte(i), blurred[i] = uint8_t(~i);
  for (uint32_t x = 0; x < width; x++) mask[x] = uint8_t(x * 7);
  out.assign(width * 3, 0);
  blendRowSse2({source.data(), blurred.data(), mask.data(), out.data(), width}, 60, Fore);
}

void blur(std::vector<uint8_t>& out) {
  constexpr size_t rowBytes = 3 * 41;
  std::vector<uint8_t> rows[3];
  for (int r = 0; r < 3; r++) {
    rows[r].resize(rowBytes);
    for (size_t i = 0; i < rowBytes; i++) rows[r][i] = patternByte(i + r * 5);
  }
  out.assign(rowBytes, 0);
  blurInteriorSse2({rows[0].data(), rows[1].data(), rows[2].data(), out.data()}, 3, rowBytes - 3);
}

void quantise(std::vector<uint8_t>& out) {
  JQUANT_TBL table = {};
  for (int i = 0; i < DCTSIZE2; i++) table.quantval[i] = UINT16(1 + i % 13);
  // Static: a local of the test's own would be as far off 16 as its stack.
  static QuantDivisors divisors;
  divisors = divisorsOf(table);
  JBLOCK blocks[3];
  for (int b = 0; b < 3; b++)
    for (int i = 0; i < DCTSIZE2; i++) blocks[b][i] = JCOEF((i * 97 + b * 31) % 2001 - 1000);
  quantiseBlocks(blocks, divisors, blocks, 3, true);
  out.clear();
  appendBytes(out, blocks);
}

void countSymbols(std::vector<uint8_t>& out) {
  JCOEF block[DCTSIZE2] = {};
  for (int i = 0; i < DCTSIZE2; i += 3) block[i] = JCOEF(i % 7 - 3);
  TableCounts dc, ac;
  const bool counted = countBlockSse2(block, 5, dc, ac);
  out.clear();
  appendBytes(out, counted);
  appendBytes(out, dc.counts);
  appendBytes(out, ac.counts);
}

template <MeasureBuild build>
bool measureRuns() {
  return ImageMeasures::runs(build);
}

template <MeasureBuild build>
void measure(std::vector<uint8_t>& out) {
  constexpr uint32_t width = 23, height = 14;
  std::vector<uint8_t> source(width * 3), decoded(width * 3);
  ImageMeasures measures(width, height, 3, build);
  for (uint32_t y = 0; y < height; y++) {
    for (size_t i = 0; i < source.size(); i++) {
      source[i] = patternByte(i + y * 3);
      decoded[i] = uint8_t(source[i] + (i + y) % 5);
    }
    measures.addRow(source.data(), decoded.data());
  }
  out.clear();
  appendBytes(out, measures.ssim());
  appendBytes(out, measures.psnr());
}

const Kernel kernels[] = {
    {"the region blend", processorHasSse2, blend},
    {"the blur", processorHasSse2, blur},
    {"the quantiser", processorHasSse2, quantise},
    {"the symbol counts", processorHasSse2, countSymbols},
    {"SSIM and PSNR, SSE2", measureRuns<MeasureBuild::sse2>, measure<MeasureBuild::sse2>},
    {"SSIM and PSNR, AVX", measureRuns<MeasureBuild::avx>, measure<MeasureBuild::avx>},
    {"SSIM and PSNR, FMA", measureRuns<MeasureBuild::fma>, measure<MeasureBuild::fma>},
    {"SSIM and PSNR, AVX-512", measureRuns<MeasureBuild::avx512>, measure<MeasureBuild::avx512>},
};

struct OffStackCall {
  const Kernel* kernel;
  std::vector<uint8_t> out;
};

void callKernel(void* context) {
  auto* call = static_cast<OffStackCall*>(context);
  call->kernel->call(call->out);
}

}  // namespace

TEST(StackAlignment, KernelsGiveTheSameOnAStackOff16) {
  for (const Kernel& kernel : kernels) {
    SCOPED_TRACE(kernel.name);
    if (!kernel.runs()) continue;
    OffStackCall aligned = {&kernel, {}};
    callWithStackOffset(callKernel, &aligned, 0);
    ASSERT_FALSE(aligned.out.empty());
    for (unsigned offset : {4u, 8u, 12u}) {
      SCOPED_TRACE(testing::Message() << "stack " << offset << " bytes off");
      OffStackCall off = {&kernel, {}};
      callWithStackOffset(callKernel, &off, offset);
      EXPECT_EQ(off.out, aligned.out);
    }
  }
}
