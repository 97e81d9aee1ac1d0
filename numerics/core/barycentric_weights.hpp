// Barycentric weights of a node set, shared by both modes: "FULL" builds all its results on
// them, "STANDARD" its quadrature weights, and its basis, point derivatives and matrices where
// the fixed order cannot give them.
#ifndef OCFEM_NUMERICS_BARYCENTRIC_WEIGHTS_HPP
#define OCFEM_NUMERICS_BARYCENTRIC_WEIGHTS_HPP

#include "core/cpu_variants.hpp"

namespace ocfem {

// w[j] = 1 / prod_{k != j} (x[j] - x[k]) for N distinct nodes, all scaled by one common power
// of two: the true weight is w[j] * 2^(*shift). Never overflows. Each w[j] is within about half
// an ulp of the weight of the double nodes; when w_low is not null, w_low[j] receives the
// remainder (same scaling), so that w[j] + w_low[j] is the weight to about 2^-100. A repeated
// node has an infinite weight. Throws nothing and raises no invalid, divide-by-zero or overflow
// exception; large elements form the products on several threads in arrays of their own
// (new (std::nothrow)), and on the caller's thread alone when those cannot be had.
void barycentric_weights(int N, const double* x, double* w, int* shift, double* w_low = nullptr);

// The paths to the weights, for the tests and the bench that compare them on the same nodes:
// kAutomatic takes the path for small elements (N <= 16 nodes with differences inside
// [2^-40, 2^40], exact products by fused multiply-add) where it applies, kGeneral the general
// kernels alone. Every path and every way of forming exact products (ExactProducts; kFused
// where usable_products allows it, else kSplitting) gives the same bits.
enum class WeightsPath { kAutomatic, kGeneral };

void barycentric_weights(ExactProducts products, WeightsPath path, int N, const double* x,
                         double* w, int* shift, double* w_low = nullptr);

}  // namespace ocfem

#endif
