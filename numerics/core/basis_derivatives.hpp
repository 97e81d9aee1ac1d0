// The first and second derivatives of the Lagrange basis at a point that is no node, shared by
// both modes: "STANDARD" and "FULL" alike take them at points off the nodes (at a node the
// callers copy the matrices' rows).
#ifndef OCFEM_NUMERICS_BASIS_DERIVATIVES_HPP
#define OCFEM_NUMERICS_BASIS_DERIVATIVES_HPP

namespace ocfem {

// First and second derivatives at the point at, d1[j] = l_j'(at), d2[j] = l_j''(at), from the
// basis values l[j] = l_j(at) at a point that is no node: l_j' = l_j S_j and
// l_j'' = l_j (S_j^2 - T_j), S_j = sum_{k != j} 1 / (at - x_k), T_j = sum_{k != j} 1 / (at -
// x_k)^2, with the term of the nearest node kept apart so that nothing cancels. O(N), in a
// fixed order of operations. At a node, or at a point that is not finite, every entry is a
// quiet NaN.
void basis_derivatives(int N, const double* x, double at, const double* l, double* d1, double* d2);

// The same derivatives at a point that is no node, from the barycentric weights w (times
// 2^shift, as from barycentric_weights) in wide arithmetic, so that no basis value needs to be
// a double: a point a subnormal away from a node, or one where the basis values leave the range
// of doubles while their derivatives do not, gives each within a few ulps. Values beyond the
// range are infinities of their sign, formed without an exception. O(N).
void basis_derivatives_wide(int N, const double* x, const double* w, int shift, double at,
                            double* d1, double* d2);

}  // namespace ocfem

#endif
