// Orthogonal-collocation numerics on [0, 1] in the library's fixed order of operations: plain
// routines over caller-owned arrays. Every argument is passed by address. None of them throws,
// prints, or raises a floating-point exception (invalid, divide-by-zero, overflow) for any
// finite parameters, any n and N, and nodes and points up to 2^400 in size; their results have
// the fixed order's bits wherever that order, run plainly in doubles, stays in the normal range
// and gives a valid node set. The *_checked forms also report whether it did.
#ifndef OCFEM_NUMERICS_FIXED_ORDER_HPP
#define OCFEM_NUMERICS_FIXED_ORDER_HPP

namespace ocfem {

// P(n, x) / P'(n, x) for the monic polynomial of degree n orthogonal on [0, 1] under
// x^beta (1 - x)^alfa; for n <= 1 it is P(1, x) itself. NaN for alfa or beta beyond 2^250 in
// size, alfa + beta = -2, or (n >= 2) |x| beyond 2^400.
double jacobi_newton_ratio(const int* n, const double* alfa, const double* beta, const double* x);

// Fills N nodes: 0, the n zeros in ascending order, 1, as far as N leaves room for the end
// points (N = n + 2: both, N = n + 1: 0 only, N = n: none). Never writes past roots[N - 1].
void jacobi_roots(const int* n, const int* N, const double* alfa, const double* beta,
                  double* roots);

// The same node array as jacobi_roots when the fixed order is valid for it, and true only then:
// alfa, beta > -1, every search settled (no step bound, no NaN), every value of the recurrence
// and of the Newton steps was zero or a normal double in the unscaled order, and the zeros lie
// strictly inside (0, 1), no two equal, each within a hundredth of its spacing from the true
// zero (proven by Sturm counts, or, where they cannot tell, by small Newton corrections in a
// cancellation-free form and the accurate zeros of gauss_jacobi_zeros). Parameters beyond 2^250 in
// size (or NaN) are refused with no arithmetic: the zeros are then NaN. A search that shows the
// order invalid ends the work: the zeros not yet found are NaN. N <= 0 writes nothing and gives
// false; a layout with no zeros (n <= 0) gives true.
bool jacobi_roots_checked(const int* n, const int* N, const double* alfa, const double* beta,
                          double* roots);

// First and second derivative matrices of the Lagrange basis at the N nodes, column by
// column: the entry for evaluation node i and basis node j lies at i + j * N. Nodes beyond
// 2^400 in size, or NaN, make every entry NaN.
void collocation_matrices(const int* N, const double* roots, double* matrixA, double* matrixB);

// The same, with scratch supplied by the caller, so that no size allocates: scratch holds
// 2 N doubles and exponent_scratch N ints. Without them, elements up to kCollocationStackNodes
// nodes take a fixed stack block and larger ones allocate (nothrow; should that fail, every
// entry is NaN).
constexpr int kCollocationStackNodes = 256;
void collocation_matrices(const int* N, const double* roots, double* matrixA, double* matrixB,
                          double* scratch, int* exponent_scratch);

// The same matrices as collocation_matrices, and true only when every intermediate of the fixed
// order was zero or a normal double (an exact zero from a node's own factor is fine). Where the
// true entries are beyond the range of doubles they are infinities of their sign, raised
// without the overflow exception, and the report is false. N <= 0 writes nothing and gives
// false.
bool collocation_matrices_checked(const int* N, const double* roots, double* A, double* B);
bool collocation_matrices_checked(const int* N, const double* roots, double* A, double* B,
                                  double* scratch, int* exponent_scratch);

// value[i] = product over j != i of (x - node[j]) / (node[i] - node[j]). Values beyond the
// range of doubles are infinities of their sign; a NaN point or node gives NaN.
void lagrange_basis(const int* N, const double* node, const double* x, double* value);

}  // namespace ocfem

#endif
