// Start values for Newton from the asymptotic formulas for the zeros of the Jacobi polynomials,
// as Hale & Townsend, "Fast and accurate computation of Gauss-Legendre and Gauss-Jacobi
// quadrature nodes and weights", SIAM J. Sci. Comput. 35 (2013) A652-A674, use them:
// Gatteschi & Pittaluga's formula in the interior and Gatteschi's Bessel-zero formula near the
// ends, with the Bessel zeros from McMahon's expansion, Rayleigh's sums or the expansion in nu.
#ifndef OCFEM_NUMERICS_ACCURATE_STARTS_HPP
#define OCFEM_NUMERICS_ACCURATE_STARTS_HPP

namespace ocfem {
namespace jacobi {

constexpr double kPi = 3.141592653589793238462643383279502884;

// j_{nu,k}, the k-th positive zero of the Bessel function J_nu, nu > -1, as a start value.
// k >= 2: McMahon's expansion (DLMF 10.21.19) with b = (k + nu/2 - 1/4) pi, mu = 4 nu^2:
//   j ~ b - (mu - 1) / (8b) - 4 (mu - 1)(7 mu - 31) / (3 (8b)^3).
// k = 1: the geometric mean of the bounds sigma_2 / sigma_3 > j^2 > sigma_2^(-1/2) from
// Rayleigh's sums sigma_m = sum_k j_{nu,k}^(-2m) (sigma_2 = 1 / (16 (nu+1)^2 (nu+2)),
// sigma_3 = 1 / (32 (nu+1)^3 (nu+2)(nu+3)); Watson, Theory of Bessel Functions, 15.51):
//   j^2 ~ (2 (nu+1)(nu+3) * 4 (nu+1) sqrt(nu+2))^(1/2), within 1 % for -1 < nu <= 12.
// nu > 12 and k <= 3: the expansion in nu (DLMF 10.21.43) with the zeros a_k of Airy's Ai,
//   j ~ nu + |a_k| (nu/2)^(1/3) + (3/20) a_k^2 (nu/2)^(-1/3).
double bessel_zero(double nu, int k);

// The k-th zero from t = 1 of the classical P_n^(ac, bc)(t), as an angle theta (t = cos theta),
// by the formulas that Hale & Townsend (2013) use for their start values, rho = n + (ac + bc + 1) /
// 2: near the end (Gatteschi's Bessel-zero approximation), phi = j_{ac,k} / rho,
//   theta = phi + ((ac^2 - 1/4)(1 - phi cot phi) / (2 phi) - (ac^2 - bc^2) tan(phi/2) / 4) / rho^2;
// in the interior (Gatteschi & Pittaluga), phi = (k + ac/2 - 1/4) pi / rho,
//   theta = phi + ((1/4 - ac^2) cot(phi/2) - (1/4 - bc^2) tan(phi/2)) / (4 rho^2).
double zero_angle(int n, double ac, double bc, int k);

// Start values x_i in ascending order: the zeros below x = 1/2 counted from x = 0 (classical
// exponents (beta, alfa), x = sin^2(theta / 2)), the others from x = 1 (classical exponents
// (alfa, beta), 1 - x = sin^2(theta / 2)), for x_0 .. x_{limit - 1}. Returns how many were
// taken from x = 0.
int asymptotic_start(int n, double alfa, double beta, int limit, double* x);

}  // namespace jacobi
}  // namespace ocfem

#endif
