// The zeros of small degrees (n <= kSmallDegree) with moderate weights, by the general path's
// method in a leaner form.
//
// Up to kSmallDegree the general path costs far more than its arithmetic: eight lanes for a
// handful of zeros, tables of three frames, libm's trigonometry for the start values, four or
// five Newton passes from the one-percent start of the first zero, two proofs, the series for
// the smallest zero. The same method in a leaner form, on the stack, every zero of the set side
// by side:
//   1. start values: closed forms where they are cheap (n = 2; symmetric weights up to n = 5,
//      small_closed_starts), else the formulas of zero_angle, with the first zero of J_nu from a
//      fit good to 1e-6 (small_bessel_first_zero) and the trigonometric functions from Taylor
//      polynomials: within about 1e-4 of the zeros for moderate weights, 1e-2 at worst;
//   2. per pass one evaluation of R_n and R_n' in Reinsch's form for all zeros at once, each in
//      its frame, and a step of fifth order from the local Taylor expansion of R_n, whose higher
//      derivatives the differential equation gives (small_pass_body); a zero settles when what the
//      step leaves is far below a rounding by the expansion's own terms (small_newton): from
//      such starts mostly in the first pass, else in the second;
//   3. the proof of the node set by the plain recurrence's Sturm counts, at the midpoints
//      between neighbouring start values, in the lanes of the first pass: a count of i + 1 at
//      each point m_i (with n zeros in (0, 1)) puts exactly one zero in each bracket
//      (m_{i-1}, m_i), m_{-1} = 0, m_{n-1} = 1, and the i-th value returned must lie in the
//      i-th bracket;
//   4. the series of refine_smallest, in long double, for the smallest zeros, which Reinsch's
//      form in doubles leaves up to some 50 units in their last place off at n ~ 30 (measured
//      against tests/data/small_zeros.txt: within 4 units after it).
// Anything that fails (a step out of range, no settling in kSmallPasses, a count, a zero outside
// its bracket) hands the problem to the general path, with its bisection.
#ifndef OCFEM_NUMERICS_ACCURATE_SMALL_DEGREE_HPP
#define OCFEM_NUMERICS_ACCURATE_SMALL_DEGREE_HPP

#include "accurate/zero_paths.hpp"
#include "core/cpu_variants.hpp"

namespace ocfem {
namespace jacobi {

// The zeros into zeros[0 .. n) for 2 <= n <= kSmallDegree, -1 < alfa, beta < kSmallWeight;
// record receives the number of passes small_newton took and of the proof's counts found right.
// False where the path does not serve (the general path then takes over); zeros is then
// unspecified.
bool small_zeros(int n, double alfa, double beta, double* zeros, ZeroSearch& record);

constexpr int kSmallDegree = 32;
// The weights of the small path: below kSmallWeight both. Up to there the start values leave
// Newton a few percent of the spacing at most (beyond, zero_angle's formulas lose accuracy
// quickly at these degrees), and the coefficients bound every magnitude of both recurrences
// beforehand (see small_tables), so that neither is rescaled.
constexpr double kSmallWeight = 11.0;

// The local expansion of R_n about u in a frame (see small_pass_body in small_degree.cpp):
// A_m = al[m - 2] + be[m - 2] A_0 for m = 2 .. 6, from b1 = b + 1 of the frame,
// gam = a + b + 2, lam = n (n + a + b + 1) and w = 1 / (1 - u), by
//   A_{m+2} = -((m + 1) B_m A_{m+1} + C_m u A_m) / ((1 - u)(m + 1)(m + 2)),
//   B_m = b + 1 + m - (a + b + 2 + 2m) u,  C_m = n (n + a + b + 1) - m (a + b + 1 + m).
OCFEM_ALWAYS_INLINE void local_series(double b1, double gam, double lam, double u, double w,
                                      double* al, double* be) {
  const double B0 = b1 - gam * u;
  const double B1 = 2.0 * ((b1 + 1.0) - (gam + 2.0) * u);
  const double B2 = 3.0 * ((b1 + 2.0) - (gam + 4.0) * u);
  const double B3 = 4.0 * ((b1 + 3.0) - (gam + 6.0) * u);
  const double B4 = 5.0 * ((b1 + 4.0) - (gam + 8.0) * u);
  const double C1 = (lam - gam) * u;
  const double C2 = (lam - 2.0 * (gam + 1.0)) * u;
  const double C3 = (lam - 3.0 * (gam + 2.0)) * u;
  const double C4 = (lam - 4.0 * (gam + 3.0)) * u;
  const double h2 = 0.5 * w, h3 = w * (1.0 / 6.0), h4 = w * (1.0 / 12.0), h5 = w * (1.0 / 20.0),
               h6 = w * (1.0 / 30.0);
  al[0] = -B0 * h2;
  be[0] = -(lam * u) * h2;
  al[1] = -(B1 * al[0] + C1) * h3;
  be[1] = -(B1 * be[0]) * h3;
  al[2] = -(B2 * al[1] + C2 * al[0]) * h4;
  be[2] = -(B2 * be[1] + C2 * be[0]) * h4;
  al[3] = -(B3 * al[2] + C3 * al[1]) * h5;
  be[3] = -(B3 * be[2] + C3 * be[1]) * h5;
  al[4] = -(B4 * al[3] + C4 * al[2]) * h6;
  be[4] = -(B4 * be[3] + C4 * be[2]) * h6;
}

// The coefficients of the reversion of A_0 + eta + A2 eta^2 + ... + A5 eta^5 = 0 to fifth order
// (Abramowitz & Stegun 3.6.25): with tau = -A_0,
//   eta = tau - A2 tau^2 + b3 tau^3 + b4 tau^4 + b5 tau^5 + O(tau^6),
//   b3 = 2 A2^2 - A3,  b4 = 5 A2 A3 - A4 - 5 A2^3,
//   b5 = 6 A2 A4 + 3 A3^2 + 14 A2^4 - A5 - 21 A2^2 A3,
// the small path's step (small_degree.cpp), its terms side by side (short chains).
OCFEM_ALWAYS_INLINE void series_reversion(double a2, double a3, double a4, double a5, double& b3,
                                          double& b4, double& b5) {
  const double a22 = a2 * a2;
  b3 = 2.0 * a22 - a3;
  b4 = (5.0 * a2 * a3 - a4) - 5.0 * a22 * a2;
  b5 = ((6.0 * a2 * a4 + 3.0 * a3 * a3) + 14.0 * a22 * a22) - (a5 + 21.0 * a22 * a3);
}

}  // namespace jacobi
}  // namespace ocfem

#endif
