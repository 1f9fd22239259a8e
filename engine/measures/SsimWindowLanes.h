// The window's filters and the per-pixel formula over several doubles at
// once, for a build with vector instructions (SsimWindowSse2.cpp,
// SsimWindowAvx.cpp, SsimWindowFma.cpp, SsimWindowAvx512.cpp): `Lanes` names
// the vector type and its operations. Every filter sums in the portable
// build's order; mulAdd is a multiply and an add in the builds without fused
// multiply-adds, so that those give the portable build's filtered values.
#pragma once

#include "engine/measures/SsimWindow.h"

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
      sum = Lanes::mulAdd(weight[k], pair, sum);
    }
    return sum;
  }
};

// The four planes filtered down, a vector of columns at a time: each row's x
// and y are loaded once and feed all four sums, which with the loads fit the
// eight vector registers a 32-bit program has. The scalar code takes what
// the vectors leave over at the row's end.
template <typename Lanes>
void filterDownLanes(const WindowPass& pass) {
  using Vector = typename Lanes::Vector;
  const size_t stride = pass.stride;
  const double* const* rows = pass.rows;
  size_t i = 0;
  for (; i + Lanes::count <= pass.width; i += Lanes::count) {
    Vector sums[ssimQuantities];
    for (Vector& sum : sums) sum = Lanes::broadcast(0);
    for (int k = 0; k < ssimSide; k++) {
      const Vector weight = Lanes::broadcast(pass.weights[k]);
      const Vector x = Lanes::load(rows[k] + i), y = Lanes::load(rows[k] + stride + i);
      sums[0] = Lanes::mulAdd(weight, x, sums[0]);
      sums[1] = Lanes::mulAdd(weight, y, sums[1]);
      sums[2] = Lanes::mulAdd(weight, Lanes::mulAdd(x, x, Lanes::mul(y, y)), sums[2]);
      sums[3] = Lanes::mulAdd(weight, Lanes::mul(x, y), sums[3]);
    }
    for (int q = 0; q < ssimQuantities; q++) Lanes::store(pass.columns + q * stride + i, sums[q]);
  }
  for (; i < pass.width; i++) filterDownAt(pass, i);
}

// ssimOf, lane by lane, in the same operations.
template <typename Lanes>
typename Lanes::Vector ssimLanes(typename Lanes::Vector mx, typename Lanes::Vector my,
                                 typename Lanes::Vector mss, typename Lanes::Vector mxy) {
  using Vector = typename Lanes::Vector;
  const Vector two = Lanes::broadcast(2), c1 = Lanes::broadcast(ssimC1),
               c2 = Lanes::broadcast(ssimC2);
  const Vector meansProduct = Lanes::mul(mx, my);
  const Vector squaredMeans = Lanes::add(Lanes::mul(mx, mx), Lanes::mul(my, my));
  const Vector variances = Lanes::sub(mss, squaredMeans);
  const Vector vxy = Lanes::sub(mxy, meansProduct);
  const Vector top = Lanes::mul(Lanes::add(Lanes::mul(two, meansProduct), c1),
                                Lanes::add(Lanes::mul(two, vxy), c2));
  const Vector bottom = Lanes::mul(Lanes::add(squaredMeans, c1), Lanes::add(variances, c2));
  return Lanes::div(top, bottom);
}

// The columns filtered along the row and turned into each valid pixel's
// SSIM at once, so that the filtered values never leave the registers.
template <typename Lanes>
double ssimAlongLanes(const WindowPass& pass, const Taps<Lanes>& taps) {
  using Vector = typename Lanes::Vector;
  const size_t valid = pass.width - 2 * ssimRadius;
  const double* columns = pass.columns;
  const size_t stride = pass.stride;
  Vector sums = Lanes::broadcast(0);
  size_t c = 0;
  for (; c + Lanes::count <= valid; c += Lanes::count) {
    // Tap k of output c reads column c + k.
    auto along = [&](int q) {
      return taps.sumOf([&](int k) { return Lanes::load(columns + q * stride + c + k); });
    };
    sums = Lanes::add(sums, ssimLanes<Lanes>(along(0), along(1), along(2), along(3)));
  }
  double sum = Lanes::sum(sums);
  for (; c < valid; c++) sum += ssimAlongAt(pass, c);
  return sum;
}

template <typename Lanes>
double windowRowLanes(const WindowPass& pass) {
  filterDownLanes<Lanes>(pass);
  return ssimAlongLanes(pass, Taps<Lanes>(pass.weights));
}

}  // namespace
