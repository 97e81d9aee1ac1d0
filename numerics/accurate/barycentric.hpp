// Accurate kernels on any node set: barycentric weights, the derivative matrices with exact
// diagonals, the Lagrange basis in the first barycentric form, the basis's derivatives at a
// point, and the interpolatory quadrature weights. "FULL" takes all of them; "STANDARD" takes
// the weights and the derivatives at a point from here too. Every routine throws nothing and
// raises no invalid, divide-by-zero or overflow exception for distinct finite nodes; only the
// largest elements allocate (with new (std::nothrow), for the work spread over threads), and a
// routine that cannot have its room or its threads does the work on the caller's thread.
#ifndef OCFEM_NUMERICS_BARYCENTRIC_HPP
#define OCFEM_NUMERICS_BARYCENTRIC_HPP

namespace ocfem {

// w[j] = 1 / prod_{k != j} (x[j] - x[k]) for N distinct nodes, all scaled by one common power
// of two: the true weight is w[j] * 2^(*shift). Never overflows. Each w[j] is within about half
// an ulp of the weight of the double nodes; when w_low is not null, w_low[j] receives the
// remainder (same scaling), so that w[j] + w_low[j] is the weight to about 2^-100.
void barycentric_weights(int N, const double* x, double* w, int* shift, double* w_low = nullptr);

// First and second derivative matrices, column by column (entry i + j N for evaluation node i
// and basis node j): A_ij = (w_j / w_i) / (x_i - x_j), B_ij = 2 A_ij (A_ii - 1 / (x_i - x_j))
// off the diagonal, and the exact diagonals A_ii = sum_{k != i} 1 / (x_i - x_k) and
// B_ii = A_ii^2 - sum_{k != i} 1 / (x_i - x_k)^2, each within about half an ulp of those of
// the double nodes. With w_low from barycentric_weights, the off-diagonal entries are within
// about half an ulp of those of the double nodes (without it, the roundings of the weights add
// up to another ulp).
// Returns true when every entry is finite; entries beyond the range of doubles are infinities
// of the right sign, formed without an overflow exception. B may be null: then A alone is formed
// (in about half the time), with the same bits, and the answer is about A's entries.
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

// value[j] = l_j(at) = ell(at) w_j / (at - x_j), ell(t) = prod_k (t - x_k) kept in scaled form
// (shift as from barycentric_weights); exactly the unit vector at a node. O(N).
void barycentric_lagrange(int N, const double* x, const double* w, int shift, double at,
                          double* value);

// First and second derivatives at the point at, d1[j] = l_j'(at), d2[j] = l_j''(at), from the
// basis values l[j] = l_j(at) at a point that is no node: l_j' = l_j S_j and
// l_j'' = l_j (S_j^2 - T_j), S_j = sum_{k != j} 1 / (at - x_k), T_j = sum_{k != j} 1 / (at -
// x_k)^2, with the term of the nearest node kept apart so that nothing cancels. O(N), in a
// fixed order of operations.
void basis_derivatives(int N, const double* x, double at, const double* l, double* d1, double* d2);

// The same derivatives at a point that is no node, from the barycentric weights w (times
// 2^shift, as from barycentric_weights) in wide arithmetic, so that no basis value needs to be
// a double: a point a subnormal away from a node, or one where the basis values leave the range
// of doubles while their derivatives do not, gives each within a few ulps. Values beyond the
// range are infinities of their sign, formed without an exception. O(N).
void basis_derivatives_wide(int N, const double* x, const double* w, int shift, double at,
                            double* d1, double* d2);

// q[j] = integral over [0, 1] of l_j, from an m-point Gauss-Legendre rule on [0, 1] (m >= N /
// 2, so that it integrates every basis polynomial exactly): the rule's sum to within a few ulps
// of the largest weight. The rule's nodes may come as pairs rule_nodes[k] + rule_nodes_low[k]
// (gauss_legendre_rule's double-double nodes; rule_nodes_low null means no low parts): each
// pair then enters every difference t_k - x_j to first order, and the sum is that of the exact
// rule. A rule held in doubles alone has nodes off by half an ulp, which moves the sums by up to
// eps/2 sum_k W_k |t_k l_j'(t_k)|, many ulps for large N.
// With rule_weights_low (the low parts of the rule's weights, gauss_legendre_rule's pairs), each
// product W_k ell(t_k) enters as a pair as well, so that the weights of nodes a few ulps apart,
// whose sums cancel to that relative size, keep their accuracy.
void interpolatory_weights(int N, const double* x, const double* w, int shift, int m,
                           const double* rule_nodes, const double* rule_nodes_low,
                           const double* rule_weights, double* q,
                           const double* rule_weights_low = nullptr);

// For tests only: the three routines above with the way their exact product errors are formed
// chosen by the caller. kSplitting is Dekker's product by Veltkamp's splitting, which every
// processor runs; kFused takes the error from fma where the build and the processor have it
// (fused_products_available()), and otherwise falls back to kSplitting. Both give the same bits;
// the public routines take kFused when it is available.
namespace testing_only {

enum class ExactProducts { kSplitting, kFused };

bool fused_products_available();

void barycentric_weights(ExactProducts method, int N, const double* x, double* w, int* shift,
                         double* w_low = nullptr);
// barycentric_weights without the path for small elements (N <= 16 nodes in the common case),
// which gives the same bits as the general kernels: for the tests that compare the two.
void barycentric_weights_general(ExactProducts method, int N, const double* x, double* w,
                                 int* shift, double* w_low = nullptr);
bool barycentric_matrices(ExactProducts method, int N, const double* x, const double* w, double* A,
                          double* B, const double* w_low = nullptr);
// barycentric_matrix_a, then barycentric_matrix_b.
bool barycentric_matrices_in_two_passes(ExactProducts method, int N, const double* x,
                                        const double* w, double* A, double* B, double* kept_rows,
                                        const double* w_low = nullptr);
void interpolatory_weights(ExactProducts method, int N, const double* x, const double* w, int shift,
                           int m, const double* rule_nodes, const double* rule_nodes_low,
                           const double* rule_weights, double* q,
                           const double* rule_weights_low = nullptr);

}  // namespace testing_only

}  // namespace ocfem

#endif
