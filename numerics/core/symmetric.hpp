// Symmetric collocation on [0, 1] for a slab, a cylinder or a sphere (shape factor a = 1, 2, 3):
// polynomials in u = x^2, so that every basis function is even in x and the symmetry condition
// at the centre holds by construction (Villadsen & Michelsen 1978, ch. 3).
//
// The node set and every operator live in u: the nodes u_i, the Lagrange polynomials l_j(u)
// through them, their derivatives. What a host sees is in x = sqrt(u):
//   d/dx l_j(x^2)                          = 2 x l_j'(u),
//   x^(1-a) d/dx (x^(a-1) d/dx) l_j(x^2)   = 4 u l_j''(u) + 2 a l_j'(u),
//   integral_0^1 l_j(x^2) x^(a-1) dx       = (1/2) integral_0^1 l_j(u) u^((a-2)/2) du.
// The routines below turn the u-quantities into those, in one fixed order of operations, and
// raise no overflow or invalid exception: a product beyond the doubles is an infinity of its
// sign.
#ifndef OCFEM_NUMERICS_SYMMETRIC_HPP
#define OCFEM_NUMERICS_SYMMETRIC_HPP

#include "core/scaled.hpp"

namespace ocfem {

// The exponent of u in the weight of the interior nodes' Jacobi polynomial,
// u^(beta + (a - 2) / 2) (1 - u)^alfa: beta itself for the cylinder, beta -+ 1/2 for the slab
// and the sphere (one rounding).
inline double symmetric_beta(double beta, int a) {
  return a == 2 ? beta : beta + 0.5 * static_cast<double>(a - 2);
}

// d/dx from d/du at the point x: 2 (x l'(u)), the product rounded once (the factor 2 is
// exact), with no overflow exception at the points far outside [0, 1] where it leaves the
// doubles.
inline double symmetric_first(double x, double du) {
  return scaled::product(2.0, scaled::product(x, du));
}

// The Laplacian from d/du and d^2/du^2 at u = x^2: 4 (u l''(u)) + (2 a) l'(u), each product
// rounded once, then their sum (4 and 2 a are exact).
inline double symmetric_laplacian(double u, int a, double du, double d2u) {
  const double curvature = scaled::product(4.0, scaled::product(u, d2u));
  const double slope = scaled::product(2.0 * static_cast<double>(a), du);
  return scaled::difference(curvature, -slope);
}

// x[i] = sqrt(u[i]) for the N nodes in u (each correctly rounded).
void symmetric_nodes(int N, const double* u, double* x);

// Turns the derivative matrices in u (column by column, A = d/du, B = d^2/du^2 at the nodes u)
// into d/dx and the Laplacian at the nodes x = sqrt(u), in place, entry by entry through
// symmetric_first and symmetric_laplacian. True when every entry is finite.
bool symmetric_matrices(int N, int a, const double* u, const double* x, double* A, double* B);

// The size M of the Gauss-Legendre rule on [0, 1] that symmetric_rule needs for the weights of
// N nodes to be exact: ceil(N / 2) for a = 2, N for a = 1, N + 1 for a = 3.
int symmetric_rule_source(int N, int a);

// From the M-point Gauss-Legendre rule on [0, 1] (nodes t + t_low and weights W + W_low in
// double-double, the nodes mirror images about 1/2) the rule in u for
// (1/2) integral_0^1 f(u) u^((a-2)/2) du, exact for polynomials f of degree N - 1 when
// M = symmetric_rule_source(N, a):
//   a = 2: u_k = t_k, weights W_k / 2 (all M nodes);
//   a = 1, 3: the substitution u = tau^2 makes it integral_0^1 f(tau^2) tau^(a-1) dtau, an even
//     integrand, so with tau = 2 t - 1 on the upper half of the rule (t_k > 1/2)
//       integral = sum over the upper half of 2 W_k tau_k^(a-1) f(tau_k^2)
//                  + (M odd) W_mid 0^(a-1) f(0),
//     exact to degree 2 M - 1 in tau (Gauss-Legendre's symmetric rule on [-1, 1]); the middle
//     node is kept for a = 1 and dropped for a = 3, where its weight is zero.
// tau = 2 t - 1 is exact for t >= 1/2, its low part 2 t_low too; u = tau^2 and the sphere's
// weights 2 W u are formed as double-double pairs (Dekker's exact product [De]). t_low, W_low
// and u_low, weights_low may be null (no low parts). Writes the rule ascending into u, u_low,
// weights, weights_low and returns its size (at most M); each output index is at most the input
// index it comes from, so the outputs may be the inputs themselves.
//  [De] T. J. Dekker, A floating-point technique for extending the available precision,
//       Numer. Math. 18 (1971) 224-242.
int symmetric_rule(int a, int M, const double* t, const double* t_low, const double* W,
                   const double* W_low, double* u, double* u_low, double* weights,
                   double* weights_low);

}  // namespace ocfem

#endif
