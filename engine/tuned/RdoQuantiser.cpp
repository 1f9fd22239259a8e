#include "engine/tuned/RdoQuantiser.h"

#include "engine/codec/CodecInternals.h"

namespace {

// A code of the library's tables is at most 16 bits; a symbol without one
// would need a table of another shape, so it costs more than any.
constexpr float missingSymbolBits = 17;
constexpr float unreachable = 3.0e38f;

int sizeCategory(int value) {
  const unsigned magnitude = unsigned(value < 0 ? -value : value);
  return magnitude ? 32 - __builtin_clz(magnitude) : 0;
}

// A position given a value: the best path that ends there.
struct PathState {
  float cost;
  int position;  // zigzag
  int from;      // the state before, -1 for the block's start
  JCOEF value;
};

}  // namespace

float rdoLambda(int quality) {
  if (quality < 0) quality = 0;
  if (quality > 100) quality = 100;
  // Measured on the tuning's validation photographs as bytes saved at equal
  // SSIMULACRA2 (tools/tuning/rdmeasure.py): this line gave 19.1 %, three
  // fifths of it 18.9 %, twice it 18.8 %, four times it 16.9 %, none 17.5 %
  // (the tables as calibrated before, with plain rounding). At low qualities a bit is
  // worth more of the picture than at high ones, where the few coefficients
  // left carry fine detail. The tables' scale is calibrated with it
  // (tools/tuning/calibrate.py --margins-from), so a change here needs that
  // rerun.
  return 0.08f - 0.0006f * float(quality);
}

AcRates acRatesOf(const JHUFF_TBL& table) {
  AcRates rates;
  for (float& bits : rates.symbolBits) bits = missingSymbolBits;
  int symbol = 0;
  for (int length = 1; length <= 16; length++) {
    for (int i = 0; i < table.bits[length] && symbol < 256; i++, symbol++)
      rates.symbolBits[table.huffval[symbol]] = float(length);
  }
  return rates;
}

RdoTable rdoTableOf(const JQUANT_TBL& table, const AcRates* rates, float lambda) {
  RdoTable rdo;
  rdo.divisors = divisorsOf(table);
  for (int i = 0; i < DCTSIZE2; i++) rdo.inverseStep[i] = 1.0f / (8.0f * float(table.quantval[i]));
  rdo.rates = rates;
  rdo.lambda = lambda;
  return rdo;
}

void rdoQuantiseBlock(const JCOEF* unquantised, const RdoTable& table, JCOEF* block, bool sse2) {
  (sse2 ? quantiseBlockSse2 : quantiseBlockPortable)(unquantised, table.divisors, block);
  // zeroed[k]: the error of positions 1..k all set to zero, so that a run of
  // zeros between two states costs one subtraction.
  float zeroed[DCTSIZE2];
  float scaled[DCTSIZE2];
  PathState states[DCTSIZE2];
  int count = 0;
  zeroed[0] = 0;
  for (int k = 1; k < DCTSIZE2; k++) {
    const int natural = jpeg_natural_order[k];
    const float x = float(unquantised[natural]) * table.inverseStep[natural];
    scaled[k] = x;
    zeroed[k] = zeroed[k - 1] + x * x;
    if (block[natural]) states[count++] = {unreachable, k, -1, 0};
  }
  if (count == 0) return;
  const float lambda = table.lambda;
  const float* bits = table.rates->symbolBits;
  const float zrlCost = lambda * bits[0xF0];
  for (int i = 0; i < count; i++) {
    PathState& state = states[i];
    const int k = state.position;
    const int plain = block[jpeg_natural_order[k]];
    const float x = scaled[k];
    // The candidates: the plain value and, above 1, one step nearer zero.
    const int values[2] = {plain, plain > 0 ? plain - 1 : plain + 1};
    const int candidates = plain > 1 || plain < -1 ? 2 : 1;
    float errors[2];
    int sizes[2];
    for (int c = 0; c < candidates; c++) {
      errors[c] = (x - float(values[c])) * (x - float(values[c]));
      sizes[c] = sizeCategory(values[c]);
    }
    // Earlier states from the nearest back: the zeros between only grow, and
    // once they alone cost more than the best path no earlier one can win.
    for (int j = i - 1; j >= -1; j--) {
      const int before = j < 0 ? 0 : states[j].position;
      const float zeros = zeroed[k - 1] - zeroed[before];
      if (zeros >= state.cost) break;
      const float base = (j < 0 ? 0 : states[j].cost) + zeros;
      const int run = k - before - 1;
      const float lead = base + float(run >> 4) * zrlCost;
      for (int c = 0; c < candidates; c++) {
        const float cost =
            lead + errors[c] + lambda * (bits[((run & 15) << 4) | sizes[c]] + float(sizes[c]));
        if (cost < state.cost) {
          state.cost = cost;
          state.from = j;
          state.value = JCOEF(values[c]);
        }
      }
    }
  }
  // The end: after the last state given a value, the rest zero and an EOB.
  float bestEnd = zeroed[DCTSIZE2 - 1] + lambda * bits[0];
  int last = -1;
  for (int j = count - 1; j >= 0; j--) {
    const int position = states[j].position;
    const float rest = zeroed[DCTSIZE2 - 1] - zeroed[position];
    if (rest >= bestEnd) break;
    const float cost = states[j].cost + rest + (position < DCTSIZE2 - 1 ? lambda * bits[0] : 0);
    if (cost < bestEnd) {
      bestEnd = cost;
      last = j;
    }
  }
  for (int i = 0; i < count; i++) block[jpeg_natural_order[states[i].position]] = 0;
  for (int j = last; j >= 0; j = states[j].from)
    block[jpeg_natural_order[states[j].position]] = states[j].value;
}
