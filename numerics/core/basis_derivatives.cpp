// Derivatives of the Lagrange basis at a point [BT (9.1)-(9.3)], [SW]:
//   l_j'(at) = l_j(at) S_j,  l_j''(at) = l_j(at) (S_j^2 - T_j),
//   S_j = sum_{k != j} u_k,  T_j = sum_{k != j} u_k^2,  u_k = 1 / (at - x_k),
// with the nearest node's term kept apart so that nothing cancels near a node, the sums
// compensated [ORO]; from the basis values in doubles, or from the weights in wide arithmetic.
//  [BT]  J.-P. Berrut, L. N. Trefethen, Barycentric Lagrange interpolation, SIAM Review 46
//        (2004) 501-517.
//  [SW]  C. Schneider, W. Werner, Some new aspects of rational interpolation, Math. Comp. 47
//        (1986) 285-299.
//  [ORO] T. Ogita, S. M. Rump, S. Oishi, Accurate sum and dot product, SIAM J. Sci. Comput. 26
//        (2005) 1955-1988 (Sum2: compensated summation).
//  [Gr]  S. Graillat, Accurate floating-point product and exponentiation, IEEE Trans. Comput.
//        58 (2009) 994-1000 (CompProd: compensated product).
#include "core/basis_derivatives.hpp"

#include <cmath>

#include "core/cpu_variants.hpp"
#include "core/node_products.hpp"
#include "core/node_scans.hpp"
#include "core/wide.hpp"

