// Error-free transformations of sums and products: the exact rounding errors that the
// compensated and double-double kernels carry beside their results.
//  [Kn] D. E. Knuth, The Art of Computer Programming 2, 3rd ed. (1998), 4.2.2 (TwoSum).
//  [De] T. J. Dekker, A floating-point technique for extending the available precision,
//       Numer. Math. 18 (1971) 224-242 (TwoProduct by Veltkamp's splitting, no fma).
#ifndef OCFEM_NUMERICS_ERROR_FREE_HPP
#define OCFEM_NUMERICS_ERROR_FREE_HPP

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

// The rounding error a b - p of p = fl(a b) by Dekker's TwoProduct [De] with both factors split:
//   e = al bl - (((p - ah bh) - al bh) - ah bl),
// exact whenever |a|, |b| < 2^995 and ilogb(a) + ilogb(b) >= -970 (then a b - p is a multiple
// of 2^-1074 and every partial product is exact).
inline double split_product_error(double a, double b, double p) {
  const double ca = kSplitter * a;
  const double ah = ca - (ca - a);
  const double al = a - ah;
  const double cb = kSplitter * b;
  const double bh = cb - (cb - b);
  const double bl = b - bh;
  return al * bl - (((p - ah * bh) - al * bh) - ah * bl);
}

}  // namespace error_free
}  // namespace ocfem

#endif
