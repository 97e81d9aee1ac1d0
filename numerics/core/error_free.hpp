// Error-free transformations of sums and products: the exact rounding errors that the
// compensated and double-double kernels carry beside their results.
//   TwoSum [Kn]:      s = fl(a + b),  e = (a - (s - bb)) + (b - bb),  bb = s - a;  s + e = a + b.
//   TwoProduct [De]:  p = fl(a b),    e = a b - p, by Veltkamp's splitting of both factors or,
//                     where the processor has it, by one fused multiply-add [ORO, Alg. 3.5].
// Both are exact (s + e, p + e equal the exact results) barring overflow, and for TwoProduct
// barring an error below the subnormal range (the conditions are stated at each routine).
//  [Kn]  D. E. Knuth, The Art of Computer Programming 2, 3rd ed. (1998), 4.2.2 (TwoSum).
//  [De]  T. J. Dekker, A floating-point technique for extending the available precision,
//        Numer. Math. 18 (1971) 224-242 (TwoProduct by Veltkamp's splitting, no fma).
//  [ORO] T. Ogita, S. M. Rump, S. Oishi, Accurate sum and dot product, SIAM J. Sci. Comput. 26
//        (2005) 1955-1988 (TwoProduct by fma).
#ifndef OCFEM_NUMERICS_ERROR_FREE_HPP
#define OCFEM_NUMERICS_ERROR_FREE_HPP

#include <cmath>

#include "core/cpu_variants.hpp"

namespace ocfem {
namespace error_free {

// Veltkamp's splitting constant 2^27 + 1 [De]: c = kSplitter a, ah = c - (c - a) holds the
// upper 26 bits of a and al = a - ah the rest, both exactly.
constexpr double kSplitter = 134217729.0;

// TwoSum [Kn]: s + e = a + b exactly, s = fl(a + b), any order of magnitudes.
inline void two_sum(double a, double b, double& s, double& e) {
  s = a + b;
  const double bb = s - a;
  e = (a - (s - bb)) + (b - bb);
}

// Veltkamp's splitting [De]: a = ah + al exactly, ah the upper 26 bits of a (|a| < 2^995).
inline void split(double a, double& ah, double& al) {
  const double c = kSplitter * a;
  ah = c - (c - a);
  al = a - ah;
}

// The rounding error a b - p of p = fl(a b) by Dekker's TwoProduct [De] from the split factors
// a = ah + al, b = bh + bl (split): e = al bl - (((p - ah bh) - al bh) - ah bl), for kernels that
// split a factor once and use it many times.
inline double split_product_error(double ah, double al, double bh, double bl, double p) {
  return al * bl - (((p - ah * bh) - al * bh) - ah * bl);
}

// The same with both factors split here: exact whenever |a|, |b| < 2^995 and
// ilogb(a) + ilogb(b) >= -970 (then a b - p is a multiple of 2^-1074 and every partial product
// is exact).
inline double split_product_error(double a, double b, double p) {
  double ah;
  double al;
  double bh;
  double bl;
  split(a, ah, al);
  split(b, bh, bl);
  return split_product_error(ah, al, bh, bl, p);
}

// The rounding error e = a b - p of p = fl(a b), exactly under split_product_error's
// conditions, in the two ways of ExactProducts (core/cpu_variants.hpp), with the same bits:
//  - kFused = false: split_product_error [De]; the "+ 0.0" turns the -0 that its order of
//    operations can give for an exact product into the +0 of the fused form;
//  - kFused = true: e = fma(a, b, -p) [ORO], one rounding of the exact a b - p, a double.
// The fused form is only instantiated inside functions compiled for a processor with fma
// (OCFEM_FUSED_TARGET), where std::fma is one instruction.
template <bool kFused>
OCFEM_ALWAYS_INLINE double product_error(double a, double b, double p) {
  if constexpr (kFused) {
    return std::fma(a, b, -p);
  } else {
    return split_product_error(a, b, p) + 0.0;
  }
}

// TwoProduct: p + e = a b exactly, p = fl(a b), under split_product_error's conditions.
template <bool kFused = false>
OCFEM_ALWAYS_INLINE void two_product(double a, double b, double& p, double& e) {
  p = a * b;
  e = product_error<kFused>(a, b, p);
}

}  // namespace error_free
}  // namespace ocfem

#endif
