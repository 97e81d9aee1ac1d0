// The first ("modified Lagrange") form of the basis [BT (3.1)], [Hi (2.3)]:
//   l_j(at) = ell(at) w_j / (at - x_j),  ell(at) = prod_k (at - x_k),
// with ell as Graillat's compensated product [Gr] of the exact differences (TwoSum [Kn],
// TwoProduct [De]; core/node_products.hpp) in scaled form, so that it is within about an ulp of
// the product of the double differences; Higham's analysis then bounds each value's error by a
// few ulps times the condition of the basis at at. Exactly the unit vector at a node. Points far
// enough out that some values leave the range of doubles, or nodes with differences outside
// [2^-40, 2^40], take the careful path: wide exponents, infinities of the right sign.
//  [BT]  J.-P. Berrut, L. N. Trefethen, Barycentric Lagrange interpolation, SIAM Review 46
//        (2004) 501-517.
//  [Hi]  N. J. Higham, The numerical stability of barycentric Lagrange interpolation, IMA J.
//        Numer. Anal. 24 (2004) 547-556.
//  [Gr]  S. Graillat, Accurate floating-point product and exponentiation, IEEE Trans. Comput.
//        58 (2009) 994-1000.
//  [Kn]  D. E. Knuth, The Art of Computer Programming 2, 3rd ed. (1998), 4.2.2 (TwoSum).
//  [De]  T. J. Dekker, A floating-point technique for extending the available precision,
//        Numer. Math. 18 (1971) 224-242 (TwoProduct).
#include "accurate/barycentric_lagrange.hpp"

#include <cmath>

#include "core/cpu_variants.hpp"
#include "core/node_products.hpp"
#include "core/node_scans.hpp"
#include "core/wide.hpp"

namespace ocfem {
namespace {

using namespace bary;  // NOLINT(google-build-using-namespace): the kernels' own helpers

OCFEM_CLONES
void lagrange_values(int N, const double* __restrict x, const double* __restrict w, double at,
                     double scale, double* __restrict value) {
  for (int j = 0; j < N; ++j)
    value[j] = (scale * w[j]) / (at - x[j]);
}

void lagrange_careful(int N, const double* x, const double* w, int shift, double at, bool halve,
                      double* value) {
  double ph;
  double pl;
  long ex;
  careful_product(N, x, at, -1, halve, ph, pl, ex);
  const Wide ell = normal(ph + pl, ex + shift);
  for (int j = 0; j < N; ++j) {
    const Wide d = difference(at, x[j], halve);
    value[j] = as_double(quot(mul(ell, wide(w[j])), d));
  }
}

}  // namespace

void barycentric_lagrange(int N, const double* x, const double* w, int shift, double at,
                          double* value) {
  if (N <= 0) return;
  if (std::isnan(at)) {
    for (int j = 0; j < N; ++j)
      value[j] = kNaN;
    return;
  }
  if (std::isinf(at)) {
    // l_j ~ w_j at^(N - 1): the sign of w_j, times that of at for odd N - 1.
    const bool flip = std::signbit(at) && (N - 1) % 2 == 1;
    for (int j = 0; j < N; ++j)
      value[j] = N == 1 ? 1.0 : std::copysign(kInf, flip ? -w[j] : w[j]);
    return;
  }
  double hmin;
  double hmax;
  double wmax;
  distance_bounds(N, x, w, at, hmin, hmax, wmax);
  if (!(hmin > 0.0)) {
    const int m = node_index(N, x, at);
    if (m >= 0) {
      for (int j = 0; j < N; ++j)
        value[j] = 0.0;
      value[m] = 1.0;
      return;
    }
  }
  double xmax = 0.0;
  if (!std::islessequal(hmax, 0.5 * kFastHigh)) {
    for (int k = 0; k < N; ++k)
      xmax = larger_of(xmax, std::fabs(x[k]));
  }
  const bool halve =
      std::isgreater(xmax, kHalveAbove) || std::isgreater(std::fabs(at), kHalveAbove);
  bool fast = std::isgreaterequal(2.0 * hmin, kFastLow) &&
              std::islessequal(hmax, 0.5 * kFastHigh) && wmax > 0.0 && std::isfinite(wmax);
  if (fast) {
    double ph;
    double pl;
    long ex;
    node_polynomial(usable_products(), N, x, at, ph, pl, ex);
    const double ell = ph + pl;  // in [1, 2) up to rounding
    const long K = ex + shift;
    // |value_j| <= 2 * 2^(K + ilogb(wmax) + 1) / (2 hmin) and the scale times any weight stays
    // within 2^(K + ilogb(wmax) + 2): both must be finite and normal.
    const long top = K + exponent_of(wmax) + 2;
    const long bound = top - exponent_of(2.0 * hmin);
    if (K > -1000 && K < 1000 && top < 1000 && bound < 1000 && top > -960) {
      lagrange_values(N, x, w, at, std::ldexp(ell, static_cast<int>(K)), value);
      return;
    }
  }
  lagrange_careful(N, x, w, shift, at, halve, value);
}

}  // namespace ocfem
