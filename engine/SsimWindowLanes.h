// The window's two filters over several doubles at once, for a build with
// vector instructions (SsimWindowSse2.cpp, SsimWindowAvx.cpp): `Lanes` names
// the vector type and its operations. The weights stay in registers and every
// value is summed in the portable build's order, with separate multiplies and
// adds, so that each build gives the same sums.
#pragma once

#include "engine/SsimWindow.h"

namespace {

// The scalar sum for the values the vectors leave over at a row's end.
inline double windowSumAt(const double* weights, const double* const* values, size_t at) {
  double sum = weights[ssimRadius] * values[ssimRadius][at];
  for (int k = 0; k < ssimRadius; k++)
    sum += weights[k] * (values[k][at] + values[ssimSide - 1 - k][at]);
  return sum;
}

template <typename Lanes>
struct Taps {
  typename Lanes::Vector weight[ssimRadius + 1];

  explicit Taps(const double* weights) {
    for (int k = 0; k <= ssimRadius; k++) weight[k] = Lanes::broadcast(weights[k]);
  }

  // The weighted sum of element `at` onwards of each of the window's
  // ssimSide arrays: the centre first, then each pair from the outside in.
  typename Lanes::Vector sumAt(const double* const* values, size_t at) const {
    typename Lanes::Vector sum =
        Lanes::mul(weight[ssimRadius], Lanes::load(values[ssimRadius] + at));
    for (int k = 0; k < ssimRadius; k++) {
      const typename Lanes::Vector pair =
          Lanes::add(Lanes::load(values[k] + at), Lanes::load(values[ssimSide - 1 - k] + at));
      sum = Lanes::add(sum, Lanes::mul(weight[k], pair));
    }
    return sum;
  }
};

// Output element i of `count` is the window over element i of `values`.
template <typename Lanes>
void filterLanes(const WindowPass& pass, const Taps<Lanes>& taps, const double* const* values,
                 size_t count, double* out) {
  size_t i = 0;
  for (; i + Lanes::count <= count; i += Lanes::count) Lanes::store(out + i, taps.sumAt(values, i));
  for (; i < count; i++) out[i] = windowSumAt(pass.weights, values, i);
}

template <typename Lanes>
double windowRowLanes(const WindowPass& pass) {
  const Taps<Lanes> taps(pass.weights);
  filterLanes(pass, taps, pass.rows, ssimQuantities * pass.width, pass.columns);
  const size_t valid = pass.width - 2 * ssimRadius;
  for (int q = 0; q < ssimQuantities; q++) {
    // Tap k of output c reads column c + k: the same plane shifted.
    const double* column = pass.columns + q * pass.width;
    const double* shifted[ssimSide];
    for (int k = 0; k < ssimSide; k++) shifted[k] = column + k;
    filterLanes(pass, taps, shifted, valid, pass.filtered + q * pass.width);
  }
  return ssimRow(pass);
}

}  // namespace
