// Compensated products of node differences, the one product every barycentric kernel forms:
//   p = prod_k (c - x_k)  (ell(c) at a point, or prod_{k != j} (x_j - x_k) for a weight),
// as Graillat's compensated product [Gr]: each difference is exact as a pair dh + dl (TwoSum
// [Kn]), and a step by the factor dh + dl carries the product as a pair ph + pl,
//   ph' + e = ph dh exactly (TwoProduct [De]),  pl' = pl dh + (e + ph dl),
// so that ph + pl is within about N^2 u^2 of the product of the double differences. The pairs
// are kept in scaled form, (ph + pl) 2^ex, by exact powers of two (core/scaled.hpp).
// The fast kernels take differences inside [kFastLow, kFastHigh]; careful_product normalises
// every factor and takes any finite nodes.
//  [Gr]  S. Graillat, Accurate floating-point product and exponentiation, IEEE Trans. Comput.
//        58 (2009) 994-1000 (CompProd: compensated product).
//  [Kn]  D. E. Knuth, The Art of Computer Programming 2, 3rd ed. (1998), 4.2.2 (TwoSum).
//  [De]  T. J. Dekker, A floating-point technique for extending the available precision,
//        Numer. Math. 18 (1971) 224-242 (TwoProduct).
#ifndef OCFEM_NUMERICS_NODE_PRODUCTS_HPP
#define OCFEM_NUMERICS_NODE_PRODUCTS_HPP

#include "core/cpu_variants.hpp"
#include "core/error_free.hpp"
#include "core/scaled.hpp"

namespace ocfem {
namespace bary {

// The fast paths take node differences inside [2^-40, 2^40]: then every product step changes a
// magnitude by at most 2^41 < 2^kStepBits, and the running products stay within [2^-848, 2^848],
// where Veltkamp's splitting cannot overflow and no product's error term leaves the normal range.
constexpr double kFastLow = 0x1p-40;
constexpr double kFastHigh = 0x1p+40;

// Partial products (or sums) a point kernel carries side by side.
constexpr int kLanes = 8;

// One step of the compensated product [Gr] by the factor dh + dl (the exact difference of two
// nodes): (ph + pl) * (dh + dl) to first order in the small parts,
//   ph' + e = ph * dh exactly,  pl' = pl * dh + (e + ph * dl).
template <bool kFused = false>
OCFEM_ALWAYS_INLINE void product_step(double& ph, double& pl, double dh, double dl) {
  double p;
  double e;
  error_free::two_product<kFused>(ph, dh, p, e);
  pl = pl * dh + (e + ph * dl);
  ph = p;
}

// The difference dh + dl (TwoSum's pair) of a point given as a pair and a node, with the point's
// low part added and the pair renormalised: dh = fl(dh + dl + low), dl the rest. Needs |dh| far
// above |dl + low| (the fast paths keep |dh| >= 2^-40); with low = 0 it changes no bit.
OCFEM_ALWAYS_INLINE void with_low_part(double& dh, double& dl, double low) {
  const double r = dl + low;
  const double s = dh + r;
  dl = r - (s - dh);
  dh = s;
}

// n products at one: ph = 1, pl = 0, ex = 0.
template <class Exponent>
OCFEM_ALWAYS_INLINE void start_products(int n, double* ph, double* pl, Exponent* ex) {
  for (int t = 0; t < n; ++t) {
    ph[t] = 1.0;
    pl[t] = 0.0;
    ex[t] = 0;
  }
}

// The pair (ph, pl) with the exponent ex brought to ph in [1, 2): both parts scaled by one
// power of two (exactly), the exponent moved by it; 0, infinities and NaN stay as they are.
template <class Exponent>
OCFEM_ALWAYS_INLINE void normalise_pair(double& ph, double& pl, Exponent& ex) {
  const int k = scaled::normalising_shift(ph);
  ph = scaled::times_two_to(ph, k);
  pl = scaled::times_two_to(pl, k);
  ex -= k;
}

// The mantissa pair (ph, pl) rescaled by one power of two when ph has left [kLow, kHigh].
OCFEM_ALWAYS_INLINE void rescale_pair(double& ph, double& pl, int& ex) {
  if (!scaled::needs_rescale(ph)) return;
  normalise_pair(ph, pl, ex);
}

// 1 / (ph + pl), ph normal and non-zero, as a pair hi + lo, from one Newton correction with the
// exact residual: q = fl(1 / ph), h + l = q ph exactly [De], r = ((1 - h) - l) - q pl, then
// 1 / (ph + pl) = q + q r to second order; hi = fl(q + q r) and lo its rounding error.
inline void reciprocal(double ph, double pl, double& hi, double& lo) {
  const double q = 1.0 / ph;
  double h;
  double l;
  error_free::two_product(q, ph, h, l);
  const double r = ((1.0 - h) - l) - q * pl;
  const double c = q * r;
  hi = q + c;
  lo = (q - hi) + c;
}

// prod_{k != skip} (center + center_low - x[k]) for any finite nodes and center, as
// (ph + pl) * 2^ex with ph in [1, 2): every factor is normalised before it enters, so that no
// step can overflow or underflow; differences come from halves when the values are huge (halve).
// A center given as a pair (center_low far below an ulp of center) enters each factor exactly
// but for the rounding of the factor's own low part. skip = -1 skips no node.
void careful_product(int N, const double* x, double center, int skip, bool halve, double& ph,
                     double& pl, long& ex, double center_low = 0.0);

// ell(at) = prod_k (at - x_k) as (ph + pl) * 2^ex, ph in [1, 2), every |at - x_k| inside
// [kFastLow, kFastHigh] (the caller's check).
void node_polynomial(ExactProducts products, int N, const double* x, double at, double& ph,
                     double& pl, long& ex);

// ell at count <= kLanes points at once, each a pair at[l] + at_low[l], every |at - x_k| inside
// [kFastLow, kFastHigh], as (ph[l] + pl[l]) * 2^ex[l]. A point on a node gives a zero product.
void node_polynomial_block(ExactProducts products, int N, const double* x, const double* at,
                           const double* at_low, int count, double* ph, double* pl, long* ex);

}  // namespace bary
}  // namespace ocfem

#endif
