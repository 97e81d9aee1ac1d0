// The smallest zeros polished in long double: where n^2 x is of order 1, Reinsch's form in
// doubles (core/recurrence.hpp; Oliver, Numer. Math. 11 (1968); Gentleman, Comput. J. 12 (1969))
// leaves a zero near 0 up to some 50 units in its last place off at n ~ 30; one Newton step on
// the same form in long double, whose roundings are 2^11 times smaller where it has 64 bits
// (x86), leaves it within a unit or two, so that the smallest zeros are accurate relative to
// themselves (the largest is a double near 1 and needs only absolute accuracy).
#ifndef OCFEM_NUMERICS_ACCURATE_POLISH_HPP
#define OCFEM_NUMERICS_ACCURATE_POLISH_HPP

#include <cmath>

#include "accurate/zeros_problem.hpp"

namespace ocfem {
namespace jacobi {

// q_k and c_k of Reinsch's form in long double (relative_coefficients), for degrees 2 .. n,
// into q[k] and c[k] where there is a table, else one by one.
constexpr int kLongTable = 65;

struct LongCoefficients {
  int n;
  long double a, b, ab;
  bool tabled;
  long double q[kLongTable], c[kLongTable];

  LongCoefficients(int degree, double alfa, double beta)
      : n(degree), a(alfa), b(beta), ab(a + b), tabled(degree < kLongTable) {
    for (int k = 2; tabled && k <= n; ++k)
      relative_coefficients(k, a, b, ab, q[k], c[k]);
  }
};

// Zeros below kSeriesReach are polished once more in long double (refine_smallest).
constexpr double kSeriesReach = 0.25;

// One Newton step on Reinsch's form in long double for zeros[i], seen from x = 0, in the
// relative form only: from a zero within some units in its last place the step leaves it within
// about one. Keeps the zero, and gives false, unless the step is sound and the result stays
// inside (floor, ceiling), the bracket the caller knows for it, and below kSeriesReach, where
// the doubles' pass loses most relative to the zero.
bool refine_from_zero(const Problem& p, const LongCoefficients& t, int i, double floor,
                      double ceiling);

// The smallest zeros, up to kSeriesZeros of them, refined in long double while that serves, each
// inside the bracket bound(i) gives as a pair (floor, ceiling). Returns how many were refined.
constexpr int kSeriesZeros = 4;

template <class Bound>
int refine_smallest(const Problem& p, int limit, Bound bound) {
  if (p.lower.form != Form::kRelative || !std::isless(p.zeros[0], kSeriesReach)) return 0;
  const LongCoefficients t(p.n, p.lower.a, p.lower.b);
  int i = 0;
  for (; i < kSeriesZeros && i < limit; ++i) {
    double floor, ceiling;
    bound(i, floor, ceiling);
    if (!refine_from_zero(p, t, i, floor, ceiling)) break;
  }
  return i;
}

}  // namespace jacobi
}  // namespace ocfem

#endif
