// Wide arithmetic: a value v = m 2^e with a double mantissa m in [1, 2) (or 0) and a long
// exponent e, so that no intermediate result of the careful paths leaves the range of doubles:
//   (m_a 2^e_a)(m_b 2^e_b) = (m_a m_b) 2^(e_a + e_b),  quotients alike, and sums aligned to the
//   larger exponent before the mantissas meet,
// each operation one rounding of the mantissas, then renormalised by a power of two (exact).
// A result goes back to a double by to_double, which gives an infinity of the mantissa's sign
// beyond the range and a subnormal or zero below it, with no overflow exception. Beside it, the
// compensated sum [ORO] of wide values (WideSum, TwoSum [Kn] on the aligned mantissas) and the
// exact differences and second-order reciprocals of node differences that the careful kernels
// take as their terms.
//  [Kn]  D. E. Knuth, The Art of Computer Programming 2, 3rd ed. (1998), 4.2.2 (TwoSum).
//  [De]  T. J. Dekker, A floating-point technique for extending the available precision,
//        Numer. Math. 18 (1971) 224-242 (TwoProduct).
//  [ORO] T. Ogita, S. M. Rump, S. Oishi, Accurate sum and dot product, SIAM J. Sci. Comput. 26
//        (2005) 1955-1988 (Sum2: compensated summation).
#ifndef OCFEM_NUMERICS_WIDE_HPP
#define OCFEM_NUMERICS_WIDE_HPP

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/error_free.hpp"
#include "core/scaled.hpp"

