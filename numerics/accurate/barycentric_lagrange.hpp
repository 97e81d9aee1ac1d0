// The Lagrange basis at a point in the first barycentric form: "FULL"'s basis values, and
// "STANDARD"'s where the fixed order's product leaves the normal range.
#ifndef OCFEM_NUMERICS_BARYCENTRIC_LAGRANGE_HPP
#define OCFEM_NUMERICS_BARYCENTRIC_LAGRANGE_HPP

namespace ocfem {

// value[j] = l_j(at) = ell(at) w_j / (at - x_j), ell(t) = prod_k (t - x_k) kept in scaled form,
// from the barycentric weights w (times 2^shift, as from barycentric_weights); exactly the unit
// vector at a node, quiet NaNs at a NaN point, infinities of their sign where values leave the
// range of doubles, with no exception. O(N), nothing allocated.
void barycentric_lagrange(int N, const double* x, const double* w, int shift, double at,
                          double* value);

}  // namespace ocfem

#endif
