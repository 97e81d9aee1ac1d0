// Scans over a node set (core/node_scans.hpp), in kLanes interleaved lanes merged in a fixed
// order where they run over all nodes, so that they vectorise.
#include "core/node_scans.hpp"

#include "core/cpu_variants.hpp"
#include "core/node_products.hpp"
#include "core/wide.hpp"

namespace ocfem {
namespace bary {

OCFEM_CLONES
void distance_bounds(int N, const double* x, const double* w, double at, double& hmin, double& hmax,
                     double& wmax) {
  // Plain comparisons vectorise; at is not a NaN here and the nodes and weights are finite.
  double lo[kLanes];
  double hi[kLanes];
  double wm[kLanes];
  for (int t = 0; t < kLanes; ++t) {
    lo[t] = kInf;
    hi[t] = 0.0;
    wm[t] = 0.0;
  }
  const double half = 0.5 * at;
  const int full = N - N % kLanes;
  for (int k0 = 0; k0 < full; k0 += kLanes) {
    OCFEM_LANE_LOOP
    for (int t = 0; t < kLanes; ++t) {
      const double h = std::fabs(half - 0.5 * x[k0 + t]);
      const double a = std::fabs(w[k0 + t]);
      lo[t] = h < lo[t] ? h : lo[t];
      hi[t] = h > hi[t] ? h : hi[t];
      wm[t] = a > wm[t] ? a : wm[t];
    }
  }
  for (int k = full; k < N; ++k) {
    const double h = std::fabs(half - 0.5 * x[k]);
    const double a = std::fabs(w[k]);
    lo[0] = h < lo[0] ? h : lo[0];
    hi[0] = h > hi[0] ? h : hi[0];
    wm[0] = a > wm[0] ? a : wm[0];
  }
  for (int t = 1; t < kLanes; ++t) {
    lo[0] = lo[t] < lo[0] ? lo[t] : lo[0];
    hi[0] = hi[t] > hi[0] ? hi[t] : hi[0];
    wm[0] = wm[t] > wm[0] ? wm[t] : wm[0];
  }
  hmin = lo[0];
  hmax = hi[0];
  wmax = wm[0];
}

OCFEM_CLONES
double largest_magnitude(int N, const double* v) {
  double lane[kLanes];
  for (int t = 0; t < kLanes; ++t)
    lane[t] = 0.0;
  const int full = N - N % kLanes;
  for (int k0 = 0; k0 < full; k0 += kLanes) {
    OCFEM_LANE_LOOP
    for (int t = 0; t < kLanes; ++t) {
      const double a = std::fabs(v[k0 + t]);
      lane[t] = a > lane[t] ? a : lane[t];
    }
  }
  for (int k = full; k < N; ++k) {
    const double a = std::fabs(v[k]);
    lane[0] = a > lane[0] ? a : lane[0];
  }
  double r = lane[0];
  for (int t = 1; t < kLanes; ++t)
    r = lane[t] > r ? lane[t] : r;
  return r;
}

// Where at equals a node: its index, else -1.
int node_index(int N, const double* x, double at) {
  for (int k = 0; k < N; ++k)
    if (x[k] == at) return k;
  return -1;
}

// Whether v[0 .. n - 1] ascend (ties allowed; a NaN anywhere gives false).
bool ascending(int n, const double* v) {
  for (int i = 1; i < n; ++i) {
    if (!(v[i - 1] <= v[i])) return false;
  }
  return true;
}

}  // namespace bary
}  // namespace ocfem
