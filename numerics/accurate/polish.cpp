// The long-double polish of the smallest zeros (see polish.hpp).
#include "accurate/polish.hpp"

#include <cmath>

namespace ocfem {
namespace jacobi {
namespace {

// R_n(u) and R_n'(u) of Reinsch's form (reinsch_step) in long double, the four values rescaled
// together by powers of two every scaled::kCheckEvery steps (R_n / R_n' = R / Rp is all that
// Newton asks). Where long double has 64 bits (x86) the roundings of the recurrence are 2^11
// times smaller than those of the doubles' pass: a Newton step from it leaves a zero near 0
// within a unit or two in its last place. False where a value is not finite. The coefficients
// come from `at` (the table, or made on the spot): one loop for each, so that the table's loop
// keeps its eight x87 registers for the recurrence and stores no value it reads again.
template <class Coefficients>
bool reinsch_long(const LongCoefficients& t, long double u, long double& R, long double& Rp,
                  Coefficients at) {
  using T = long double;
  const T q1 = relative_q1(t.a, t.b, t.ab);
  T D = u * q1, Dp = q1;
  R = 1 + D;
  Rp = q1;
  for (int k = 2; k <= t.n; ++k) {
    T q, c;
    at(k, q, c);
    reinsch_step(u, q, c, R, D, Rp, Dp);
    if (k % scaled::kCheckEvery == 0) {
      const T big = std::fabs(R) + std::fabs(D) + std::fabs(Rp) + std::fabs(Dp);
      if (!std::isfinite(big)) return false;
      if (std::isgreater(big, 0x1p+4000L) || (std::isless(big, 0x1p-4000L) && big != 0)) {
        int shift;
        std::frexp(big, &shift);
        R = std::ldexp(R, -shift);
        D = std::ldexp(D, -shift);
        Rp = std::ldexp(Rp, -shift);
        Dp = std::ldexp(Dp, -shift);
      }
    }
  }
  return std::isfinite(R) && std::isfinite(Rp) && Rp != 0;
}

bool reinsch_long(const LongCoefficients& t, long double u, long double& R, long double& Rp) {
  if (t.tabled)
    return reinsch_long(t, u, R, Rp, [&t](int k, long double& q, long double& c) {
      q = t.q[k];
      c = t.c[k];
    });
  return reinsch_long(t, u, R, Rp, [&t](int k, long double& q, long double& c) {
    relative_coefficients(k, t.a, t.b, t.ab, q, c);
  });
}

}  // namespace

bool refine_from_zero(const Problem& p, const LongCoefficients& t, int i, double floor,
                      double ceiling) {
  if (!(std::isgreater(p.zeros[i], floor) && std::isless(p.zeros[i], kSeriesReach))) return false;
  const long double u = p.zeros[i];
  long double R, Rp;
  if (!reinsch_long(t, u, R, Rp) || !std::isless(std::fabs(R) * 0x1p-60L, std::fabs(Rp)))
    return false;
  const long double step = R / Rp;
  const double zero = static_cast<double>(u - step);
  if (!(std::isgreater(zero, floor) && std::isless(zero, ceiling))) return false;
  p.zeros[i] = zero;
  return true;
}

}  // namespace jacobi
}  // namespace ocfem
