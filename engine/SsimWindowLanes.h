// The window's filters and the per-pixel formula over several doubles at
// once, for a build with vector instructions (SsimWindowSse2.cpp,
// SsimWindowAvx.cpp, SsimWindowFma.cpp, SsimWindowAvx512.cpp): `Lanes` names
// the vector type and its operations. Every filter sums in the portable
// build's order; mulAdd is a multiply and an add in the builds without fused
// multiply-adds, so that those give the portable build's filtered values.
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
      sum = Lanes::mulAdd(weight[k], pair, sum);
    }
    return sum;
  }
};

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
      return Lanes::mulAdd(xk, xk, Lanes::mul(yk, yk));
    }));
    Lanes::store(pass.columns + 3 * w + i,
                 taps.sumOf([&](int k) { return Lanes::mul(x(k), y(k)); }));
  }
  for (; i < w; i++) filterDownAt(pass, i);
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
  const size_t w = pass.width;
  Vector sums = Lanes::broadcast(0);
  size_t c = 0;
  for (; c + Lanes::count <= valid; c += Lanes::count) {
    // Tap k of output c reads column c + k.
    auto along = [&](int q) {
      return taps.sumOf([&](int k) { return Lanes::load(columns + q * w + c + k); });
    };
    sums = Lanes::add(sums, ssimLanes<Lanes>(along(0), along(1), along(2), along(3)));
  }
  double sum = Lanes::sum(sums);
  for (; c < valid; c++) sum += ssimAlongAt(pass, c);
  return sum;
}

template <typename Lanes>
double windowRowLanes(const WindowPass& pass) {
  const Taps<Lanes> taps(pass.weights);
  filterDownLanes(pass, taps);
  return ssimAlongLanes(pass, taps);
}

}  // namespace
