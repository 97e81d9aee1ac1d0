// Orthogonal-collocation numerics on [0, 1]: plain routines over caller-owned arrays.
// Every argument is passed by address; the routines check nothing and report nothing.
#ifndef OCFEM_NUMERICS_HPP
#define OCFEM_NUMERICS_HPP

namespace ocfem {

// P(n, x) / P'(n, x) for the monic polynomial of degree n orthogonal on [0, 1] under
// x^beta (1 - x)^alfa; for n <= 1 it is P(1, x) itself.
double jacobi_newton_ratio(const int* n, const double* alfa, const double* beta, const double* x);

// Fills N nodes: 0, the n zeros in ascending order, 1, as far as N leaves room for the end
// points (N = n + 2: both, N = n + 1: 0 only, N = n: none). Never writes past roots[N - 1].
void jacobi_roots(const int* n, const int* N, const double* alfa, const double* beta,
                  double* roots);

// First and second derivative matrices of the Lagrange basis at the N nodes, column by
// column: the entry for evaluation node i and basis node j lies at i + j * N.
void collocation_matrices(const int* N, const double* roots, double* matrixA, double* matrixB);

// value[i] = product over j != i of (x - node[j]) / (node[i] - node[j]).
void lagrange_basis(const int* N, const double* node, const double* x, double* value);

}  // namespace ocfem

#endif
