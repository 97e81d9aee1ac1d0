// An independent judge of a node set: Sturm counts of the classical three-term recurrence of
// the monic Jacobi polynomials on [0, 1] in long double, and where long double cannot tell in
// __float128 (x86 with libquadmath), in a narrow window on either side of each zero.
#ifndef OCFEM_TESTS_STURM_JUDGE_HPP
#define OCFEM_TESTS_STURM_JUDGE_HPP

#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#define OCFEM_JUDGE_QUAD 1
#include <quadmath.h>
#endif

namespace judge {

// The zeros of the monic P_n orthogonal on [0, 1] under x^beta (1 - x)^alfa below x: n minus the
// sign changes of P_0(x), ..., P_n(x), with the recurrence
//   P_k = (x - g_k) P_{k-1} - h_k P_{k-2}, s = 2k + a + b,
//   g_k = (2k(k - 1) + (a + b)(2k - 1 + b)) / ((s - 2) s),  g_1 = (b + 1) / (a + b + 2),
//   h_k = (k - 1)(k - 1 + a)(k - 1 + b)(k - 1 + a + b) / ((s - 3)(s - 2)^2 (s - 1)),
//   h_2 = (1 + a)(1 + b) / ((a + b + 2)^2 (a + b + 3)),
// formed from a1 = 1 + alfa and b1 = 1 + beta (exact next to -1), so that nothing cancels.
template <class T>
inline int zeros_below(int n, T a1, T b1, T x) {
  const T u = a1 + b1;  // a + b + 2
  T p0 = 1, p1 = x - b1 / u;
  int changes = p1 < 0 ? 1 : 0;
  for (int k = 2; k <= n; ++k) {
    const T kd = k;
    const T s2 = 2 * kd - 4 + u;  // s - 2
    const T s = s2 + 2;
    const T g = (2 * kd * (kd - 1) + (u - 2) * (2 * kd - 2 + b1)) / (s2 * s);
    const T h = k == 2 ? a1 * b1 / (u * u * (u + 1))
                       : (kd - 1) * (kd - 2 + a1) * (kd - 2 + b1) * (kd - 3 + u) /
                             ((s2 - 1) * s2 * s2 * (s2 + 1));
    T p = (x - g) * p1 - h * p0;
    if ((p < 0) != (p1 < 0)) ++changes;
    p0 = p1;
    p1 = p;
    const T big = (p0 < 0 ? -p0 : p0) + (p1 < 0 ? -p1 : p1);
    if (big > T(1e200) || (big < T(1e-200) && big > 0)) {
      const T scale = big > 1 ? T(1e-200) : T(1e200);
      p0 *= scale;
      p1 *= scale;
    }
  }
  return n - changes;
}

// True when each z_i has the i-th zero (from 0) within a window of reach s_i (but at least four
// units in its last place, and at most a quarter of the gap to a neighbour) on either side, s_i
// the smaller of the gaps to its neighbours and to the nearer end: the count is i just below and
// i + 1 just above. The windows are disjoint, so that each holds exactly one zero. "FULL" is held
// to 2^-20, the fixed order to its own contract, a hundredth of the true spacing (0.0102 of the
// spacing seen from z_i).
template <class T>
inline bool judged_right(int n, double alfa, double beta, const double* z, double reach) {
  const T a1 = T(1) + T(alfa), b1 = T(1) + T(beta);
  for (int i = 0; i < n; ++i) {
    const T zi = z[i];
    // The ends bound no window: the counts hold beyond them as well (0 and n).
    const T below = i > 0 ? zi - T(z[i - 1]) : T(1);
    const T above = i + 1 < n ? T(z[i + 1]) - zi : T(1);
    const T gap = below < above ? below : above;
    const T d = zi < T(0.5) ? zi : T(1) - zi;
    // A double next to 1 carries an absolute rounding: four units in the last place of z_i at
    // least, where that is below the quarter gap.
    T w = (d < gap ? d : gap) * T(reach);
    const T ulps = T(4.0 * (std::nextafter(z[i], 2.0) - z[i]));
    if (w < ulps) w = ulps;
    if (w > gap / 4) w = gap / 4;
    if (zeros_below<T>(n, a1, b1, zi - w) != i) return false;
    if (zeros_below<T>(n, a1, b1, zi + w) != i + 1) return false;
  }
  return true;
}

inline bool node_set_right(int n, double alfa, double beta, const double* z, double reach) {
  for (int i = 0; i < n; ++i) {
    // A zero within half a unit of 1 comes as 1.0 where no end point joins it.
    if (!(z[i] > 0.0 && z[i] <= 1.0) || (i > 0 && !(z[i - 1] < z[i]))) return false;
  }
  if (judged_right<long double>(n, alfa, beta, z, reach)) return true;
#ifdef OCFEM_JUDGE_QUAD
  return judged_right<__float128>(n, alfa, beta, z, reach);
#else
  return false;
#endif
}

}  // namespace judge

#endif
