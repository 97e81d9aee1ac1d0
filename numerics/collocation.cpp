#include <climits>
#include <cmath>
#include <cstddef>

#include "clones.hpp"
#include "numerics.hpp"

namespace ocfem {
namespace {

constexpr int kBlock = 32;
constexpr int kCheckEvery = 8;
// The running products shrink like 4^-N; keeping each within these bounds by exact powers of two
// leaves every quotient as it would be without scaling.
constexpr double kTiny = 0x1p-400;
constexpr double kHuge = 0x1p+400;

void rescale(double& q0, double& q1, double& q2, double& q3, int& e) {
  const double m =
      std::fmax(std::fmax(std::fabs(q0), std::fabs(q1)), std::fmax(std::fabs(q2), std::fabs(q3)));
  if (!(m < kTiny || m > kHuge) || m == 0.0 || !std::isfinite(m)) return;
  const int k = -std::ilogb(m);
  q0 = std::ldexp(q0, k);
  q1 = std::ldexp(q1, k);
  q2 = std::ldexp(q2, k);
  q3 = std::ldexp(q3, k);
  e -= k;
}

// P'(x_i), P''(x_i), P'''(x_i) for the evaluation nodes i0 .. i0 + len - 1, each as a mantissa
// part and a power-of-two exponent: the value is m * 2^e.
OCFEM_CLONES
void node_derivatives(int N, const double* x, int i0, int len, double* m1, double* m2, double* m3,
                      int* ex) {
  double q0[kBlock];
  double q1[kBlock];
  double q2[kBlock];
  double q3[kBlock];
  double xi[kBlock];
  for (int t = 0; t < len; ++t) {
    q0[t] = 1.0;
    q1[t] = q2[t] = q3[t] = 0.0;
    xi[t] = x[i0 + t];
    ex[t] = 0;
  }
  for (int j0 = 0; j0 < N; j0 += kCheckEvery) {
    const int j1 = N - j0 < kCheckEvery ? N : j0 + kCheckEvery;
    for (int j = j0; j < j1; ++j) {
      const double xj = x[j];
      for (int t = 0; t < len; ++t) {
        const double d = xi[t] - xj;
        q3[t] = d * q3[t] + 3.0 * q2[t];
        q2[t] = d * q2[t] + 2.0 * q1[t];
        q1[t] = d * q1[t] + q0[t];
        q0[t] = d * q0[t];
      }
    }
    for (int t = 0; t < len; ++t)
      rescale(q0[t], q1[t], q2[t], q3[t], ex[t]);
  }
  for (int t = 0; t < len; ++t) {
    m1[t] = q1[t];
    m2[t] = q2[t];
    m3[t] = q3[t];
  }
}

// Off-diagonal entries of column j for the evaluation nodes from .. to - 1. May run in place on
// the last column, where each entry is read before it is written.
OCFEM_CLONES
void column(const double* x, double xj, double cj, const double* c, const double* diagA,
            double* outA, double* outB, int from, int to) {
  for (int i = from; i < to; ++i) {
    const double d = x[i] - xj;
    const double ci = c[i];
    const double aii = diagA[i];
    const double a = ci / (d * cj);
    outA[i] = a;
    outB[i] = (2.0 * a) * (aii - 1.0 / d);
  }
}

}  // namespace

void collocation_matrices(const int* N, const double* roots, double* matrixA, double* matrixB) {
  const int count = *N;
  if (count <= 0) return;
  const size_t n = static_cast<size_t>(count);
  const int last = count - 1;
  // The last columns serve as scratch until they are computed themselves, at the very end:
  // lastA holds the exponents, then the diagonal of A; lastB holds P'(x_i).
  double* lastA = matrixA + n * static_cast<size_t>(last);
  double* lastB = matrixB + n * static_cast<size_t>(last);
  double lastDiagA = 0.0;
  double lastDiagB = 0.0;

  for (int i0 = 0; i0 < count; i0 += kBlock) {
    const int len = count - i0 < kBlock ? count - i0 : kBlock;
    double m1[kBlock];
    double m2[kBlock];
    double m3[kBlock];
    int ex[kBlock];
    node_derivatives(count, roots, i0, len, m1, m2, m3, ex);
    for (int t = 0; t < len; ++t) {
      const int i = i0 + t;
      const double aii = m2[t] / (2.0 * m1[t]);
      const double bii = m3[t] / (3.0 * m1[t]);
      if (i < last) {
        matrixA[static_cast<size_t>(i) * (n + 1)] = aii;
        matrixB[static_cast<size_t>(i) * (n + 1)] = bii;
      } else {
        lastDiagA = aii;
        lastDiagB = bii;
      }
      lastB[i] = m1[t];
      lastA[i] = ex[t];
    }
  }

  // One common power of two for all P'(x_i): none at all where they are all in range, so that
  // the quotients are formed from exactly the unscaled values.
  int tmin = INT_MAX;
  int tmax = INT_MIN;
  for (int i = 0; i < count; ++i) {
    const double m = lastB[i];
    if (m == 0.0 || !std::isfinite(m)) continue;
    const int t = static_cast<int>(lastA[i]) + std::ilogb(m);
    tmin = t < tmin ? t : tmin;
    tmax = t > tmax ? t : tmax;
  }
  const int common = (tmin < -1022 || tmax > 1023) ? tmin + (tmax - tmin) / 2 : 0;
  for (int i = 0; i < count; ++i) {
    lastB[i] = std::ldexp(lastB[i], static_cast<int>(lastA[i]) - common);
    lastA[i] = i < last ? matrixA[static_cast<size_t>(i) * (n + 1)] : lastDiagA;
  }

  for (int j = 0; j < count; ++j) {
    double* colA = matrixA + n * static_cast<size_t>(j);
    double* colB = matrixB + n * static_cast<size_t>(j);
    const double xj = roots[j];
    const double cj = lastB[j];
    column(roots, xj, cj, lastB, lastA, colA, colB, 0, j);
    column(roots, xj, cj, lastB, lastA, colA, colB, j + 1, count);
  }
  lastB[last] = lastDiagB;
}

}  // namespace ocfem
