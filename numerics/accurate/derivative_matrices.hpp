// The first and second derivative matrices of the Lagrange basis on any node set, from the
// barycentric weights: "FULL"'s matrices, and "STANDARD"'s where the fixed order's proof refuses
// them (nodes too close for it).
#ifndef OCFEM_NUMERICS_DERIVATIVE_MATRICES_HPP
#define OCFEM_NUMERICS_DERIVATIVE_MATRICES_HPP

#include "core/cpu_variants.hpp"

namespace ocfem {

// First and second derivative matrices, column by column (entry i + j N for evaluation node i
// and basis node j): A_ij = (w_j / w_i) / (x_i - x_j), B_ij = 2 A_ij (A_ii - 1 / (x_i - x_j))
// off the diagonal, and the exact diagonals A_ii = sum_{k != i} 1 / (x_i - x_k) and
// B_ii = A_ii^2 - sum_{k != i} 1 / (x_i - x_k)^2, each within about half an ulp of those of
// the double nodes. With w_low from barycentric_weights, the off-diagonal entries are within
// about half an ulp of those of the double nodes (without it, the roundings of the weights add
// up to another ulp).
// Returns true when every entry is finite; entries beyond the range of doubles are infinities
// of the right sign, formed without an overflow exception. B may be null: then A alone is formed
// (in about half the time), with the same bits, and the answer is about A's entries. Throws
// nothing; large elements spread the row blocks over threads, and the threads are all that is
// allocated (a thread that cannot be started leaves its rows to the caller's thread).
bool barycentric_matrices(int N, const double* x, const double* w, double* A, double* B,
                          const double* w_low = nullptr);

// The same matrices in two steps, for a caller that may need A alone: barycentric_matrix_a forms
// A (the answer is about A's entries) and leaves in B's N x N entries and in kept_rows (2 N
// doubles) what barycentric_matrix_b, called later with the same arguments and nothing of them
// changed, needs to form B (the answer is then about both). Each matrix has the bits that
// barycentric_matrices gives it, and the two steps cost about what that one does.
bool barycentric_matrix_a(int N, const double* x, const double* w, double* A, double* B,
                          double* kept_rows, const double* w_low = nullptr);
bool barycentric_matrix_b(int N, const double* x, const double* w, double* A, double* B,
                          double* kept_rows, const double* w_low = nullptr);

// The paths to the matrices, for the tests and the bench that compare them on the same nodes:
// kAutomatic takes the fast kernels (doubles, one division an entry) where an a-priori bound
// keeps every entry and intermediate inside the range of doubles and the careful ones (wide
// arithmetic) elsewhere; kCareful the careful ones always, each entry again within about half an
// ulp of the exact one. products chooses how exact product errors are formed (kFused where
// usable_products allows it, else kSplitting), with the same bits.
enum class MatrixPath { kAutomatic, kCareful };

bool barycentric_matrices(ExactProducts products, MatrixPath path, int N, const double* x,
                          const double* w, double* A, double* B, const double* w_low = nullptr);
bool barycentric_matrix_a(ExactProducts products, MatrixPath path, int N, const double* x,
                          const double* w, double* A, double* B, double* kept_rows,
                          const double* w_low = nullptr);
bool barycentric_matrix_b(ExactProducts products, MatrixPath path, int N, const double* x,
                          const double* w, double* A, double* B, double* kept_rows,
                          const double* w_low = nullptr);

}  // namespace ocfem

#endif
