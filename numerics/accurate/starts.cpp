// The asymptotic start values of the zeros (see starts.hpp for the formulas and references).
#include "accurate/starts.hpp"

#include <cmath>

namespace ocfem {
namespace jacobi {

double bessel_zero(double nu, int k) {
  if (nu > 12.0 && k <= 3) {
    constexpr double kAiryZeros[3] = {2.338107410459767, 4.087949444130971, 5.520559828095551};
    const double a = kAiryZeros[k - 1];
    const double c = std::cbrt(0.5 * nu);
    return nu + a * c + 0.15 * a * a / c;
  }
  if (k == 1) {
    const double n1 = nu + 1.0;
    const double upper = 2.0 * n1 * (nu + 3.0);
    const double lower = 4.0 * n1 * std::sqrt(nu + 2.0);
    return std::sqrt(std::sqrt(upper * lower));
  }
  const double b = (k + 0.5 * nu - 0.25) * kPi;
  const double mu = 4.0 * nu * nu;
  const double b8 = 8.0 * b;
  return b - (mu - 1.0) / b8 - 4.0 * (mu - 1.0) * (7.0 * mu - 31.0) / (3.0 * b8 * b8 * b8);
}

double zero_angle(int n, double ac, double bc, int k) {
  const double rho = n + 0.5 * (ac + bc + 1.0);
  const double rho2 = rho * rho;
  double theta;
  if (k <= 3 && 4 * k <= n) {
    const double phi = bessel_zero(ac, k) / rho;
    const double a2 = ac * ac;
    theta = phi + ((a2 - 0.25) * (1.0 - phi / std::tan(phi)) / (2.0 * phi) -
                   0.25 * (a2 - bc * bc) * std::tan(0.5 * phi)) /
                      rho2;
  } else {
    const double phi = (k + 0.5 * ac - 0.25) * kPi / rho;
    const double t = std::tan(0.5 * phi);
    theta = phi + ((0.25 - ac * ac) / t - (0.25 - bc * bc) * t) / (4.0 * rho2);
  }
  return theta;
}

int asymptotic_start(int n, double alfa, double beta, int limit, double* x) {
  int lower = 0;
  for (int k = 1; k <= limit; ++k) {
    const double theta = zero_angle(n, beta, alfa, k);
    const double half = std::sin(0.5 * theta);
    const double v = half * half;
    if (!std::isless(v, 0.5)) break;
    x[lower++] = v;
  }
  for (int i = lower; i < limit; ++i) {
    const double theta = zero_angle(n, alfa, beta, n - i);
    const double half = std::sin(0.5 * theta);
    x[i] = 1.0 - half * half;
  }
  return lower;
}

}  // namespace jacobi
}  // namespace ocfem
