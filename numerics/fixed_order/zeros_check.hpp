// Whether the fixed order's zeros are the true zeros of the degree-n polynomial.
#ifndef OCFEM_NUMERICS_FIXED_ORDER_ZEROS_CHECK_HPP
#define OCFEM_NUMERICS_FIXED_ORDER_ZEROS_CHECK_HPP

#include "core/sturm.hpp"

namespace ocfem {
namespace fixed_order {

// The proof where the Sturm counts cannot tell, or m < n: the Newton corrections in the
// cancellation-free form and, for m = n, the accurate zeros.
bool zeros_proven_without_counts(int n, double alfa, double beta, const double* z, int m);

// True when the m sorted zeros z (m = n: all of them; fewer: the first m of the search), for
// alfa, beta > -1 and computable, each lie within a hundredth of the spacing from the true zero:
// Sturm counts beside each zero where they tell, the corrections and the accurate zeros where not.
inline bool zeros_proven(int n, double alfa, double beta, const double* z, int m) {
  if (m == n && jacobi_zeros_confirmed(n, alfa, beta, z)) return true;
  return zeros_proven_without_counts(n, alfa, beta, z, m);
}

}  // namespace fixed_order
}  // namespace ocfem

#endif
