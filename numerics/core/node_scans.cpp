// Scans over a node set (core/node_scans.hpp), in kLanes interleaved lanes merged in a fixed
// order, so that they vectorise. Plain comparisons: the point is no NaN and the nodes and
// weights are finite here.
#include "core/node_scans.hpp"

#include "core/cpu_variants.hpp"
#include "core/node_products.hpp"
#include "core/wide.hpp"

namespace ocfem {
namespace bary {
namespace {

// step(t, k) for k = 0 .. N - 1 in lane t: the whole groups of kLanes side by side, the rest
// in lanes 0, 1, ... in turn.
template <class Step>
OCFEM_ALWAYS_INLINE void over_lanes(int N, Step step) {
  const int full = N - N % kLanes;
  for (int k0 = 0; k0 < full; k0 += kLanes) {
    OCFEM_LANE_LOOP
    for (int t = 0; t < kLanes; ++t)
      step(t, k0 + t);
  }
  for (int k = full; k < N; ++k)
    step(k - full, k);
}

inline double smaller(double a, double b) {
  return a < b ? a : b;
}
inline double larger(double a, double b) {
  return a > b ? a : b;
}

}  // namespace

OCFEM_CLONES
void distance_bounds(int N, const double* x, const double* w, double at, double& hmin, double& hmax,
                     double& wmax) {
  double lo[kLanes];
  double hi[kLanes];
  double wm[kLanes];
  for (int t = 0; t < kLanes; ++t) {
    lo[t] = kInf;
    hi[t] = wm[t] = 0.0;
  }
  const double half = 0.5 * at;
  over_lanes(N, [&](int t, int k) {
    const double h = std::fabs(half - 0.5 * x[k]);
    lo[t] = smaller(h, lo[t]);
    hi[t] = larger(h, hi[t]);
    wm[t] = larger(std::fabs(w[k]), wm[t]);
  });
  for (int t = 1; t < kLanes; ++t) {
    lo[0] = smaller(lo[t], lo[0]);
    hi[0] = larger(hi[t], hi[0]);
    wm[0] = larger(wm[t], wm[0]);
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
  over_lanes(N, [&](int t, int k) { lane[t] = larger(std::fabs(v[k]), lane[t]); });
  double r = lane[0];
  for (int t = 1; t < kLanes; ++t)
    r = larger(lane[t], r);
  return r;
}

OCFEM_CLONES
void nearest_nodes(int N, const double* x, double at, int& m, double& nearest, double& second,
                   double& xmax) {
  double b[kLanes];
  double c[kLanes];
  double id[kLanes];
  double xm[kLanes];
  for (int t = 0; t < kLanes; ++t) {
    b[t] = c[t] = kInf;
    id[t] = xm[t] = 0.0;
  }
  const double half = 0.5 * at;
  over_lanes(N, [&](int t, int k) {
    const double h = std::fabs(half - 0.5 * x[k]);
    const bool better = h < b[t];
    const double other = h < c[t] ? h : c[t];
    c[t] = better ? b[t] : other;
    b[t] = better ? h : b[t];
    id[t] = better ? static_cast<double>(k) : id[t];
    xm[t] = larger(std::fabs(x[k]), xm[t]);
  });
  double best = b[0];
  double next = c[0];
  double index = id[0];
  double largest = xm[0];
  for (int t = 1; t < kLanes; ++t) {
    if (b[t] < best) {
      next = best < c[t] ? best : c[t];
      best = b[t];
      index = id[t];
    } else {
      next = b[t] < next ? b[t] : next;
    }
    largest = larger(xm[t], largest);
  }
  m = static_cast<int>(index);
  nearest = best;
  second = next;
  xmax = largest;
}

int node_index(int N, const double* x, double at) {
  for (int k = 0; k < N; ++k)
    if (x[k] == at) return k;
  return -1;
}

bool ascending(int n, const double* v) {
  for (int i = 1; i < n; ++i) {
    if (!(v[i - 1] <= v[i])) return false;
  }
  return true;
}

}  // namespace bary
}  // namespace ocfem
