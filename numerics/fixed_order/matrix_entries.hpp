// The off-diagonal entries of the derivative matrices in the fixed order, unguarded.
#ifndef OCFEM_NUMERICS_FIXED_ORDER_MATRIX_ENTRIES_HPP
#define OCFEM_NUMERICS_FIXED_ORDER_MATRIX_ENTRIES_HPP

#include "core/cpu_variants.hpp"

namespace ocfem {
namespace fixed_order {

// The off-diagonal entries of column j for rows from .. to - 1, as the fixed order forms them
// (Villadsen & Michelsen, ch. 3):
//
//   A_ij = P'(x_i) / ((x_i - x_j) P'(x_j)),   B_ij = 2 A_ij (A_ii - 1 / (x_i - x_j)),
//
// from the derivatives c[i] = P'(x_i) (all scaled by one power of two, which cancels) and the
// diagonal diag_a[i] = A_ii. Plain IEEE arithmetic: the caller has proved that nothing here can
// leave the normal range (plain_entries_are_normal, range_proof.hpp).
OCFEM_ALWAYS_INLINE void column_entries(const double* x, double xj, double cj, const double* c,
                                        const double* diag_a, double* column_a, double* column_b,
                                        int from, int to) {
  for (int i = from; i < to; ++i) {
    const double d = x[i] - xj;
    const double a = c[i] / (d * cj);
    column_a[i] = a;
    column_b[i] = (2.0 * a) * (diag_a[i] - 1.0 / d);
  }
}

}  // namespace fixed_order
}  // namespace ocfem

#endif