namespace ocfem {
namespace {

using namespace bary;  // NOLINT(google-build-using-namespace): the kernels' own helpers

// u_k = 1 / (at - x_k) for k != m, with the compensated sums [ORO] of u_k and u_k^2 over them.
inline void reciprocal_terms(const double* __restrict x, double at, int from, int to,
                             double* __restrict s, double* __restrict sc, double* __restrict q,
                             double* __restrict qc) {
  const int full = from + (to - from) - (to - from) % kLanes;
  for (int k0 = from; k0 < full; k0 += kLanes) {
    OCFEM_LANE_LOOP
    for (int t = 0; t < kLanes; ++t) {
      const double u = 1.0 / (at - x[k0 + t]);
      const double u2 = u * u;
      const double ns = s[t] + u;
      const double bs = ns - s[t];
      sc[t] += (s[t] - (ns - bs)) + (u - bs);
      s[t] = ns;
      const double nq = q[t] + u2;
      const double bq = nq - q[t];
      qc[t] += (q[t] - (nq - bq)) + (u2 - bq);
      q[t] = nq;
    }
  }
  for (int k = full; k < to; ++k) {
    const double u = 1.0 / (at - x[k]);
    const double u2 = u * u;
    double ns;
    double e;
    two_sum(s[0], u, ns, e);
    s[0] = ns;
    sc[0] += e;
    two_sum(q[0], u2, ns, e);
    q[0] = ns;
    qc[0] += e;
  }
}

// The compensated sums [ORO] of u_k = 1 / (at - x_k) and of u_k^2 over k != m, each as a pair
// (high, low), from kLanes interleaved sums combined in a fixed order.
OCFEM_CLONES
void reciprocal_sums(int N, const double* x, double at, int m, double* s_out, double* t_out) {
  double s[kLanes];
  double sc[kLanes];
  double q[kLanes];
  double qc[kLanes];
  for (int t = 0; t < kLanes; ++t)
    s[t] = sc[t] = q[t] = qc[t] = 0.0;
  reciprocal_terms(x, at, 0, m, s, sc, q, qc);
  reciprocal_terms(x, at, m + 1, N, s, sc, q, qc);
  double sh = s[0];
  double sl = sc[0];
  double th = q[0];
  double tl = qc[0];
  for (int t = 1; t < kLanes; ++t) {
    double ns;
    double e;
    two_sum(sh, s[t], ns, e);
    sh = ns;
    sl += e + sc[t];
    two_sum(th, q[t], ns, e);
    th = ns;
    tl += e + qc[t];
  }
  two_sum(sh, sl, s_out[0], s_out[1]);
  two_sum(th, tl, t_out[0], t_out[1]);
}

// d1[j] = d2[j] = v for every j.
void fill(int N, double v, double* d1, double* d2) {
  for (int j = 0; j < N; ++j)
    d1[j] = d2[j] = v;
}

// The nearest node to a finite point (nearest_nodes).
struct Nearest {
  int m = 0;
  double nearest;
  double second;
  double xmax;
  Nearest(int N, const double* x, double at) { nearest_nodes(N, x, at, m, nearest, second, xmax); }
};

OCFEM_CLONES
void derivative_values(int from, int to, const double* __restrict x, double at,
                       const double* __restrict l, double um, double sh, double sl, double th,
                       double tl, double* __restrict d1, double* __restrict d2) {
  for (int j = from; j < to; ++j) {
    const double u = 1.0 / (at - x[j]);
    const double r = (sh - u) + sl;      // sum over k != j, m of u_k
    const double q = (th - u * u) + tl;  // sum over k != j, m of u_k^2
    const double lu = l[j] * um;         // l_j / (at - x_m): finite even when at nears x_m
    d1[j] = lu + l[j] * r;
    d2[j] = (2.0 * lu) * r + l[j] * (r * r - q);
  }
}

// The careful path for points within 2^-480 of two nodes, or nodes beyond 2^480: every sum
// in wide arithmetic, no intermediate outside the range of doubles.
void derivatives_careful(int N, const double* x, double at, const double* l, int m, double* d1,
                         double* d2) {
  bool halve = std::isgreater(std::fabs(at), kHalveAbove);
  for (int k = 0; k < N; ++k)
    halve = halve || std::isgreater(std::fabs(x[k]), kHalveAbove);
  WideSum s;
  WideSum q;
  for (int k = 0; k < N; ++k) {
    if (k == m) continue;
    const Wide u = quot(Wide{1.0, 0}, difference(at, x[k], halve));
    wide_add(s, u);
    wide_add(q, mul(u, u));
  }
  const Wide S = wide_total(s);
  const Wide T = wide_total(q);
  const Wide um = quot(Wide{1.0, 0}, difference(at, x[m], halve));
  for (int j = 0; j < N; ++j) {
    if (!std::isfinite(l[j])) {  // a value already beyond the range: no derivative is formed
      d1[j] = d2[j] = kNaN;
      continue;
    }
    const Wide lj = wide(l[j]);
    if (j == m) {
      d1[j] = as_double(mul(lj, S));
      const Wide ss = mul(S, S);
      d2[j] = as_double(mul(lj, add(ss, Wide{-T.m, T.e})));
      continue;
    }
    const Wide u = quot(Wide{1.0, 0}, difference(at, x[j], halve));
    const Wide r = add(S, Wide{-u.m, u.e});
    const Wide uu = mul(u, u);
    const Wide qq = add(T, Wide{-uu.m, uu.e});
    const Wide lu = mul(lj, um);
    d1[j] = as_double(add(lu, mul(lj, r)));
    const Wide rr = mul(r, r);
    const Wide inner = add(rr, Wide{-qq.m, qq.e});
    d2[j] = as_double(add(mul(Wide{2.0 * lu.m, lu.e}, r), mul(lj, inner)));
  }
}

// The compensated wide sums [ORO] S = sum_{k != m} u_k and T = sum_{k != m} u_k^2,
// u_k = 1 / (at - x_k) to second order (reciprocal_wide).
void wide_reciprocal_sums(int N, const double* x, double at, int m, bool halve, WideSum& S,
                          WideSum& T) {
  for (int k = 0; k < N; ++k) {
    if (k == m) continue;
    Wide r;
    Wide r_low;
    Wide sq;
    Wide sq_low;
    reciprocal_wide(at, x[k], halve, r, r_low, sq, sq_low);
    wide_add(S, r);
    wide_add(S, r_low);
    wide_add(T, sq);
    wide_add(T, sq_low);
  }
}

}  // namespace

// l_j'(at) = l_j(at) S_j, l_j''(at) = l_j(at) (S_j^2 - T_j), S_j = sum_{k != j} u_k,
// T_j = sum_{k != j} u_k^2, u_k = 1 / (at - x_k) [BT (9.1)-(9.3)], [SW]. With m the nearest node,
// S_j = u_m + R_j and T_j = u_m^2 + Q_j for j != m, R_j and Q_j the sums over k != j, m, so that
//   l_j' = l_j u_m + l_j R_j,  l_j'' = 2 (l_j u_m) R_j + l_j (R_j^2 - Q_j),
// and the large u_m never meets its own square: near a node nothing cancels, and l_j u_m stays
// finite however near at is to x_m. For j = m, S_m = R and T_m = Q, the sums over k != m. The
// sums over k != m are compensated [ORO] and R_j, Q_j are taken from them with the term of j
// removed. One fixed order of operations, O(N).
void basis_derivatives(int N, const double* x, double at, const double* l, double* d1, double* d2) {
  if (N <= 0) return;
  if (!std::isfinite(at)) return fill(N, kNaN, d1, d2);
  if (N == 1) return fill(1, 0.0, d1, d2);
  const Nearest near(N, x, at);
  const int m = near.m;
  const double nearest = near.nearest;
  const double second = near.second;
  const double xmax = near.xmax;
  // At a node (the callers copy matrix rows there): no derivative is formed from the values.
  if (nearest == 0.0) return fill(N, kNaN, d1, d2);
  // Fast path: every u_k^2 (k != m) and u_m within the range of doubles, with room for sums.
  // The values bound the results: |l_j'| <= |l_j| (u_m + N U), |l_j''| <= |l_j| (2 u_m N U +
  // (N U)^2 + N U^2), U the largest u_k over k != m; all must stay well inside the range.
  const double lmax = largest_magnitude(N, l);
  bool bounded = std::isfinite(lmax) && std::isgreaterequal(second, 0x1p-481) &&
                 std::isgreaterequal(nearest, 0x1p-1000);
  if (bounded && lmax > 0.0) {
    const int eL = exponent_of(lmax);
    const int eUm = -exponent_of(2.0 * nearest) + 1;
    const int eNU = -exponent_of(2.0 * second) + 1 + exponent_of(static_cast<double>(N)) + 1;
    bounded = eL + eUm + eNU + 3 < 1020 && eL + 2 * eNU + 3 < 1020;
  }
  if (bounded && std::isgreaterequal(second, 0x1p-481) && std::isgreaterequal(nearest, 0x1p-1000) &&
      std::islessequal(xmax, 0x1p+480) && std::islessequal(std::fabs(at), 0x1p+480)) {
    double s[2];
    double t[2];
    reciprocal_sums(N, x, at, m, s, t);
    const double um = 1.0 / (at - x[m]);
    derivative_values(0, m, x, at, l, um, s[0], s[1], t[0], t[1], d1, d2);
    derivative_values(m + 1, N, x, at, l, um, s[0], s[1], t[0], t[1], d1, d2);
    d1[m] = l[m] * (s[0] + s[1]);
    const double S = s[0] + s[1];
    const double Q = t[0] + t[1];
    d2[m] = l[m] * (S * S - Q);
    return;
  }
  derivatives_careful(N, x, at, l, m, d1, d2);
}

// The derivatives of basis_derivatives from the barycentric weights, no basis value needed as a
// double: with m the nearest node, e = at - x_m, L = prod_{k != m} (at - x_k) (Graillat's
// compensated product [Gr] in scaled form, careful_product) and g_j = w_j L / (at - x_j), the
// exact l_j / (at - x_m) for j != m, the formulas of basis_derivatives read
//   l_j' = g_j + (g_j e) R_j,  l_j'' = 2 g_j R_j + (g_j e)(R_j^2 - Q_j),
//   l_m' = w_m L S,  l_m'' = w_m L (S^2 - T)  [BT (9.1)-(9.3)], [SW],
// S, T the sums over k != m, R_j = S - u_j and Q_j = T - u_j^2, compensated [ORO], all in wide
// arithmetic: a point a subnormal away from a node, or so far out that the basis values
// themselves leave the range of doubles, gives every derivative within a few ulps, and those
// beyond the range as infinities, with no exception.
void basis_derivatives_wide(int N, const double* x, const double* w, int shift, double at,
                            double* d1, double* d2) {
  if (N <= 0) return;
  if (N == 1 || !std::isfinite(at)) return fill(N, N == 1 ? 0.0 : kNaN, d1, d2);
  const Nearest near(N, x, at);
  const int m = near.m;
  const bool halve =
      std::isgreater(near.xmax, kHalveAbove) || std::isgreater(std::fabs(at), kHalveAbove);
  if (at == x[m]) return fill(N, kNaN, d1, d2);  // at a node the callers copy the matrices' rows
  double ph;
  double pl;
  long ex;
  careful_product(N, x, at, m, halve, ph, pl, ex);
  const Wide L = normal(ph + pl, ex + shift);
  const Wide e = difference(at, x[m], halve);
  WideSum S;
  WideSum T;
  wide_reciprocal_sums(N, x, at, m, halve, S, T);
  for (int j = 0; j < N; ++j) {
    const Wide lw = mul(wide(w[j]), L);
    if (j == m) {
      d1[j] = as_double(mul(lw, wide_total(S)));
      d2[j] = as_double(mul(lw, square_minus(S, T)));
      continue;
    }
    Wide r;
    Wide r_low;
    Wide sq;
    Wide sq_low;
    reciprocal_wide(at, x[j], halve, r, r_low, sq, sq_low);
    const Wide R = sum_minus(S, r, r_low);
    const Wide Q = sum_minus(T, sq, sq_low);
    const Wide g = mul(lw, add(r, r_low));
    const Wide ge = mul(g, e);
    d1[j] = as_double(add(g, mul(ge, R)));
    const Wide inner = add(mul(R, R), Wide{-Q.m, Q.e});
    d2[j] = as_double(add(mul(Wide{2.0 * g.m, g.e}, R), mul(ge, inner)));
  }
}
}  // namespace ocfem
