// The pellet in three geometries, symmetric about its centre: a slab (a = 1), a cylinder (a = 2)
// and a sphere (a = 3), with x the distance from the centre over the half-thickness or radius,
//   x^(1-a) (x^(a-1) y')' = phi^2 y on [0, 1],  y'(0) = 0,  y(1) = 1,
// on one element, solved two ways with the same number of unknowns:
//   - symmetric collocation (the plug-in's "Symmetry"): polynomials in x^2 through the nodes of
//     "RIGHT" with alfa = 1, beta = 0 (n interior nodes and the surface), "matrixB" the
//     Laplacian; y'(0) = 0 holds by construction. Rows: B y - phi^2 y = 0 at the n interior
//     nodes, y(1) = 1. Unknowns: n + 1.
//   - unsymmetric collocation: polynomials in x through "BOTH" with alfa = beta = 0 (n - 1
//     interior nodes, the centre and the surface); rows: y'(0) = 0, B y + ((a - 1) / x) A y -
//     phi^2 y = 0 at the interior nodes, y(1) = 1. Unknowns: n + 1.
// Exact: cosh(phi x) / cosh(phi), I0(phi x) / I0(phi), sinh(phi x) / (x sinh(phi)); the
// effectiveness factor eta = a integral_0^1 y x^(a-1) dx = (a / phi^2) y'(1): tanh(phi) / phi,
// 2 I1(phi) / (phi I0(phi)), 3 (phi coth(phi) - 1) / phi^2.
#ifndef OCFEM_EXAMPLES_PELLET_GEOMETRY_HPP
#define OCFEM_EXAMPLES_PELLET_GEOMETRY_HPP

#include <Eigen/Dense>
#include <cmath>
#include <string>
#include <vector>

#include "system.hpp"

