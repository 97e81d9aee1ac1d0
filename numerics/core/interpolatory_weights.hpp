// Interpolatory quadrature weights on [0, 1] for any node set, shared by both modes: "STANDARD"
// and "FULL" alike take their quadrature weights from here.
#ifndef OCFEM_NUMERICS_INTERPOLATORY_WEIGHTS_HPP
#define OCFEM_NUMERICS_INTERPOLATORY_WEIGHTS_HPP

#include "core/cpu_variants.hpp"

namespace ocfem {

// q[j] = integral over [0, 1] of l_j, from an m-point Gauss-Legendre rule on [0, 1] (m >= N /
// 2, so that it integrates every basis polynomial exactly) and the barycentric weights w (times
// 2^shift, as from barycentric_weights): the rule's sum to within a few ulps of the largest
// weight. The rule's nodes may come as pairs rule_nodes[k] + rule_nodes_low[k]
// (gauss_legendre_rule's double-double nodes; rule_nodes_low null means no low parts): each
// pair then enters every difference t_k - x_j to first order, and the sum is that of the exact
// rule. A rule held in doubles alone has nodes off by half an ulp, which moves the sums by up to
// eps/2 sum_k W_k |t_k l_j'(t_k)|, many ulps for large N.
// With rule_weights_low (the low parts of the rule's weights, gauss_legendre_rule's pairs), each
// product W_k ell(t_k) enters as a pair as well, so that the weights of nodes a few ulps apart,
// whose sums cancel to that relative size, keep their accuracy. Large elements spread the work
// over threads, which are all that is allocated; weights beyond the range are infinities of
// their sign.
void interpolatory_weights(int N, const double* x, const double* w, int shift, int m,
                           const double* rule_nodes, const double* rule_nodes_low,
                           const double* rule_weights, double* q,
                           const double* rule_weights_low = nullptr);

// The same with the way of forming exact products chosen (ExactProducts; kFused where
// usable_products allows it, else kSplitting), for the tests that compare the two: the same bits.
void interpolatory_weights(ExactProducts products, int N, const double* x, const double* w,
                           int shift, int m, const double* rule_nodes, const double* rule_nodes_low,
                           const double* rule_weights, double* q,
                           const double* rule_weights_low = nullptr);

}  // namespace ocfem

#endif
