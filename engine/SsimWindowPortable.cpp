#include "engine/SsimWindow.h"

double windowRowPortable(const WindowPass& pass) { return windowRow(pass); }

void storeRowPortable(const ImageRows& rows, double* planes) { storeRow(rows, planes); }

// GCC's runtime reports AVX only when the processor has it and the system has
// enabled the wider registers' state (XGETBV), as its cpuinfo reads them.
bool processorHasAvx() { return __builtin_cpu_supports("avx"); }
