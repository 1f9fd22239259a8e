#include "engine/measures/SsimWindow.h"

double windowRowPortable(const WindowPass& pass) { return windowRow(pass); }

void storeRowPortable(const ImageRows& rows, double* planes) { storeRow(rows, planes); }

uint64_t squaredErrorPortable(const uint8_t* a, const uint8_t* b, size_t count) {
  return squaredError(a, b, count);
}

// GCC's runtime reports AVX, FMA and AVX-512 only when the processor has them
// and the system has enabled the wider registers' state (XGETBV), as its
// cpuinfo reads them.
bool processorHasAvx() {
  return __builtin_cpu_supports("avx") && __builtin_cpu_supports("ssse3") &&
         __builtin_cpu_supports("sse4.1");
}
bool processorHasAvx512() { return __builtin_cpu_supports("avx512f"); }
bool processorHasFma() { return processorHasAvx() && __builtin_cpu_supports("fma"); }
