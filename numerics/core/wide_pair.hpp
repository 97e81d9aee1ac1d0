// Pair arithmetic on wide values: a value (m + ml) 2^e with m in [1, 2) (or 0), ml far below an
// ulp of m and a long exponent e, about 106 bits kept at any magnitude. The careful matrices and
// quadrature form their products and quotients in it to about 2^-100:
//   a b:  p + perr = m_a m_b exactly (TwoProduct [De]), then the cross terms m_a ml_b + ml_a m_b;
//   c / d: r = fl(m_c / m_d), r m_d = p + perr exactly, and Newton's correction
//          ((m_c - p - perr) + ml_c - r ml_d) / m_d,
// each renormalised by TwoSum [Kn] and a power of two.
//  [Kn]  D. E. Knuth, The Art of Computer Programming 2, 3rd ed. (1998), 4.2.2 (TwoSum).
//  [De]  T. J. Dekker, A floating-point technique for extending the available precision,
//        Numer. Math. 18 (1971) 224-242 (TwoProduct, the double-length quotient).
#ifndef OCFEM_NUMERICS_WIDE_PAIR_HPP
#define OCFEM_NUMERICS_WIDE_PAIR_HPP

#include <cmath>

#include "core/wide.hpp"

namespace ocfem {
namespace bary {

// A value as a mantissa pair (m + ml) 2^e, m in [1, 2) or 0, ml far below an ulp of m: the
// careful matrices' and quadrature's products and quotients to about 2^-100.
struct WidePair {
  double m;
  double ml;
  long e;
};

inline WidePair wide_pair(double hi, double lo, long e) {
  if (!std::isfinite(hi)) return {hi, 0.0, 0};
  double s;
  double t;
  two_sum(hi, lo, s, t);
  if (s == 0.0) return {0.0, 0.0, 0};
  const int k = exponent_of(s);
  return {std::scalbn(s, -k), std::scalbn(t, -k), e + k};
}

// c / d for pairs, to second order: r = fl(cm / dm), r dm = p + perr exactly [De], and
// Newton's correction ((cm - p - perr) + cl - r dl) / dm, as (r + corr) 2^(ce - de).
inline void quotient_pair(const WidePair& c, const WidePair& d, Wide& hi, Wide& lo) {
  if (d.m == 0.0 || !std::isfinite(c.m) || !std::isfinite(d.m)) {  // no distinct nodes
    hi = Wide{c.m / d.m, 0};
    lo = Wide{0.0, 0};
    return;
  }
  const double r = c.m / d.m;
  double p;
  double perr;
  two_product(r, d.m, p, perr);
  const double corr = ((((c.m - p) - perr) + c.ml) - r * d.ml) / d.m;
  hi = normal(r, c.e - d.e);
  lo = normal(corr, c.e - d.e);
}

// The pair hi + lo of two wide values as one mantissa pair.
inline WidePair pair_of(Wide hi, Wide lo) {
  if (hi.m == 0.0) return wide_pair(lo.m, 0.0, lo.e);
  if (!std::isfinite(hi.m)) return {hi.m, 0.0, 0};
  const double l =
      lo.m == 0.0 ? 0.0
                  : (lo.e - hi.e < -1100 ? 0.0 : std::ldexp(lo.m, static_cast<int>(lo.e - hi.e)));
  return wide_pair(hi.m, l, hi.e);
}

// a b for pairs, to about 2^-100: TwoProduct [De] of the mantissas and the cross terms.
inline WidePair pair_product(const WidePair& a, const WidePair& b) {
  double p;
  double perr;
  two_product(a.m, b.m, p, perr);
  return wide_pair(p, perr + (a.m * b.ml + a.ml * b.m), a.e + b.e);
}

inline double pair_to_double(const WidePair& a) {
  return to_double(a.m + a.ml, a.e);
}

// S - (r + r_low) for a compensated wide sum S as a pair: the difference of the high parts by
// TwoSum [Kn], its error joining the low parts.
inline WidePair sum_minus_pair(const WideSum& S, Wide r, Wide r_low) {
  if (!S.any) return pair_of(Wide{-r.m, r.e}, Wide{-r_low.m, r_low.e});
  const AlignedDifference a = aligned(S, r, r_low);
  double h;
  double e;
  two_sum(a.sm, -a.rm, h, e);
  return wide_pair(h, e + (a.cm - a.rl), a.top);
}

}  // namespace bary
}  // namespace ocfem

#endif
