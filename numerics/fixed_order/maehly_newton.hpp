// The fixed order's search for the zeros of the degree-n polynomial.
#ifndef OCFEM_NUMERICS_FIXED_ORDER_MAEHLY_NEWTON_HPP
#define OCFEM_NUMERICS_FIXED_ORDER_MAEHLY_NEWTON_HPP

#include "fixed_order/paths.hpp"

namespace ocfem {
namespace fixed_order {

// Searches m <= n zeros of the degree-n polynomial (alfa, beta computable, coefficients.hpp)
// into z[0 .. m - 1] in the order of the search, by Newton's method with Maehly's deflation.
// False, writing nothing, where the recurrence is undefined for alfa and beta. Otherwise valid
// tells, with track_range, whether every search settled and every value of the unscaled order
// stayed zero or normal; a search that shows it invalid ends the work and leaves the zeros not
// yet searched for NaN.
// With ProofPath::kExactOnly the range is tested value by value, without the bound of
// range_proof.hpp first.
bool maehly_zeros(int n, double alfa, double beta, int m, bool track_range, ProofPath proof,
                  double* z, bool& valid);

}  // namespace fixed_order
}  // namespace ocfem

#endif
