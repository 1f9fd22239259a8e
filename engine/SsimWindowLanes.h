// The window's two filters over several doubles at once, for a build with
// vector instructions (SsimWindowSse2.cpp, SsimWindowAvx.cpp): `Lanes` names
// the vector type and its operations. The weights stay in registers and every
// value is summed in the portable build's order, with separate multiplies and
// adds, so that each build gives the same sums.
#pragma once

#include "engine/SsimWindow.h"

namespace {

template <typename Lanes>
struct Taps {
  using Vector = typename Lanes::Vector;
  Vector weight[ssimRadius + 1];

  explicit Taps(const double* weights) {
    for (int k = 0; k <= ssimRadius; k++) weight[k] = Lanes::broadcast(weights[k]);
  }

  // The weighted sum of valueOf(k) over the window's ssimSide values: the
  // centre first, then each pair from the outside in.
  template <typename ValueOf>
  Vector sumOf(ValueOf valueOf) const {
    Vector sum = Lanes::mul(weight[ssimRadius], valueOf(ssimRadius));
    for (int k = 0; k < ssimRadius; k++) {
      const Vector pair = Lanes::add(valueOf(k), valueOf(ssimSide - 1 - k));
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
  for (; i + Lanes::count <= count; i += Lanes::count)
    Lanes::store(out + i, taps.sumOf([&](int k) { return Lanes::load(values[k] + i); }));
  for (; i < count; i++) out[i] = windowSumOf(pass.weights, [&](int k) { return values[k][i]; });
}

// The four planes filtered down, a vector of values at a time, the scalar code for
// what the vectors leave over at the row's end.
template <typename Lanes>
void filterDownLanes(const WindowPass& pass, const Taps<Lanes>& taps) {
  using Vector = typename Lanes::Vector;
  const size_t w = pass.width;
  const double* const* rows = pass.rows;
  size_t i = 0;
  for (; i + Lanes::count <= w; i += Lanes::count) {
    auto x = [&](int k) { return Lanes::load(rows[k] + i); };
    auto y = [&](int k) { return Lanes::load(rows[k] + w + i); };
    Lanes::store(pass.columns + i, taps.sumOf(x));
    Lanes::store(pass.columns + w + i, taps.sumOf(y));
    Lanes::store(pass.columns + 2 * w + i, taps.sumOf([&](int k) {
      const Vector xk = x(k), yk = y(k);
      return Lanes::add(Lanes::mul(xk, xk), Lanes::mul(yk, yk));
    }));
    Lanes::store(pass.columns + 3 * w + i,
                 taps.sumOf([&](int k) { return Lanes::mul(x(k), y(k)); }));
  }
  for (; i < w; i++) filterDownAt(pass, i);
}

template <typename Lanes>
double windowRowLanes(const WindowPass& pass) {
  const Taps<Lanes> taps(pass.weights);
  filterDownLanes(pass, taps);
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
