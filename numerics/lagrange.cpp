#include <cmath>

#include "clones.hpp"
#include "numerics.hpp"

namespace ocfem {

namespace {

constexpr int kBlock = 32;
constexpr int kCheckEvery = 8;
// From about a thousand nodes the running products leave the range of double on their way to
// a moderate value; powers of two carried beside them keep every rounding as it would be.
constexpr double kTiny = 0x1p-500;
constexpr double kHuge = 0x1p+500;

void rescale(double& p, int& e) {
  const double m = std::fabs(p);
  if ((m < kTiny && m != 0.0) || (m > kHuge && std::isfinite(m))) {
    const int k = -std::ilogb(p);
    p = std::ldexp(p, k);
    e -= k;
  }
}

// The factors of basis polynomials from .. to - 1 of a block for one node j; each polynomial
// takes its factors in ascending j, so running them side by side changes no rounding.
inline void factor(double* p, const double* xi, double u, double xj, int from, int to) {
  for (int t = from; t < to; ++t)
    p[t] = p[t] * (u / (xi[t] - xj));
}

// Values i0 .. i0 + len - 1, accumulated in place in the caller's array.
OCFEM_CLONES
void block(int count, const double* node, double at, int i0, int len, double* value) {
  double* p = value + i0;
  const double* xi = node + i0;
  int e[kBlock];
  for (int t = 0; t < len; ++t) {
    p[t] = 1.0;
    e[t] = 0;
  }
  for (int j0 = 0; j0 < count; j0 += kCheckEvery) {
    const int j1 = count - j0 < kCheckEvery ? count : j0 + kCheckEvery;
    for (int j = j0; j < j1; ++j) {
      const double xj = node[j];
      const double u = at - xj;
      const int own = j - i0;  // the polynomial that skips this node, if it is in the block
      if (own >= 0 && own < len) {
        factor(p, xi, u, xj, 0, own);
        factor(p, xi, u, xj, own + 1, len);
      } else {
        factor(p, xi, u, xj, 0, len);
      }
    }
    for (int t = 0; t < len; ++t)
      rescale(p[t], e[t]);
  }
  for (int t = 0; t < len; ++t) {
    if (e[t] != 0) p[t] = std::ldexp(p[t], e[t]);
  }
}

}  // namespace

void lagrange_basis(const int* N, const double* node, const double* x, double* value) {
  const int count = *N;
  if (count <= 0) return;
  const double at = *x;
  for (int i0 = 0; i0 < count; i0 += kBlock) {
    block(count, node, at, i0, count - i0 < kBlock ? count - i0 : kBlock, value);
  }
}

}  // namespace ocfem
