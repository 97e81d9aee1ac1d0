// Newton's method on the three-term recurrence for the zeros of the Jacobi polynomials, each zero
// seen from its nearer end of [0, 1] (u = x or u = 1 - x) and the recurrence taken in Reinsch's
// difference form about that end (core/recurrence.hpp), so that a zero near an end keeps its
// relative accuracy; eight zeros side by side. As Hale & Townsend (SIAM J. Sci. Comput. 35
// (2013) A652-A674) with the recurrence in place of their asymptotic expansions of the
// polynomial. One stopping rule: a step below kNewtonTolerance relative to u, or the rounding
// noise of the evaluation reached (at_noise_floor).
#ifndef OCFEM_NUMERICS_ACCURATE_NEWTON_HPP
#define OCFEM_NUMERICS_ACCURATE_NEWTON_HPP

#include <cmath>

#include "accurate/zeros_problem.hpp"

namespace ocfem {
namespace jacobi {

// Newton ends when the step is below kNewtonTolerance relative to u: the error left behind is
// then of order the square of that step times n / sqrt(u), far below a rounding.
constexpr double kNewtonTolerance = 0x1p-36;
constexpr int kMaxNewton = 24;

// 2^-20 relative to u, no longer shrinks by half (in the quadratic phase it would shrink by a
// factor 2^-20 or more). The plain form reaches this floor for zeros much closer to 0 than
// its coefficients g_k, where its absolute rounding is large relative to the zero.
inline bool at_noise_floor(double step, double last_step, double u) {
  return !std::isgreater(step, 0x1p-20 * u) && !std::isless(step, 0.5 * last_step);
}

// True when value / slope is finite and below 2^60 in magnitude (a larger Newton step leaves
// (0, 1) anyway); quiet, and free of overflow: the scaled side may underflow, never overflow.
inline bool usable_slope(double value, double slope) {
  return slope != 0.0 && std::isfinite(slope) &&
         std::isless(std::fabs(value) * 0x1p-60, std::fabs(slope));
}

// Newton for the zeros[i], i in [begin, end), that lie on the frame's side of 1/2 (all of them
// when symmetric), only the marked ones when only_marked. A zero that leaves (0, 1) or does not
// settle within kMaxNewton steps has failed. Every zero runs in its own
// lane, so that any split of the range gives the same results; large degrees split it over
// threads.
void newton_split(const Problem& p, const Recurrence& r, bool from_upper, int begin, int end,
                  bool only_marked);

}  // namespace jacobi
}  // namespace ocfem

#endif
