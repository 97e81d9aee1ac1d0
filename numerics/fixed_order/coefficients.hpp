// The fixed order's own coefficients of the three-term recurrence: hosts know its zeros to the
// bit, so these operations stay exactly as they are.
#ifndef OCFEM_NUMERICS_FIXED_ORDER_COEFFICIENTS_HPP
#define OCFEM_NUMERICS_FIXED_ORDER_COEFFICIENTS_HPP

#include <cmath>

namespace ocfem {
namespace fixed_order {

// Parameters beyond 2^250 are refused before any arithmetic: the denominator of h_k below grows
// like s^4 with s = 2k + alfa + beta and would overflow from about 1e77.
constexpr double kLargestExponentParameter = 0x1p+250;

// Coefficients of the three-term recurrence of the monic polynomials orthogonal on [0, 1] under
// x^beta (1 - x)^alfa: the recurrence of the Jacobi polynomials P^(alfa, beta) (Abramowitz &
// Stegun 22.7.1; Gautschi, Orthogonal Polynomials: Computation and Approximation, 2004,
// table 1.1) mapped from [-1, 1] to [0, 1] by x = (1 + t) / 2 and made monic:
//
//   P_0 = 1,  P_1 = x - (beta + 1) / (alfa + beta + 2),
//   P_k = (x - g_k) P_{k-1} - h_k P_{k-2},        s = 2k + alfa + beta,
//   g_k = (1 - (alfa^2 - beta^2) / ((s - 1)^2 - 1)) / 2,
//   h_k = (k - 1)(k + alfa - 1)(k + beta - 1)(k + alfa + beta - 1) / ((s - 3)(s - 2)^2 (s - 1)).
//
// Where alfa + beta = -1 the factor k + alfa + beta - 1 = s - 3 cancels in h_2, which is then
// (1 + alfa)(1 + beta) / ((s - 2)^2 (s - 1)). The operations run in the order hosts know.
struct Coefficients {
  double g;
  double h;
};

// False, with nothing divided, when a denominator is zero: only at the border alfa + beta = -2,
// where the unscaled order divides by zero and no valid search follows.
inline bool coefficients(int k, double alfa, double beta, Coefficients& c) {
  const double degree = k;
  const double s = 2.0 * degree + alfa + beta;
  const double g_denominator = (s - 1.0) * (s - 1.0) - 1.0;
  const double cancelling_factor = degree + alfa + beta - 1.0;  // k + alfa + beta - 1
  const bool cancelled = k == 2 && (cancelling_factor == 0.0 || s - 3.0 == 0.0);
  const double h_denominator = cancelled ? (s - 2.0) * (s - 2.0) * (s - 1.0)
                                         : (s - 3.0) * ((s - 2.0) * (s - 2.0)) * (s - 1.0);
  if (g_denominator == 0.0 || h_denominator == 0.0) return false;
  c.g = (1.0 - (alfa * alfa - beta * beta) / g_denominator) * 0.5;
  if (cancelled) {
    c.h = (1.0 + alfa) * (1.0 + beta) / h_denominator;
  } else {
    c.h = (degree - 1.0) * (degree + alfa - 1.0) * (degree + beta - 1.0) * cancelling_factor /
          h_denominator;
  }
  return true;
}

inline bool first_degree_defined(double alfa, double beta) {
  return alfa + beta + 2.0 != 0.0;
}

// The zero of P_1, (beta + 1) / (alfa + beta + 2); P_1(x) = x - first_zero.
inline double first_zero(double alfa, double beta) {
  return (beta + 1.0) / (alfa + beta + 2.0);
}

// Parameters the kernels accept for arithmetic at all: finite and at most 2^250 in size. Quiet
// comparisons: a NaN is refused without an exception.
inline bool parameters_computable(double alfa, double beta) {
  return std::islessequal(std::fabs(alfa), kLargestExponentParameter) &&
         std::islessequal(std::fabs(beta), kLargestExponentParameter);
}

}  // namespace fixed_order
}  // namespace ocfem

#endif
