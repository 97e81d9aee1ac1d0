// Whether the fixed order's zeros are the true zeros of the degree-n polynomial.
#ifndef OCFEM_NUMERICS_FIXED_ORDER_ZEROS_CHECK_HPP
#define OCFEM_NUMERICS_FIXED_ORDER_ZEROS_CHECK_HPP

namespace ocfem {
namespace fixed_order {

// True when the m sorted zeros z (m = n: all of them; fewer: the first m of the search), for
// alfa, beta > -1 and computable, each lie within a hundredth of the spacing from the true zero.
bool zeros_proven(int n, double alfa, double beta, const double* z, int m);

}  // namespace fixed_order
}  // namespace ocfem

#endif
