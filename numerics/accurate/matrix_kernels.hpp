// The two kernels behind the derivative matrices (accurate/derivative_matrices.hpp): the fast
// one in doubles (accurate/matrices_fast.cpp) and the careful one in wide arithmetic
// (accurate/matrices_careful.cpp).
#ifndef OCFEM_NUMERICS_MATRIX_KERNELS_HPP
#define OCFEM_NUMERICS_MATRIX_KERNELS_HPP

#include "core/cpu_variants.hpp"

namespace ocfem {
namespace bary {

// What a pass of the fast kernel forms: both matrices at once; A alone; A alone, leaving in B's
// entries and in per-row arrays what a later pass needs for B (kAKeep); B from those (kBFromA).
// The four give A and B the same bits.
enum class Part { kBoth, kA, kAKeep, kBFromA };

// The per-row arrays that a kAKeep pass leaves for kBFromA: the exact diagonal of A as a pair.
struct KeptRows {
  double* diag = nullptr;
  double* diag_l = nullptr;
};

// Smallest |x_i - x_j| over distinct i, j: from neighbours when the nodes are monotone, else
// over all pairs.
double smallest_gap(int N, const double* x);

// The fast kernel on the weights scaled by 2^wscale (the largest in [1, 2)), for nodes and
// weights within its a-priori bounds (derivative_matrices.cpp), on threads for large elements.
void matrices_fast(Part part, int N, const double* x, const double* w, const double* w_low,
                   int wscale, double* A, double* B, KeptRows kept, ExactProducts products);

// The careful kernel for any distinct finite nodes and weights: A, and B when B is not null;
// true when every entry formed is finite. halve: nodes beyond kHalveAbove, whose differences
// are formed from halves.
bool matrices_careful(int N, const double* x, const double* w, const double* w_low, double* A,
                      double* B, bool halve);

}  // namespace bary
}  // namespace ocfem

#endif
