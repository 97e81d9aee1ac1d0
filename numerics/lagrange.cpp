#include <cmath>

#include "numerics.hpp"

namespace ocfem {

namespace {
// From about a thousand nodes the running products leave the range of double on their way to
// a moderate value; powers of two carried beside them keep every rounding as it would be.
constexpr double kTiny = 0x1p-500;
constexpr double kHuge = 0x1p+500;
}  // namespace

void lagrange_basis(const int* N, const double* node, const double* x, double* value) {
  const int count = *N;
  if (count <= 0) return;
  const double at = *x;
  for (int i = 0; i < count; ++i) {
    const double xi = node[i];
    double p = 1.0;
    int e = 0;
    for (int j = 0; j < count; ++j) {
      if (j == i) continue;
      p = p * ((at - node[j]) / (xi - node[j]));
      const double m = std::fabs(p);
      if ((m < kTiny && m != 0.0) || (m > kHuge && std::isfinite(m))) {
        const int k = -std::ilogb(p);
        p = std::ldexp(p, k);
        e -= k;
      }
    }
    value[i] = e == 0 ? p : std::ldexp(p, e);
  }
}

}  // namespace ocfem