namespace pellet {

// The shape factor of a --geometry text, or 0.
inline int shape_factor(const std::string& geometry) {
  if (geometry == "slab") return 1;
  if (geometry == "cylinder") return 2;
  if (geometry == "sphere") return 3;
  return 0;
}

// The plug-in's "Symmetry" text for a shape factor.
inline const char* symmetry_text(int a) {
  return a == 1 ? "PLANAR" : a == 2 ? "CYLINDRICAL" : "SPHERICAL";
}

// log I0(z) for z >= 0: the C++ library's Bessel function where it stays finite, Hankel's
// expansion e^z / sqrt(2 pi z) (1 + 1/(8z) + 9/(128 z^2) + 225/(3072 z^3)) beyond (its next
// term is below 1e-12 there).
inline double log_i0(double z) {
  if (z < 600.0) return std::log(std::cyl_bessel_i(0.0, z));
  const double r = 1.0 / z;
  const double pi = 3.14159265358979323846;
  return z - 0.5 * std::log(2.0 * pi * z) +
         std::log1p(r * (0.125 + r * (9.0 / 128.0 + r * (225.0 / 3072.0))));
}

// I1(z) / I0(z), with Hankel's expansions beyond the C++ library's range.
inline double i1_over_i0(double z) {
  if (z < 600.0) return std::cyl_bessel_i(1.0, z) / std::cyl_bessel_i(0.0, z);
  const double r = 1.0 / z;
  const double i0 = 1.0 + r * (0.125 + r * (9.0 / 128.0 + r * (225.0 / 3072.0)));
  const double i1 = 1.0 - r * (0.375 + r * (15.0 / 128.0 + r * (315.0 / 3072.0)));
  return i1 / i0;
}

// The exact profile of the shape a at x, without overflow at a large phi.
inline double exact_profile(int a, double phi, double x) {
  if (a == 1) return exact_profile(phi, x);
  if (a == 2) return std::exp(log_i0(phi * x) - log_i0(phi));
  // sinh(phi x) / (x sinh(phi)) = e^(-phi (1 - x)) (1 - e^(-2 phi x)) / (x (1 - e^(-2 phi))).
  const double layer = x > 0.0 ? -std::expm1(-2.0 * phi * x) / x : 2.0 * phi;
  return std::exp(-phi * (1.0 - x)) * layer / -std::expm1(-2.0 * phi);
}

// The sphere's 3 (phi coth(phi) - 1) / phi^2 cancels for a small phi: there its series,
// 3 sum_k 2^(2k) B_2k / (2k)! phi^(2k-2), whose terms below phi = 1/2 fall under 1e-16 by the
// eleventh.
inline double sphere_eta(double phi) {
  if (phi >= 0.5) return 3.0 * (phi / std::tanh(phi) - 1.0) / (phi * phi);
  static const double c[] = {1.0,
                             -0.06666666666666667,
                             0.006349206349206349,
                             -0.0006349206349206349,
                             6.41333974667308e-05,
                             -6.493212842419191e-06,
                             6.577784355562133e-07,
                             -6.664382636993903e-08,
                             6.7523539550426975e-09,
                             -6.841545361377655e-10,
                             6.931929779700787e-11};
  const double p2 = phi * phi;
  double sum = 0.0;
  for (int k = 10; k >= 0; --k)
    sum = sum * p2 + c[k];
  return sum;
}

inline double exact_eta(int a, double phi) {
  if (a == 1) return std::tanh(phi) / phi;
  if (a == 2) return 2.0 * i1_over_i0(phi) / phi;
  return sphere_eta(phi);
}

struct Errors {
  double node = 0.0;     // largest |y_j - y(x_j)| at the nodes
  double flux = 0.0;     // eta from (a / phi^2) y'(1), relative error
  double weights = 0.0;  // eta by quadrature, relative error
};

// One element's solution from its rows: row i of M y = rhs; c's nodes, matrix A and weights
// give the errors. symmetric: the weights hold the volume element already.
inline Errors solve_element(const Collocation& c, const Eigen::MatrixXd& M,
                            const Eigen::VectorXd& rhs, int a, double phi, bool symmetric) {
  const Eigen::Index N = static_cast<Eigen::Index>(c.x.size());
  const Eigen::VectorXd y = M.partialPivLu().solve(rhs);
  Errors e;
  double quadrature = 0.0, slope = 0.0;
  for (Eigen::Index j = 0; j < N; ++j) {
    const double x = c.x[static_cast<size_t>(j)];
    const double error = std::fabs(y(j) - exact_profile(a, phi, x));
    if (!(error <= e.node)) e.node = error;
    const double w = c.w[static_cast<size_t>(j)];
    quadrature += (symmetric ? w : w * std::pow(x, a - 1)) * y(j);
    slope += c.A[static_cast<size_t>(N - 1 + j * N)] * y(j);
  }
  const double eta = exact_eta(a, phi);
  e.flux = std::fabs(a * slope / (phi * phi) - eta) / eta;
  e.weights = std::fabs(a * quadrature - eta) / eta;
  return e;
}

// Symmetric collocation: c from "RIGHT" with the shape's "Symmetry" (B the Laplacian).
inline Errors solve_symmetric(const Collocation& c, int a, double phi) {
  const Eigen::Index N = static_cast<Eigen::Index>(c.x.size());
  Eigen::MatrixXd M = Eigen::MatrixXd::Zero(N, N);
  Eigen::VectorXd rhs = Eigen::VectorXd::Zero(N);
  for (Eigen::Index i = 0; i + 1 < N; ++i) {
    for (Eigen::Index j = 0; j < N; ++j)
      M(i, j) = c.B[static_cast<size_t>(i + j * N)];
    M(i, i) -= phi * phi;
  }
  M(N - 1, N - 1) = 1.0;
  rhs(N - 1) = 1.0;
  return solve_element(c, M, rhs, a, phi, true);
}

// Unsymmetric collocation: c from "BOTH" (B the second derivative).
inline Errors solve_unsymmetric(const Collocation& c, int a, double phi) {
  const Eigen::Index N = static_cast<Eigen::Index>(c.x.size());
  Eigen::MatrixXd M = Eigen::MatrixXd::Zero(N, N);
  Eigen::VectorXd rhs = Eigen::VectorXd::Zero(N);
  for (Eigen::Index j = 0; j < N; ++j)
    M(0, j) = c.A[static_cast<size_t>(j * N)];  // y'(0) = 0
  for (Eigen::Index i = 1; i + 1 < N; ++i) {
    const double x = c.x[static_cast<size_t>(i)];
    for (Eigen::Index j = 0; j < N; ++j) {
      const size_t k = static_cast<size_t>(i + j * N);
      M(i, j) = c.B[k] + (a - 1) / x * c.A[k];
    }
    M(i, i) -= phi * phi;
  }
  M(N - 1, N - 1) = 1.0;
  rhs(N - 1) = 1.0;
  return solve_element(c, M, rhs, a, phi, false);
}

}  // namespace pellet

#endif