namespace ocfem {
namespace bary {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Beyond this magnitude node differences are formed from halves, so that none overflows.
constexpr double kHalveAbove = 0x1p+1020;

using error_free::two_product;
using error_free::two_sum;
using scaled::exponent_of;
using scaled::times_two_to;

// m * 2^e as a double with no overflow exception: beyond the range of doubles an infinity of
// the sign of m, below it a subnormal or a zero (underflow raises no trap the library avoids).
OCFEM_ALWAYS_INLINE double to_double(double m, long e) {
  if (m == 0.0 || !std::isfinite(m)) return m;
  const long top = static_cast<long>(exponent_of(m)) + e;
  if (top > 1023) return std::copysign(kInf, m);
  if (top < -1100) return std::copysign(0.0, m);
  return times_two_to(m, static_cast<int>(e));
}

// A value with a wide exponent: v = m * 2^e, m in [1, 2) in magnitude or m = 0. The careful
// paths run on these, so that no intermediate result leaves the range of doubles.
struct Wide {
  double m;
  long e;
};

inline Wide wide(double v) {
  if (v == 0.0 || !std::isfinite(v)) return {v, 0};
  const int k = exponent_of(v);
  return {std::scalbn(v, -k), k};
}

inline Wide normal(double m, long e) {
  Wide r = wide(m);
  r.e += e;
  return r;
}

inline Wide mul(Wide a, Wide b) {
  return normal(a.m * b.m, a.e + b.e);
}
inline Wide quot(Wide a, Wide b) {
  return normal(a.m / b.m, a.e - b.e);
}

inline Wide add(Wide a, Wide b) {
  if (a.m == 0.0) return b;
  if (b.m == 0.0) return a;
  const long top = a.e > b.e ? a.e : b.e;
  const long da = a.e - top;
  const long db = b.e - top;
  const double ma = da < -1100 ? 0.0 : std::ldexp(a.m, static_cast<int>(da));
  const double mb = db < -1100 ? 0.0 : std::ldexp(b.m, static_cast<int>(db));
  return normal(ma + mb, top);
}

inline double as_double(Wide a) {
  return to_double(a.m, a.e);
}

// a + b with no exception: sums beyond the range become infinities of their sign, and
// infinities of opposite signs a (quiet) NaN.
inline double quiet_add(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return kNaN;
  if (std::isinf(a) || std::isinf(b)) {
    if (std::isinf(a) && std::isinf(b) && std::signbit(a) != std::signbit(b)) return kNaN;
    return std::isinf(a) ? a : b;
  }
  if (std::fabs(a) < 0x1p+1022 && std::fabs(b) < 0x1p+1022) return a + b;
  const double half = 0.5 * a + 0.5 * b;
  return std::fabs(half) > 0.5 * std::numeric_limits<double>::max() ? std::copysign(kInf, half)
                                                                    : 2.0 * half;
}

// Compensated sum [ORO] of wide values, aligned to the largest exponent.
struct WideSum {
  double s = 0.0;
  double c = 0.0;
  long top = 0;
  bool any = false;
};

// x_i - x_j as a wide value; halves first when the nodes are huge, so that nothing overflows.
inline Wide difference(double xi, double xj, bool halve) {
  if (!halve || (std::fabs(xi) <= 0x1p+1019 && std::fabs(xj) <= 0x1p+1019)) return wide(xi - xj);
  Wide d = wide(0.5 * xi - 0.5 * xj);
  d.e += 1;
  return d;
}

// x_i - x_j exactly, as a wide pair dh + dl (TwoSum [Kn], on halves when the nodes are huge).
inline void exact_difference(double xi, double xj, bool halve, Wide& dh, Wide& dl) {
  const bool half = halve && (std::fabs(xi) > 0x1p+1019 || std::fabs(xj) > 0x1p+1019);
  const double h = half ? 0.5 : 1.0;
  double s;
  double e;
  two_sum(xi * h, -(xj * h), s, e);
  dh = wide(s);
  dl = wide(e);
  if (half) {
    dh.e += 1;
    dl.e += 1;
  }
}

// acc += v: TwoSum [Kn] of the aligned mantissas, the error joining the compensation [ORO].
inline void wide_add(WideSum& acc, Wide v) {
  if (v.m == 0.0) return;
  if (!acc.any) {
    acc.s = v.m;
    acc.c = 0.0;
    acc.top = v.e;
    acc.any = true;
    return;
  }
  if (v.e > acc.top) {
    const long down = acc.top - v.e;
    acc.s = down < -1100 ? 0.0 : std::ldexp(acc.s, static_cast<int>(down));
    acc.c = down < -1100 ? 0.0 : std::ldexp(acc.c, static_cast<int>(down));
    acc.top = v.e;
  }
  const long down = v.e - acc.top;
  const double a = down < -1100 ? 0.0 : std::ldexp(v.m, static_cast<int>(down));
  double s;
  double e;
  two_sum(acc.s, a, s, e);
  acc.s = s;
  acc.c += e;
  // Bring the running sum back near [1, 2) so that it can neither overflow nor underflow.
  if (acc.s != 0.0) {
    const int k = exponent_of(acc.s);
    if (k > 60 || k < -60) {
      acc.s = std::scalbn(acc.s, -k);
      acc.c = std::scalbn(acc.c, -k);
      acc.top += k;
    }
  }
}

inline Wide wide_total(const WideSum& acc) {
  if (!acc.any) return {0.0, 0};
  return normal(acc.s + acc.c, acc.top);
}

// m * 2^k for k <= 2, m finite: scaling down may underflow, never overflow.
inline double scale_down(double m, long k) {
  return k < -1100 ? 0.0 : times_two_to(m, static_cast<int>(k));
}

inline long top_exponent(double m, long e) {
  return m == 0.0 ? std::numeric_limits<long>::min() / 2 : exponent_of(m) + e;
}

// S - r for a compensated wide sum S = (s + c) 2^top and a wide pair r + r_low: the four terms
// aligned to the larger exponent top of S and r, as sm, cm, rm, rl.
struct AlignedDifference {
  double sm, cm, rm, rl;
  long top;
};

inline AlignedDifference aligned(const WideSum& S, Wide r, Wide r_low) {
  const long top = std::max(top_exponent(S.s, S.top), top_exponent(r.m, r.e));
  return {scale_down(S.s, S.top - top), scale_down(S.c, S.top - top),
          r.m == 0.0 ? 0.0 : scale_down(r.m, r.e - top),
          r_low.m == 0.0 ? 0.0 : scale_down(r_low.m, r_low.e - top), top};
}

// (S - r) to the accuracy of the pair r + r_low: the terms aligned before they meet.
inline Wide sum_minus(const WideSum& S, Wide r, Wide r_low) {
  if (!S.any) return add(Wide{-r.m, r.e}, Wide{-r_low.m, r_low.e});
  const AlignedDifference a = aligned(S, r, r_low);
  return normal((a.sm - a.rm) + (a.cm - a.rl), a.top);
}

// S^2 - Q for compensated wide sums, with the square of S formed exactly (TwoProduct [De]).
inline Wide square_minus(const WideSum& S, const WideSum& Q) {
  double p = 0.0;
  double perr = 0.0;
  if (S.any) {
    two_product(S.s, S.s, p, perr);
    perr += 2.0 * S.s * S.c;
  }
  const long ps = 2 * S.top;
  const long top = std::max(
      top_exponent(p, ps), Q.any ? top_exponent(Q.s, Q.top) : std::numeric_limits<long>::min() / 2);
  if (top == std::numeric_limits<long>::min() / 2) return Wide{0.0, 0};
  double hi;
  double hi_err;
  two_sum(scale_down(p, ps - top), -(Q.any ? scale_down(Q.s, Q.top - top) : 0.0), hi, hi_err);
  const double lo = scale_down(perr, ps - top) - (Q.any ? scale_down(Q.c, Q.top - top) : 0.0);
  return normal(hi + (hi_err + lo), top);
}

// 1 / (x_i - x_j) to second order as the wide pair r + r_low: the exact difference dh + dl
// (exact_difference), v = fl(1 / m) for the mantissa m of dh, and Newton's correction with the
// exact residual (TwoProduct [De]), r_low = v ((1 - v m) - v l) for l = dl in the scale of dh;
// also its square r^2 + 2 r r_low as the pair sq + sq_low, v v formed exactly.
inline void reciprocal_wide(double xi, double xj, bool halve, Wide& r, Wide& r_low, Wide& sq,
                            Wide& sq_low) {
  Wide dh;
  Wide dl;
  exact_difference(xi, xj, halve, dh, dl);
  const double l = dl.m == 0.0 ? 0.0 : scale_down(dl.m, dl.e - dh.e);
  const double v = 1.0 / dh.m;
  double t;
  double te;
  two_product(v, dh.m, t, te);
  const double ev = v * (((1.0 - t) - te) - v * l);
  double p;
  double pe;
  two_product(v, v, p, pe);
  r = normal(v, -dh.e);
  r_low = normal(ev, -dh.e);
  sq = normal(p, -2 * dh.e);
  sq_low = normal(pe + 2.0 * v * ev, -2 * dh.e);
}

}  // namespace bary
}  // namespace ocfem

#endif
