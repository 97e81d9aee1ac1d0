// P'(x_i), P''(x_i), P'''(x_i) of the node polynomial at a block of nodes, in the fixed order.
#ifndef OCFEM_NUMERICS_FIXED_ORDER_PRODUCT_RECURRENCE_HPP
#define OCFEM_NUMERICS_FIXED_ORDER_PRODUCT_RECURRENCE_HPP

#include <cstdint>

#include "core/cpu_variants.hpp"

namespace ocfem {
namespace fixed_order {

// Evaluation nodes whose products run side by side in one vector pass.
constexpr int kRowBlock = kVectorBlock;

// With the nodes spread over at most this width, one step of the product recurrence grows the
// mantissas by at most |d| + 3 <= 2^57 < 2^kStepBits, and the rescale may wait kCheckEvery steps.
constexpr double kWidestSpreadForBlockChecks = 0x1p+56;

// P'(x_i), P''(x_i), P'''(x_i) of the node polynomial P(x) = prod_j (x - x_j), by the product
// recurrence of its Taylor coefficients at x_i (Villadsen & Michelsen, Solution of Differential
// Equation Models by Polynomial Approximation, 1978, ch. 3): from q0 = 1, q1 = q2 = q3 = 0, for
// each node j in ascending order with d = x_i - x_j,
//
//   q3 <- d q3 + 3 q2,   q2 <- d q2 + 2 q1,   q1 <- d q1 + q0,   q0 <- d q0,
//
// which leaves q1 = P'(x_i), q2 = P''(x_i), q3 = P'''(x_i). The four run on mantissas with one
// exponent per row (scaled.hpp). For nodes in [0, 1] no rescale ever goes downwards, since with
// |d| <= 1 the q's stay below 3! C(N, 3) <= N^3 < 2^520, so every mantissa is at least its
// unscaled value and rounds exactly as the unscaled order wherever that order is normal. One
// step grows the four by at most a factor |d| + 3, which stays below 2^kStepBits when the nodes
// spread over no more than kWidestSpreadForBlockChecks; wider spreads (up to 2 kLargestNode)
// rescale after every step. A step shrinks them by about |d|; only nodes closer than about 2^-60
// can take a mantissa below the normal range between two checks, and the tracked form reports that.
struct RowBlock {
  double q0[kRowBlock];
  double q1[kRowBlock];
  double q2[kRowBlock];
  double q3[kRowBlock];
  double xi[kRowBlock];
  int exponent[kRowBlock];
};

// The block of evaluation nodes x[i0 .. i0 + len - 1] (len <= kRowBlock) against all N nodes,
// checked for a rescale every check_every steps: kCheckEvery where the nodes spread over at most
// kWidestSpreadForBlockChecks, 1 above it. The three forms give the same bits:
//
// node_derivatives computes the values alone. node_derivatives_proving also gives, for each
// row t, smallest[t] = S of the bound in range_proof.hpp (the smallest nonzero |q1|, |q2|, |q3|
// of its steps, as magnitude bits less one), on which prove_block_normal decides.
// node_derivatives_tracked turns valid[t] false once a value of row t's unscaled order, the
// products inside a step included, is neither zero nor normal, or a mantissa has left the
// normal range.
void node_derivatives(int N, const double* x, int i0, int len, int check_every, RowBlock& r);
void node_derivatives_proving(int N, const double* x, int i0, int len, int check_every, RowBlock& r,
                              std::uint64_t* smallest);
void node_derivatives_tracked(int N, const double* x, int i0, int len, int check_every, RowBlock& r,
                              bool* valid);

}  // namespace fixed_order
}  // namespace ocfem

#endif
