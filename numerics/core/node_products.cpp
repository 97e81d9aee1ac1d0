// Compensated products of node differences (core/node_products.hpp): the careful product for
// any finite nodes, and ell(t) = prod_k (t - x_k) at one point and at a block of points for the
// fast paths, each a compensated product [Gr] over the exact differences (TwoSum [Kn],
// TwoProduct [De]), in scaled form.
//  [Gr]  S. Graillat, Accurate floating-point product and exponentiation, IEEE Trans. Comput.
//        58 (2009) 994-1000.
//  [Kn]  D. E. Knuth, The Art of Computer Programming 2, 3rd ed. (1998), 4.2.2.
//  [De]  T. J. Dekker, A floating-point technique for extending the available precision,
//        Numer. Math. 18 (1971) 224-242.
#include "core/node_products.hpp"

#include <cmath>

namespace ocfem {
namespace bary {

using error_free::two_product;
using error_free::two_sum;
using scaled::exponent_of;

void careful_product(int N, const double* x, double center, int skip, bool halve, double& ph,
                     double& pl, long& ex, double center_low) {
  ph = 1.0;
  pl = 0.0;
  ex = 0;
  const bool center_big = std::fabs(center) > 0x1p+1019;
  for (int k = 0; k < N; ++k) {
    if (k == skip) continue;
    const bool half = halve && (center_big || std::fabs(x[k]) > 0x1p+1019);
    const double h = half ? 0.5 : 1.0;
    double dh;
    double dl;
    two_sum(center * h, -(x[k] * h), dh, dl);
    if (center_low != 0.0) {
      double s;
      double e;
      two_sum(dh, dl + center_low * h, s, e);
      dh = s;
      dl = e;
    }
    if (dh == 0.0) {
      ph = 0.0;
      pl = 0.0;
      ex = 0;
      return;
    }
    const int kd = -exponent_of(dh);
    dh = std::scalbn(dh, kd);
    dl = std::scalbn(dl, kd);
    ex -= kd - (half ? 1 : 0);
    product_step(ph, pl, dh, dl);
    const int kp = -exponent_of(ph);
    ph = std::scalbn(ph, kp);
    pl = std::scalbn(pl, kp);
    ex -= kp;
  }
}

namespace {

// ell(at) = prod_k (at - x_k) as (ph + pl) * 2^ex, compensated [Gr] over the exact differences,
// in kLanes interleaved partial products combined at the end. Every |at - x_k| lies in
// [2^-40, 2^40] (checked by the caller), so that every step's product error is a double; the
// lanes are combined with the splitting alone, since their product may fall below 2^-970.
template <bool kFused>
OCFEM_ALWAYS_INLINE void node_polynomial_body(int N, const double* x, double at, double& ph_out,
                                              double& pl_out, long& ex_out) {
  double ph[kLanes];
  double pl[kLanes];
  int ex[kLanes];
  start_products(kLanes, ph, pl, ex);
  const int full = N - N % kLanes;
  int steps = 0;
  for (int k0 = 0; k0 < full; k0 += kLanes) {
    OCFEM_LANE_LOOP
    for (int t = 0; t < kLanes; ++t) {
      double dh;
      double dl;
      two_sum(at, -x[k0 + t], dh, dl);
      product_step<kFused>(ph[t], pl[t], dh, dl);
    }
    if (++steps == scaled::kCheckEvery) {
      steps = 0;
      for (int t = 0; t < kLanes; ++t)
        rescale_pair(ph[t], pl[t], ex[t]);
    }
  }
  for (int k = full; k < N; ++k) {
    double dh;
    double dl;
    two_sum(at, -x[k], dh, dl);
    product_step<kFused>(ph[k - full], pl[k - full], dh, dl);
  }
  double h = 1.0;
  double l = 0.0;
  long e = 0;
  // The lanes lie within [2^-520, 2^520] after rescale_pair, the running product within
  // [2^-500, 2^500] before each step: no product leaves the normal range.
  for (int t = 0; t < kLanes; ++t) {
    rescale_pair(ph[t], pl[t], ex[t]);
    double p;
    double err;
    two_product(h, ph[t], p, err);
    l = (l * ph[t] + h * pl[t]) + err;
    h = p;
    e += ex[t];
    const double a = std::fabs(h);
    if (a > 0x1p+500 || a < 0x1p-500) normalise_pair(h, l, e);
  }
  normalise_pair(h, l, e);
  ph_out = h;
  pl_out = l;
  ex_out = e;
}

}  // namespace

OCFEM_PRODUCT_KERNEL(void, node_polynomial, node_polynomial_body,
                     (int N, const double* x, double at, double& ph, double& pl, long& ex),
                     (N, x, at, ph, pl, ex))

namespace {

// ell at up to kLanes points at once, each a pair at[l] + at_low[l] (|at_low| below an ulp of at:
// each factor is (at - x_k) with its TwoSum error plus at_low, renormalised, the high part
// dominating by 2^40 at least, so that the pair enters to first order exactly as a double point
// would). The points are in the lanes, each lane one compensated product [Gr] over the nodes in
// ascending order. Every |at - x_k| lies in [2^-40, 2^40] (checked by the caller), and a lane is
// rescaled into [2^-520, 2^520] every scaled::kCheckEvery factors, so that it stays within
// [2^-840, 2^840] and every step's product error is a double. Nothing needs combining at the
// end: for the rule nodes of the quadrature weights, where each product has few factors, the
// single-point form spends as much on combining its partial products as on the product itself.
// Lanes past count repeat the first point. A point on a node gives a zero product, which the
// caller does not use.
template <bool kFused>
OCFEM_ALWAYS_INLINE void node_polynomial_block_body(int N, const double* x, const double* at,
                                                    const double* at_low, int count, double* ph_out,
                                                    double* pl_out, long* ex_out) {
  double t[kLanes];
  double tl[kLanes];
  double ph[kLanes];
  double pl[kLanes];
  int ex[kLanes];
  start_products(kLanes, ph, pl, ex);
  for (int l = 0; l < kLanes; ++l) {
    t[l] = at[l < count ? l : 0];
    tl[l] = at_low[l < count ? l : 0];
  }
  int steps = 0;
  for (int k = 0; k < N; ++k) {
    const double xk = x[k];
    OCFEM_LANE_LOOP
    for (int l = 0; l < kLanes; ++l) {
      double dh;
      double dl;
      two_sum(t[l], -xk, dh, dl);
      with_low_part(dh, dl, tl[l]);
      product_step<kFused>(ph[l], pl[l], dh, dl);
    }
    if (++steps == scaled::kCheckEvery) {
      steps = 0;
      for (int l = 0; l < kLanes; ++l)
        rescale_pair(ph[l], pl[l], ex[l]);
    }
  }
  for (int l = 0; l < count; ++l) {
    ph_out[l] = ph[l];
    pl_out[l] = pl[l];
    ex_out[l] = ex[l];
    normalise_pair(ph_out[l], pl_out[l], ex_out[l]);
  }
}

}  // namespace

OCFEM_PRODUCT_KERNEL(void, node_polynomial_block, node_polynomial_block_body,
                     (int N, const double* x, const double* at, const double* at_low, int count,
                      double* ph, double* pl, long* ex),
                     (N, x, at, at_low, count, ph, pl, ex))

}  // namespace bary
}  // namespace ocfem
