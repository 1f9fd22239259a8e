// Each byte value times the luma weight of red, green and blue, as the SSE2
// unit rounds the product: looking the three up and adding them in that order
// gives the very double that 0.299 R + 0.587 G + 0.114 B computes there, for
// a third of the conversions and none of the multiplies.
#pragma once

struct LumaTables {
  double red[256];
  double green[256];
  double blue[256];
};

// Built in the SSE2 unit's arithmetic (SsimWindowSse2.cpp); called only where
// the processor has it.
void fillLumaTablesSse2(LumaTables* tables);
