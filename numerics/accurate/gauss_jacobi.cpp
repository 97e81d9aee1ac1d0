// The zeros of the Jacobi polynomials on [0, 1] to full double precision, and the Gauss-Legendre
// rule built on them.
//
// Outline (after Hale & Townsend, "Fast and accurate computation of Gauss-Legendre and
// Gauss-Jacobi quadrature nodes and weights", SIAM J. Sci. Comput. 35 (2013) A652-A674, with the
// recurrence in place of their asymptotic expansions of the polynomial):
//   1. start values from the asymptotic formulas for the zeros (Gatteschi & Pittaluga in the
//      interior, Gatteschi's Bessel-zero formula near the ends), or, for weights outside their
//      reach, from a bracket of each zero's own (a tree of Sturm counts) and Laguerre's method
//      kept inside it;
//   2. Newton on the three-term recurrence, eight zeros side by side, each zero seen from its
//      nearer end of [0, 1] (u = x or u = 1 - x) and the recurrence taken in Reinsch's
//      difference form about that end, so that a zero near an end keeps its relative accuracy;
//   3. a proof of the node set: every midpoint between neighbours has the right Sturm count,
//      no zero lies between the outermost zeros and their ends (counted in each end's frame),
//      and no two neighbours are closer than kSeparation units in the last place; a zero that
//      fails is found again in its own bracket and polished by Newton, and a zero no bracket can
//      isolate ends the work;
//   4. the smallest zeros, where n^2 x is of order 1, polished by a Newton step on Reinsch's
//      form in long double, so that they are accurate relative to themselves (the largest
//      zero is a double near 1 and needs only absolute accuracy).
// Small degrees with moderate weights (n <= 32, alfa, beta < 11) take a leaner form of the same
// steps, every zero in one pass of vector lanes, a step of fifth order from the local expansion
// that the differential equation gives, the proof's counts in the first pass (see "Small
// degrees" below); where it fails, the general path takes over.
//
// Notation. The monic polynomial of degree k orthogonal on [0, 1] under u^b (1 - u)^a obeys
//   P_0 = 1,  P_1 = u - g_1,  P_k = (u - g_k) P_{k-1} - h_k P_{k-2},  s = 2k + a + b,
//   g_1 = (b + 1) / (a + b + 2),
//   g_k = (1 - (a^2 - b^2) / ((s - 2) s)) / 2 = (2k(k - 1) + (a + b)(2k - 1 + b)) / ((s - 2) s),
//   h_2 = (1 + a)(1 + b) / ((2 + a + b)^2 (3 + a + b)),
//   h_k = (k - 1)(k + a - 1)(k + b - 1)(k + a + b - 1) / ((s - 3)(s - 2)^2 (s - 1)),
// and its value at the end u = 0 is p_k = P_k(0) = (-1)^k (b + 1)_k / (k + a + b + 1)_k.
// The weight x^beta (1 - x)^alfa of the library is (a, b) = (alfa, beta) seen from x = 0
// (u = x) and (a, b) = (beta, alfa) seen from x = 1 (u = 1 - x), where
// P^(alfa, beta)_n(x) = (-1)^n P^(beta, alfa)_n(1 - x).
#include "accurate/gauss_jacobi.hpp"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "core/cpu_variants.hpp"
#include "core/error_free.hpp"
#include "core/parallel.hpp"
#include "core/scaled.hpp"

namespace ocfem {
namespace {

constexpr int kLanes = 8;
constexpr int kChunk = 256;  // coefficients made on the spot per block when there is no table
constexpr double kPi = 3.141592653589793238462643383279502884;

// Reinsch's form is used while alfa, beta <= kModerate: its coefficients then change a
// magnitude by at most 2^30 per step from degree 3 on (see relative_steps).
constexpr double kModerate = 1024.0;
// The asymptotic start values are tried while alfa, beta <= kAsymptotic: up to about 100 they
// leave only a few zeros to the bisection, at 1000 most.
constexpr double kAsymptotic = 200.0;
// Newton ends when the step is below kNewtonTolerance relative to u: the error left behind is
// then of order the square of that step times n / sqrt(u), far below a rounding.
constexpr double kNewtonTolerance = 0x1p-36;
constexpr int kMaxNewton = 24;
// The plain recurrence is checked for rescaling only every scaled::kCheckEvery steps while
// every h_k >= 2^-58 (one step then shrinks the pair (P_{k-1}, P_k) by at most h_k / 2 and grows
// it by at most 2); below that every s-th step, s the largest with (h / 2)^s >= 2^-480 for the
// least h (so that from kLow nothing leaves the normal doubles before the next check), at least
// every step, and below 2^-480 no double node set is attempted (alfa or beta near 1e72 and
// beyond).
constexpr double kSparseChecksFloor = 0x1p-58;
constexpr double kCoefficientFloor = 0x1p-480;
// About what one degree of the recurrence costs per point in a Sturm count or a Newton step on
// one thread, for the choice of threads.
constexpr double kDegreeNanoseconds = 1.0;
// Room on the stack for the coefficient tables of degrees up to about 64.
constexpr std::size_t kLocalTables = 6 * 65;

// ---------------------------------------------------------------------------------------------
// Coefficients

// g_k and h_k of the monic recurrence (see the notation above), k >= 2, in two ways.
//
// Quotient by quotient (kOneDivision = false): every factor lies in (0, 1] or is a sum of
// positive terms, so nothing overflows for alfa, beta up to 1e300 and nothing cancels except in
// 1 - (a - b)(a + b) / ((s - 2) s), which is used only for a + b < 0 where that product stays
// below 1 in magnitude (|a - b| < s and |a + b| < s - 2).
//
// From the closed forms of the notation, one division each (kOneDivision = true):
//   g_k = (2k(k - 1) + (a + b)(2k - 1 + b)) / ((s - 2) s)       for a + b >= 0,
//   g_k = (1 - (a - b)(a + b) / ((s - 2) s)) / 2                  for a + b < 0,
//   h_k = ((k - 1)(k - 1 + a))((k - 1 + b)(k - 1 + a + b)) / (((s - 3)(s - 2))((s - 2)(s - 1))),
// h_2 = (1 + a)(1 + b) / ((s - 2)^2 (s - 1)). For alfa, beta <= kModerate every factor is a
// positive number below 2^32 (but 1 - (a - b)(a + b) / ((s - 2) s), as above), so nothing
// overflows or underflows, and the coefficients agree with the first way to a few roundings:
// all that Sturm counts ask of them, at a quarter of the divisions.
// m + a + b for an integer m >= 1 of the coefficients, from ab = a + b, but for m = 2 as
// (1 + a) + (1 + b): next to a = b = -1 the rounding of a + b is of the order of a + b + 2
// itself, while 1 + a and 1 + b are exact there.
OCFEM_ALWAYS_INLINE double degree_sum(double m, double a, double b, double ab) {
  return m == 2.0 ? (1.0 + a) + (1.0 + b) : m + ab;
}

// h_k with one division (the second way below): for k >= 3 from kd = k and ab = a + b, and h_2
// with 1 + a + b cancelled from numerator and denominator.
OCFEM_ALWAYS_INLINE double one_division_h(double kd, double a, double b, double ab) {
  const double km = kd - 1.0;
  const double s1 = (2.0 * kd - 1.0) + ab;
  const double s2 = degree_sum(2.0 * kd - 2.0, a, b, ab);
  const double s3 = (2.0 * kd - 3.0) + ab;
  return ((km * (km + a)) * ((km + b) * degree_sum(km, a, b, ab))) / ((s3 * s2) * (s2 * s1));
}

OCFEM_ALWAYS_INLINE double one_division_h2(double a, double b, double ab) {
  const double two = degree_sum(2.0, a, b, ab);
  return ((1.0 + a) * (1.0 + b)) / ((two * two) * (3.0 + ab));
}

template <bool kOneDivision>
inline void monic_coefficients(int k, double a, double b, double& g, double& h) {
  // Every sum is formed from a + b or from a, b and an integer in one rounding, and a + b + 2
  // as (1 + a) + (1 + b) (degree_sum): next to a = b = -1 it is then accurate (a sum taken as
  // (2 + a) + b, or as 2 + (a + b), could be off by all of it).
  const double kd = k;
  const double ab = a + b;
  const double s = 2.0 * kd + ab;
  const double s1 = (2.0 * kd - 1.0) + ab;
  const double s2 = degree_sum(2.0 * kd - 2.0, a, b, ab);
  const double s3 = (2.0 * kd - 3.0) + ab;
  if constexpr (kOneDivision) {
    if (ab < 0.0) {
      g = 0.5 * (1.0 - ((a - b) * ab) / (s2 * s));
    } else {
      g = (2.0 * kd * (kd - 1.0) + ab * ((2.0 * kd - 1.0) + b)) / (s2 * s);
    }
    h = k == 2 ? one_division_h2(a, b, ab) : one_division_h(kd, a, b, ab);
  } else {
    if (ab < 0.0) {
      g = 0.5 * (1.0 - ((a - b) / s) * (ab / s2));
    } else {
      g = ((2.0 * kd * (kd - 1.0)) / s2) / s + (ab / s) * (((2.0 * kd - 1.0) + b) / s2);
    }
    if (k == 2) {
      // 1 + a + b cancelled from numerator and denominator, which keeps alfa + beta = -1.
      h = ((1.0 + a) / s2) * ((1.0 + b) / s2) / s1;
    } else {
      h = ((kd - 1.0) / s3) * (((kd - 1.0) + a) / s2) * (((kd - 1.0) + b) / s2) *
          (degree_sum(kd - 1.0, a, b, ab) / s1);
    }
  }
}

inline void plain_coefficients(int k, double a, double b, double& g, double& h) {
  monic_coefficients<false>(k, a, b, g, h);
}

// Reinsch's difference form about u = 0 (C. H. Reinsch's modification of the three-term
// recurrence near an end point, as for Clenshaw's sum near theta = 0; see Oliver, "The numerical
// solution of linear recurrence relations", Numer. Math. 11 (1968), and Gentleman, Comput. J. 12
// (1969)): with R_k = P_k(u) / p_k and D_k = R_k - R_{k-1},
//   D_k = u q_k R_{k-1} - c_k D_{k-1},  R_k = R_{k-1} + D_k,  R_0 = 1, D_0 = 0,
//   q_k = p_{k-1} / p_k = -s (s - 1) / ((k + b)(k + a + b)),  q_1 = -(a + b + 2) / (b + 1),
//   c_k = -h_k p_{k-2} / p_k = -(k - 1)(k + a - 1) s / ((s - 2)(k + b)(k + a + b)).
// Every D_k is a sum of terms of order u with coefficients exact to a few roundings, so R_n and
// R_n' keep their accuracy relative to u near the end, where u - g_k of the plain form would
// carry an absolute rounding of g_k ~ 1/2.
inline double relative_q(int k, double a, double b) {
  const double ab = a + b;
  if (k == 1) return -degree_sum(2.0, a, b, ab) / (b + 1.0);
  const double kd = k;
  return -((2.0 * kd + ab) / (kd + b)) * (((2.0 * kd - 1.0) + ab) / degree_sum(kd, a, b, ab));
}

inline double relative_c(int k, double a, double b) {
  const double kd = k;
  const double ab = a + b;
  return -((kd - 1.0) / (kd + b)) * (((kd - 1.0) + a) / degree_sum(kd, a, b, ab)) *
         ((2.0 * kd + ab) / degree_sum(2.0 * kd - 2.0, a, b, ab));
}

enum class Form { kPlain, kRelative };

// One recurrence: the polynomial of degree n seen from one end, in the plain or the difference
// form, with its coefficients of degrees 0 .. n in a table when one could be had.
struct Recurrence {
  Form form;
  double a, b;
  int n;
  int stride;      // steps between rescaling checks (plain form)
  double* first;   // g_k or q_k at index k, or null
  double* second;  // h_k or c_k at index k, or null
  // Plain form only: g_k and h_k by monic_coefficients<true>, for Sturm counts and bisection.
  bool one_division = false;

  void make(int k, double& f, double& s) const {
    if (form == Form::kPlain) {
      if (one_division) {
        monic_coefficients<true>(k, a, b, f, s);
      } else {
        plain_coefficients(k, a, b, f, s);
      }
    } else {
      f = relative_q(k, a, b);
      s = relative_c(k, a, b);
    }
  }
};

// Fills the table (if any) and checks every coefficient: false when one is not finite, or, in
// the plain form, when some h_k falls below kCoefficientFloor.
bool prepare(Recurrence& r) {
  double smallest_h = 1.0;
  bool finite = true;
  for (int k = 2; k <= r.n; ++k) {
    double f, s;
    r.make(k, f, s);
    if (r.first) {
      r.first[k] = f;
      r.second[k] = s;
    }
    finite = finite && std::isfinite(f) && std::isfinite(s);
    smallest_h = std::fmin(smallest_h, std::fabs(s));
  }
  if (!finite) return false;
  if (r.form == Form::kPlain) {
    if (std::isless(smallest_h, kCoefficientFloor)) return false;
    if (std::isless(smallest_h, kSparseChecksFloor)) {
      // h >= 2^(e - 1) with e = exponent_of(h) <= -59: (h / 2)^s >= 2^(s (e - 2)).
      const int per_step = 2 - scaled::exponent_of(smallest_h);
      r.stride = 480 / per_step < 1 ? 1 : 480 / per_step;
    } else {
      r.stride = scaled::kCheckEvery;
    }
  } else {
    r.stride = scaled::kCheckEvery;
  }
  return true;
}

// The plain form's table for Sturm counts and bisection: from the one-division coefficients while
// alfa, beta <= kModerate and a table is at hand, else the quotient-by-quotient ones.
bool prepare_counts(Recurrence& r) {
  r.one_division = r.form == Form::kPlain && r.first && r.a <= kModerate && r.b <= kModerate;
  return prepare(r);
}

// ---------------------------------------------------------------------------------------------
// Lane kernels: kLanes evaluations side by side, one coefficient per step shared by all lanes.

// Rescales the lanes whose largest magnitude among the given mantissas has left
// [kLow, kHigh]; the exponent of each lane absorbs the shift. The sum of the four magnitudes
// stands for the largest: it lies within a factor 4 of it, which costs 2 of the 22 bits of margin
// that scaled.hpp leaves above the subnormals, and it takes no comparison per value.
inline void rescale_lanes(double* v0, double* v1, double* v2, double* v3, int* e) {
  double big[kLanes];
  bool any = false;
  // The values are finite (the bounds of each kernel keep them so), so these ordered
  // comparisons, which the vectoriser may make signalling, meet no NaN.
  for (int l = 0; l < kLanes; ++l) {
    big[l] = (std::fabs(v0[l]) + std::fabs(v1[l])) + (std::fabs(v2[l]) + std::fabs(v3[l]));
    any |= (big[l] > scaled::kHigh) | (big[l] < scaled::kLow);
  }
  if (!any) return;
  for (int l = 0; l < kLanes; ++l) {
    if (!scaled::needs_rescale(big[l])) continue;
    const int shift = scaled::normalising_shift(big[l]);
    v0[l] = scaled::times_two_to(v0[l], shift);
    v1[l] = scaled::times_two_to(v1[l], shift);
    v2[l] = scaled::times_two_to(v2[l], shift);
    v3[l] = scaled::times_two_to(v3[l], shift);
    e[l] -= shift;
  }
}

struct RelativeLanes {
  double u[kLanes];
  double R[kLanes], D[kLanes], Rp[kLanes], Dp[kLanes];
  int e[kLanes];
};

// One degree of Reinsch's form in u with its derivative in u (see relative_steps):
//   D_k = u q_k R_{k-1} - c_k D_{k-1},  R_k = R_{k-1} + D_k, and the same differentiated.
OCFEM_ALWAYS_INLINE void reinsch_step(double u, double q, double c, double& R, double& D,
                                      double& Rp, double& Dp) {
  const double uq = u * q;
  const double d = uq * R - c * D;
  const double dp = q * R + uq * Rp - c * Dp;
  R += d;
  D = d;
  Rp += dp;
  Dp = dp;
}

// `count` steps of the difference form with coefficients q[j], c[j], and their derivatives in u:
//   D_k' = q_k (R_{k-1} + u R_{k-1}') - c_k D_{k-1}',  R_k' = R_{k-1}' + D_k'.
// From degree 3 on, with alfa, beta <= kModerate, |u q_k| <= 2^12 and 2^-18 <= |c_k| <= 2^10, so
// one step changes the pair (R, D) by at most 2^30 either way and a rescaling check every
// scaled::kCheckEvery steps keeps it normal; the derivative pair, driven by the same matrix and
// by q_k R_{k-1}, rides on the same exponent. Degrees 1 and 2 are checked one by one
// (first_alone: the first step of this call is degree 2).
OCFEM_CLONES
void relative_steps(int count, const double* q, const double* c, bool first_alone,
                    RelativeLanes& s) {
  // The state in locals, so that it stays in registers across the steps.
  double u[kLanes], R[kLanes], D[kLanes], Rp[kLanes], Dp[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    u[l] = s.u[l];
    R[l] = s.R[l];
    D[l] = s.D[l];
    Rp[l] = s.Rp[l];
    Dp[l] = s.Dp[l];
  }
  int j = 0;
  while (j < count) {
    const int block_end = j == 0 && first_alone             ? 1
                          : count - j < scaled::kCheckEvery ? count
                                                            : j + scaled::kCheckEvery;
    for (; j < block_end; ++j) {
      const double qj = q[j];
      const double cj = c[j];
      OCFEM_LANE_LOOP
      for (int l = 0; l < kLanes; ++l)
        reinsch_step(u[l], qj, cj, R[l], D[l], Rp[l], Dp[l]);
    }
    rescale_lanes(R, D, Rp, Dp, s.e);
  }
  for (int l = 0; l < kLanes; ++l) {
    s.R[l] = R[l];
    s.D[l] = D[l];
    s.Rp[l] = Rp[l];
    s.Dp[l] = Dp[l];
  }
}

struct PlainLanes {
  double x[kLanes];
  double P0[kLanes], P1[kLanes], D0[kLanes], D1[kLanes];
  int e[kLanes];
  // Twice the sign changes of P_0 .. P_k, counted without branches from sign = copysign(1, P_k):
  // a change adds 1 - sign_k sign_{k-1} = 2 (a zero P_k sits between P_{k-1} and P_{k+1} of
  // opposite signs, so it counts once whichever sign it is given).
  double changes2[kLanes];
  double sign[kLanes];
};

// `count` steps of P_k = (x - g_k) P_{k-1} - h_k P_{k-2} and of its derivative
// D_k = (x - g_k) D_{k-1} + P_{k-1} - h_k D_{k-2}, counting the sign changes of P_0, ..., P_k.
// See kSparseChecksFloor for the rescaling stride.
OCFEM_CLONES
void plain_steps(int count, const double* g, const double* h, int stride, PlainLanes& s) {
  double x[kLanes], P0[kLanes], P1[kLanes], D0[kLanes], D1[kLanes], changes2[kLanes], sign[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    x[l] = s.x[l];
    P0[l] = s.P0[l];
    P1[l] = s.P1[l];
    D0[l] = s.D0[l];
    D1[l] = s.D1[l];
    changes2[l] = s.changes2[l];
    sign[l] = s.sign[l];
  }
  int j = 0;
  while (j < count) {
    const int block_end = count - j < stride ? count : j + stride;
    for (; j < block_end; ++j) {
      const double gj = g[j];
      const double hj = h[j];
      OCFEM_LANE_LOOP
      for (int l = 0; l < kLanes; ++l) {
        const double xg = x[l] - gj;
        const double p = xg * P1[l] - hj * P0[l];
        const double d = xg * D1[l] + P1[l] - hj * D0[l];
        const double sp = std::copysign(1.0, p);
        changes2[l] += 1.0 - sp * sign[l];
        sign[l] = sp;
        P0[l] = P1[l];
        P1[l] = p;
        D0[l] = D1[l];
        D1[l] = d;
      }
    }
    rescale_lanes(P0, P1, D0, D1, s.e);
  }
  for (int l = 0; l < kLanes; ++l) {
    s.P0[l] = P0[l];
    s.P1[l] = P1[l];
    s.D0[l] = D0[l];
    s.D1[l] = D1[l];
    s.changes2[l] = changes2[l];
    s.sign[l] = sign[l];
  }
}

// One degree of the plain recurrence at x, P = (x - g) P1 - h P0, with the count of sign changes:
// changes2 grows by 2 at each change of sign (a zero P counts with the sign of +0 or -0 it has).
OCFEM_ALWAYS_INLINE void sturm_step(double x, double g, double h, double& P0, double& P1,
                                    double& sign, double& changes2) {
  const double p = (x - g) * P1 - h * P0;
  const double sp = std::copysign(1.0, p);
  changes2 += 1.0 - sp * sign;
  sign = sp;
  P0 = P1;
  P1 = p;
}

// The plain recurrence for P alone (sturm_step), for Sturm counts: only the signs are kept, so
// the pair is rescaled without an exponent.
OCFEM_CLONES
void count_steps(int count, const double* g, const double* h, int stride, PlainLanes& s) {
  double x[kLanes], P0[kLanes], P1[kLanes], changes2[kLanes], sign[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    x[l] = s.x[l];
    P0[l] = s.P0[l];
    P1[l] = s.P1[l];
    changes2[l] = s.changes2[l];
    sign[l] = s.sign[l];
  }
  int j = 0;
  while (j < count) {
    const int block_end = count - j < stride ? count : j + stride;
    for (; j < block_end; ++j) {
      const double gj = g[j];
      const double hj = h[j];
      OCFEM_LANE_LOOP
      for (int l = 0; l < kLanes; ++l)
        sturm_step(x[l], gj, hj, P0[l], P1[l], sign[l], changes2[l]);
    }
    double big[kLanes];
    bool any = false;
    for (int l = 0; l < kLanes; ++l) {
      big[l] = std::fabs(P0[l]) + std::fabs(P1[l]);
      any |= (big[l] > scaled::kHigh) | (big[l] < scaled::kLow);
    }
    if (!any) continue;
    for (int l = 0; l < kLanes; ++l) {
      if (!scaled::needs_rescale(big[l])) continue;
      const int shift = scaled::normalising_shift(big[l]);
      P0[l] = scaled::times_two_to(P0[l], shift);
      P1[l] = scaled::times_two_to(P1[l], shift);
    }
  }
  for (int l = 0; l < kLanes; ++l) {
    s.P0[l] = P0[l];
    s.P1[l] = P1[l];
    s.changes2[l] = changes2[l];
    s.sign[l] = sign[l];
  }
}

// Runs the degrees 2 .. n of a recurrence through a kernel, from the table or from coefficients
// made on the spot, block by block.
template <class Step>
void run_degrees(const Recurrence& r, int first_degree, Step step) {
  if (r.first) {
    if (r.n >= first_degree)
      step(r.n - first_degree + 1, r.first + first_degree, r.second + first_degree);
    return;
  }
  double f[kChunk];
  double s[kChunk];
  for (int k0 = first_degree; k0 <= r.n; k0 += kChunk) {
    const int count = r.n - k0 + 1 < kChunk ? r.n - k0 + 1 : kChunk;
    for (int j = 0; j < count; ++j)
      r.make(k0 + j, f[j], s[j]);
    step(count, f, s);
  }
}

// R_n(u) and R_n'(u) of the difference form in all lanes.
void evaluate_relative(const Recurrence& r, RelativeLanes& s) {
  const double q1 = relative_q(1, r.a, r.b);
  for (int l = 0; l < kLanes; ++l) {
    const double uq = s.u[l] * q1;
    s.R[l] = 1.0 + uq;
    s.D[l] = uq;
    s.Rp[l] = q1;
    s.Dp[l] = q1;
    s.e[l] = 0;
  }
  rescale_lanes(s.R, s.D, s.Rp, s.Dp, s.e);
  // Degree 2 is checked alone, so that its possibly large coefficients are seen at once.
  bool first = true;
  run_degrees(r, 2, [&s, &first](int count, const double* q, const double* c) {
    relative_steps(count, q, c, first, s);
    first = false;
  });
}

// The sign changes of P_0(x), ..., P_n(x) in all lanes: n minus the number of zeros below x.
void count_changes(const Recurrence& r, PlainLanes& s) {
  const double g1 = (1.0 + r.b) / ((1.0 + r.a) + (1.0 + r.b));
  for (int l = 0; l < kLanes; ++l) {
    s.P0[l] = 1.0;
    s.P1[l] = s.x[l] - g1;
    s.sign[l] = std::copysign(1.0, s.P1[l]);
    s.changes2[l] = 1.0 - s.sign[l];
  }
  run_degrees(r, 2, [&r, &s](int count, const double* g, const double* h) {
    count_steps(count, g, h, r.stride, s);
  });
}

// The zeros of the frame's P_n below u (0 <= u < 1), one point, by Sturm counts in the frame's
// own form. In the plain form that is n minus the sign changes of P_0(u), ..., P_n(u). In
// Reinsch's form R_k = P_k / p_k with p_k = P_k(0) of sign (-1)^k, so that P_{k-1} P_k < 0
// exactly where R_{k-1} R_k > 0: the zeros below u are the sign changes of R_0(u), ..., R_n(u),
// which that form gives accurately relative to u next to its end (where the plain form carries
// an absolute rounding of g_k ~ 1/2). Every step is checked for rescaling; only the signs are
// kept.
int frame_zeros_below(const Recurrence& r, double u) {
  const bool plain = r.form == Form::kPlain;
  const double first =
      plain ? -(1.0 + r.b) / ((1.0 + r.a) + (1.0 + r.b)) : u * relative_q(1, r.a, r.b);
  double v0 = 1.0;  // P_{k-1} or R_{k-1}
  double v1 = plain ? u + first : 1.0 + first;
  double d = first;  // D_1 (Reinsch's form only)
  int changes = std::signbit(v1) ? 1 : 0;
  for (int k = 2; k <= r.n; ++k) {
    double f, s;
    if (r.first) {
      f = r.first[k];
      s = r.second[k];
    } else {
      r.make(k, f, s);
    }
    double next;
    if (plain) {
      next = (u - f) * v1 - s * v0;
    } else {
      d = u * f * v1 - s * d;
      next = v1 + d;
    }
    changes += std::signbit(next) != std::signbit(v1) ? 1 : 0;
    v0 = v1;
    v1 = next;
    const double big = std::fabs(v0) + std::fabs(v1) + (plain ? 0.0 : std::fabs(d));
    if (scaled::needs_rescale(big)) {
      const int shift = scaled::normalising_shift(big);
      v0 = scaled::times_two_to(v0, shift);
      v1 = scaled::times_two_to(v1, shift);
      if (!plain) d = scaled::times_two_to(d, shift);
    }
  }
  return plain ? r.n - changes : changes;
}

// P_n(x), P_n'(x) and the sign changes in all lanes.
void evaluate_plain(const Recurrence& r, PlainLanes& s) {
  const double g1 = (1.0 + r.b) / ((1.0 + r.a) + (1.0 + r.b));
  for (int l = 0; l < kLanes; ++l) {
    s.P0[l] = 1.0;
    s.P1[l] = s.x[l] - g1;
    s.D0[l] = 0.0;
    s.D1[l] = 1.0;
    s.e[l] = 0;
    s.sign[l] = std::copysign(1.0, s.P1[l]);
    s.changes2[l] = 1.0 - s.sign[l];
  }
  run_degrees(r, 2, [&r, &s](int count, const double* g, const double* h) {
    plain_steps(count, g, h, r.stride, s);
  });
}

// ---------------------------------------------------------------------------------------------
// Start values

// j_{nu,k}, the k-th positive zero of the Bessel function J_nu, nu > -1, as a start value.
// k >= 2: McMahon's expansion (DLMF 10.21.19) with b = (k + nu/2 - 1/4) pi, mu = 4 nu^2:
//   j ~ b - (mu - 1) / (8b) - 4 (mu - 1)(7 mu - 31) / (3 (8b)^3).
// k = 1: the geometric mean of the bounds sigma_2 / sigma_3 > j^2 > sigma_2^(-1/2) from
// Rayleigh's sums sigma_m = sum_k j_{nu,k}^(-2m) (sigma_2 = 1 / (16 (nu+1)^2 (nu+2)),
// sigma_3 = 1 / (32 (nu+1)^3 (nu+2)(nu+3)); Watson, Theory of Bessel Functions, 15.51):
//   j^2 ~ (2 (nu+1)(nu+3) * 4 (nu+1) sqrt(nu+2))^(1/2), within 1 % for -1 < nu <= 12.
// nu > 12 and k <= 3: the expansion in nu (DLMF 10.21.43) with the zeros a_k of Airy's Ai,
//   j ~ nu + |a_k| (nu/2)^(1/3) + (3/20) a_k^2 (nu/2)^(-1/3).
double bessel_zero(double nu, int k) {
  if (nu > 12.0 && k <= 3) {
    constexpr double kAiryZeros[3] = {2.338107410459767, 4.087949444130971, 5.520559828095551};
    const double a = kAiryZeros[k - 1];
    const double c = std::cbrt(0.5 * nu);
    return nu + a * c + 0.15 * a * a / c;
  }
  if (k == 1) {
    const double n1 = nu + 1.0;
    const double upper = 2.0 * n1 * (nu + 3.0);
    const double lower = 4.0 * n1 * std::sqrt(nu + 2.0);
    return std::sqrt(std::sqrt(upper * lower));
  }
  const double b = (k + 0.5 * nu - 0.25) * kPi;
  const double mu = 4.0 * nu * nu;
  const double b8 = 8.0 * b;
  return b - (mu - 1.0) / b8 - 4.0 * (mu - 1.0) * (7.0 * mu - 31.0) / (3.0 * b8 * b8 * b8);
}

// The k-th zero from t = 1 of the classical P_n^(ac, bc)(t), as an angle theta (t = cos theta),
// by the formulas that Hale & Townsend (2013) use for their start values, rho = n + (ac + bc + 1) /
// 2: near the end (Gatteschi's Bessel-zero approximation), phi = j_{ac,k} / rho,
//   theta = phi + ((ac^2 - 1/4)(1 - phi cot phi) / (2 phi) - (ac^2 - bc^2) tan(phi/2) / 4) / rho^2;
// in the interior (Gatteschi & Pittaluga), phi = (k + ac/2 - 1/4) pi / rho,
//   theta = phi + ((1/4 - ac^2) cot(phi/2) - (1/4 - bc^2) tan(phi/2)) / (4 rho^2).
double zero_angle(int n, double ac, double bc, int k) {
  const double rho = n + 0.5 * (ac + bc + 1.0);
  const double rho2 = rho * rho;
  double theta;
  if (k <= 3 && 4 * k <= n) {
    const double phi = bessel_zero(ac, k) / rho;
    const double a2 = ac * ac;
    theta = phi + ((a2 - 0.25) * (1.0 - phi / std::tan(phi)) / (2.0 * phi) -
                   0.25 * (a2 - bc * bc) * std::tan(0.5 * phi)) /
                      rho2;
  } else {
    const double phi = (k + 0.5 * ac - 0.25) * kPi / rho;
    const double t = std::tan(0.5 * phi);
    theta = phi + ((0.25 - ac * ac) / t - (0.25 - bc * bc) * t) / (4.0 * rho2);
  }
  return theta;
}

// Start values x_i in ascending order: the zeros below x = 1/2 counted from x = 0 (classical
// exponents (beta, alfa), x = sin^2(theta / 2)), the others from x = 1 (classical exponents
// (alfa, beta), 1 - x = sin^2(theta / 2)), for x_0 .. x_{limit - 1}. Returns how many were
// taken from x = 0.
int asymptotic_start(int n, double alfa, double beta, int limit, double* x) {
  int lower = 0;
  for (int k = 1; k <= limit; ++k) {
    const double theta = zero_angle(n, beta, alfa, k);
    const double half = std::sin(0.5 * theta);
    const double v = half * half;
    if (!std::isless(v, 0.5)) break;
    x[lower++] = v;
  }
  for (int i = lower; i < limit; ++i) {
    const double theta = zero_angle(n, alfa, beta, n - i);
    const double half = std::sin(0.5 * theta);
    x[i] = 1.0 - half * half;
  }
  return lower;
}

// ---------------------------------------------------------------------------------------------
// Newton

struct Problem {
  int n;
  bool symmetric;
  Recurrence xframe;  // plain form, (alfa, beta), for Sturm counts and bisection
  Recurrence lower;   // Newton seen from x = 0
  Recurrence upper;   // Newton seen from x = 1 (unused when symmetric)
  double* zeros;
};

// A problem's outputs and size; its recurrences are the caller's to fill.
Problem problem_of(int n, bool symmetric, double* zeros) {
  Problem p;
  p.n = n;
  p.symmetric = symmetric;
  p.zeros = zeros;
  return p;
}

// True when Newton has reached the rounding noise of the evaluation: the step, already below
// 2^-20 relative to u, no longer shrinks by half (in the quadratic phase it would shrink by a
// factor 2^-20 or more). The plain form reaches this floor for zeros much closer to 0 than
// its coefficients g_k, where its absolute rounding is large relative to the zero.
inline bool at_noise_floor(double step, double last_step, double u) {
  return !std::isgreater(step, 0x1p-20 * u) && !std::isless(step, 0.5 * last_step);
}

// True when value / slope is finite and below 2^60 in magnitude (a larger Newton step leaves
// (0, 1) anyway); quiet, and free of overflow: the scaled side may underflow, never overflow.
inline bool usable_slope(double value, double slope) {
  return slope != 0.0 && std::isfinite(slope) &&
         std::isless(std::fabs(value) * 0x1p-60, std::fabs(slope));
}

// Newton for the zeros[i], i in [begin, end), that lie on the frame's side of 1/2 (all of them
// when symmetric), only those marked by a negative sign when only_marked, kLanes at a time. A zero
// that leaves (0, 1) or does not settle within kMaxNewton steps is stored as NaN.
void newton(const Problem& p, const Recurrence& r, bool from_upper, int begin, int end,
            bool only_marked) {
  int index[kLanes];
  int i = begin;
  while (i < end) {
    int used = 0;
    for (; i < end && used < kLanes; ++i) {
      const double v = p.zeros[i];
      if (std::isnan(v) || (only_marked && !std::signbit(v))) continue;
      const double x = std::fabs(v);
      const bool upper_side = !std::isless(x, 0.5);
      if (!p.symmetric && upper_side != from_upper) continue;
      index[used++] = i;
    }
    if (used == 0) break;
    RelativeLanes rl;
    PlainLanes pl;
    double u[kLanes];
    double last_step[kLanes];
    bool done[kLanes];
    for (int l = 0; l < kLanes; ++l) {
      const double x = std::fabs(p.zeros[index[l < used ? l : used - 1]]);
      u[l] = from_upper ? 1.0 - x : x;
      last_step[l] = 1.0;
      done[l] = l >= used;
    }
    for (int step = 0; step < kMaxNewton; ++step) {
      const double* value;
      const double* slope;
      if (r.form == Form::kRelative) {
        for (int l = 0; l < kLanes; ++l)
          rl.u[l] = u[l];
        evaluate_relative(r, rl);
        value = rl.R;
        slope = rl.Rp;
      } else {
        for (int l = 0; l < kLanes; ++l)
          pl.x[l] = u[l];
        evaluate_plain(r, pl);
        value = pl.P1;
        slope = pl.D1;
      }
      bool all_done = true;
      for (int l = 0; l < used; ++l) {
        if (done[l]) continue;
        const double d = slope[l];
        const double next = usable_slope(value[l], d) ? u[l] - value[l] / d : -1.0;
        if (!(std::isgreater(next, 0.0) && std::isless(next, 1.0))) {
          p.zeros[index[l]] = std::nan("");
          done[l] = true;
          continue;
        }
        const double step_size = std::fabs(next - u[l]);
        const bool settled = !std::isgreater(step_size, kNewtonTolerance * next) ||
                             at_noise_floor(step_size, last_step[l], next);
        last_step[l] = step_size;
        if (settled) {
          p.zeros[index[l]] = from_upper ? 1.0 - next : next;
          u[l] = next;
          done[l] = true;
        } else {
          u[l] = next;
          all_done = false;
        }
      }
      if (all_done) break;
      if (step == kMaxNewton - 1) {
        for (int l = 0; l < used; ++l) {
          if (!done[l]) p.zeros[index[l]] = std::nan("");
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The smallest zero on the series about 0

// Zeros below kSeriesReach are polished once more in long double (refine_smallest).
constexpr double kSeriesReach = 0.25;

// q_k and c_k of Reinsch's form in long double (as relative_q and relative_c, with a + b + 2 as
// (1 + a) + (1 + b)), for degrees 2 .. n, into q[k] and c[k] where there is a table, else one by
// one.
constexpr int kLongTable = 65;

struct LongCoefficients {
  int n;
  long double a, b, ab, two;
  bool tabled;
  long double q[kLongTable], c[kLongTable];

  LongCoefficients(int degree, double alfa, double beta)
      : n(degree),
        a(alfa),
        b(beta),
        ab(a + b),
        two((1 + a) + (1 + b)),
        tabled(degree < kLongTable) {
    for (int k = 2; tabled && k <= n; ++k)
      make(k, q[k], c[k]);
  }
  void make(int k, long double& qk, long double& ck) const {
    const long double kd = k;
    const long double s = 2 * kd + ab, s1 = (2 * kd - 1) + ab;
    const long double kab = k == 2 ? two : kd + ab;
    const long double s2 = k == 2 ? two : (2 * kd - 2) + ab;
    qk = -(s / (kd + b)) * (s1 / kab);
    ck = -((kd - 1) / (kd + b)) * (((kd - 1) + a) / kab) * (s / s2);
  }
};

// R_n(u) and R_n'(u) of Reinsch's form (relative_steps) in long double, the four values rescaled
// together by powers of two every scaled::kCheckEvery steps: R_n' = Rp * 2^e with
// R_n / R_n' = R / Rp. Where long double has 64 bits (x86) the roundings of the recurrence are
// 2^11 times smaller than those of the doubles' pass: a Newton step from it leaves a zero near 0
// within a unit or two in its last place. False where a value is not finite.
bool reinsch_long(const LongCoefficients& t, long double u, long double& R, long double& Rp,
                  int& e) {
  using T = long double;
  const T q1 = -t.two / (1 + t.b);
  T D = u * q1, Dp = q1;
  R = 1 + D;
  Rp = q1;
  e = 0;
  for (int k = 2; k <= t.n; ++k) {
    T q, c;
    if (t.tabled) {
      q = t.q[k];
      c = t.c[k];
    } else {
      t.make(k, q, c);
    }
    const T uq = u * q;
    const T d = uq * R - c * D;
    const T dp = q * R + uq * Rp - c * Dp;
    R += d;
    D = d;
    Rp += dp;
    Dp = dp;
    if (k % scaled::kCheckEvery == 0) {
      const T big = std::fabs(R) + std::fabs(D) + std::fabs(Rp) + std::fabs(Dp);
      if (!std::isfinite(big)) return false;
      if (std::isgreater(big, 0x1p+4000L) || (std::isless(big, 0x1p-4000L) && big != 0)) {
        int shift;
        std::frexp(big, &shift);
        R = std::ldexp(R, -shift);
        D = std::ldexp(D, -shift);
        Rp = std::ldexp(Rp, -shift);
        Dp = std::ldexp(Dp, -shift);
        e += shift;
      }
    }
  }
  return std::isfinite(R) && std::isfinite(Rp) && Rp != 0;
}

// One Newton step on Reinsch's form in long double (reinsch_long) for zeros[i], seen from
// x = 0, in the relative form only: from a zero within some units in
// its last place the step leaves it within about one. Keeps the zero, and gives false, unless
// the step is sound and the result stays inside (floor, ceiling), the bracket the caller knows
// for it, and below kSeriesReach, where the doubles' pass loses most relative to the zero.
bool refine_from_zero(const Problem& p, const LongCoefficients& t, int i, double floor,
                      double ceiling) {
  if (!(std::isgreater(p.zeros[i], floor) && std::isless(p.zeros[i], kSeriesReach))) return false;
  const long double u = p.zeros[i];
  long double R, Rp;
  int e;
  if (!reinsch_long(t, u, R, Rp, e) || !std::isless(std::fabs(R) * 0x1p-60L, std::fabs(Rp)))
    return false;
  const long double step = R / Rp;
  const double zero = static_cast<double>(u - step);
  if (!(std::isgreater(zero, floor) && std::isless(zero, ceiling))) return false;
  p.zeros[i] = zero;
  return true;
}

// The smallest zeros, up to kSeriesZeros of them, refined in long double while that serves, each
// inside the bracket bound(i) gives as a pair (floor, ceiling). Returns how many were refined.
constexpr int kSeriesZeros = 4;

template <class Bound>
int refine_smallest(const Problem& p, int limit, Bound bound) {
  if (p.lower.form != Form::kRelative || !std::isless(p.zeros[0], kSeriesReach)) return 0;
  const LongCoefficients t(p.n, p.lower.a, p.lower.b);
  int i = 0;
  for (; i < kSeriesZeros && i < limit; ++i) {
    double floor, ceiling;
    bound(i, floor, ceiling);
    if (!refine_from_zero(p, t, i, floor, ceiling)) break;
  }
  return i;
}

// ---------------------------------------------------------------------------------------------
// Sturm counts and bisection

// The checks of a node set run on the bits: a loop of floating-point comparisons may be
// vectorised into signalling ones, which a NaN (the mark of a failed search) would trap. For
// doubles in (0, 1) the order of the bit patterns is the order of the values, and a NaN, a
// negative value or a zero falls outside [bits(smallest subnormal), bits(1) - 1].
using scaled::bits_of;

inline bool inside_unit_interval(double v) {
  return bits_of(v) - 1u < 0x3FEFFFFFFFFFFFFFu;
}

// Searches side by side in kLanes lanes, each for the zero index[l] (the (index[l] + 1)-th from
// below) inside (lo[l], hi[l]), whose ends have below_lo[l] and below_hi[l] zeros below them,
// from the trial point s.x[l]: bisection on Sturm counts of the plain recurrence in x until the
// bracket holds that zero alone, then Newton kept inside the bracket (a step that would leave it
// is a bisection), settled at 2^-40 relative to the distance to the nearer end. Stores each
// result negated (still marked, for the polishing Newton), NaN where no bracket narrower than a
// few units in the last place could be formed. feed(b, l) puts the next search into lane l and
// says whether there was one: a lane that settles takes the next at once, so that the lanes
// stay busy. Each lane's search depends on its own start alone: the same results whatever the
// order in which they are fed.
// A search from a bracket that holds its zero alone (bisect_marked) settles within some ten
// evaluations: Laguerre's steps from the bracket's midpoint, bisection where they fail, about 40
// bisections where they fail throughout. More than kMaxSearch means counts that rounding has
// made useless, and the set fails.
constexpr int kMaxSearch = 256;

// Laguerre's step for the zero of P_n next to x in the direction asked for (below: the zero lies
// below x), from the Newton step w = P_n(x) / P_n'(x) and P_n'' of the differential equation
// of the Jacobi polynomials in the frame (the hypergeometric equation, DLMF 18.8.1 and 15.10.1),
//   x (1 - x) P'' + (b + 1 - (a + b + 2) x) P' + n (n + a + b + 1) P = 0:
// with G = P' / P, H = G^2 - P'' / P,
//   x' = x - n / (G +- sqrt((n - 1)(n H - G^2))) = x - n w / (1 +- s),
//   s = sqrt((n - 1)((n - 1) - n P P'' / P'^2)),
//   P P'' / P'^2 = -w (b + 1 - (a + b + 2) x + n (n + a + b + 1) w) / (x (1 - x)).
// For a polynomial with real zeros only, from x between two neighbouring zeros, the two choices
// of sign land between x and each of them (Laguerre's bounds), and the iteration converges to
// that zero monotonically and cubically (Householder, The Numerical Treatment of a Single
// Nonlinear Equation, 1970, 4.5; Wilkinson, The Algebraic Eigenvalue Problem, 7.47-7.48). Zero
// where there is no sound step (no Newton step, a negative radicand, the direction not reached):
// the caller bisects.
inline double laguerre_step(const Recurrence& r, double n_ab, double x, double w, bool below) {
  const double uu = x * (1.0 - x);
  // |w| < 2^30, n (n + a + b + 1) < 2^260 (the coefficients' floor bounds a and b) and
  // x (1 - x) > 2^-600 keep every product below 2^950.
  if (!(w != 0.0 && std::isless(std::fabs(w), 0x1p+30) && std::isgreater(uu, 0x1p-600))) return 0.0;
  const double drift = (r.b + 1.0) - (r.a + r.b + 2.0) * x;
  const double ratio = -w * (drift + n_ab * w) / uu;
  const double m = r.n - 1.0;
  const double radicand = m * (m - r.n * ratio);
  if (!std::isgreater(radicand, 0.0)) return 0.0;
  const double s = std::sqrt(radicand);
  // A positive step moves down. The sign of Newton's step, or the other where s > 1.
  const bool with_newton = (w > 0.0) == below;
  if (with_newton) return r.n * w / (1.0 + s);
  if (!std::isgreater(s, 1.0)) return 0.0;
  return r.n * w / (1.0 - s);
}

struct Searches {
  int index[kLanes];
  double lo[kLanes], hi[kLanes];
  int below_lo[kLanes], below_hi[kLanes];
  PlainLanes s;
};

template <class Feed>
void search_lanes(const Problem& p, Feed feed) {
  const int n = p.n;
  const double n_ab = static_cast<double>(n) * (n + p.xframe.a + p.xframe.b + 1.0);
  Searches b;
  double last_step[kLanes];
  int steps[kLanes];
  bool busy[kLanes];
  const auto load = [&](int l) {
    b.s.x[l] = 0.5;
    busy[l] = feed(b, l);
    last_step[l] = 1.0;
    steps[l] = 0;
  };
  bool any = false;
  for (int l = 0; l < kLanes; ++l) {
    load(l);
    any = any || busy[l];
  }
  while (any) {
    evaluate_plain(p.xframe, b.s);
    any = false;
    for (int l = 0; l < kLanes; ++l) {
      if (!busy[l]) continue;
      const int target = b.index[l] + 1;
      const double x = b.s.x[l];
      const int below = n - static_cast<int>(0.5 * b.s.changes2[l]);
      if (below >= target) {
        b.hi[l] = x;
        b.below_hi[l] = below;
      } else {
        b.lo[l] = x;
        b.below_lo[l] = below;
      }
      const double lo = b.lo[l], hi = b.hi[l];
      const bool alone = b.below_lo[l] == target - 1 && b.below_hi[l] == target;
      const double mid = lo + 0.5 * (hi - lo);
      double next = mid;
      double result = 0.0;
      bool finished = false;
      if (alone) {
        const double d = b.s.D1[l];
        const double w = usable_slope(b.s.P1[l], d) ? b.s.P1[l] / d : 0.0;
        const double step = laguerre_step(p.xframe, n_ab, x, w, below >= target);
        const double trial = x - step;
        const bool inside = std::isgreater(trial, lo) && std::isless(trial, hi);
        // Steps are judged relative to the distance to the nearer end; the noise floor by
        // Laguerre's steps alone (a bisection's step halves the last one by construction). A
        // step below the tolerance settles even where it rounds onto an end of the bracket (x
        // itself), and a bracket as narrow as the tolerance settles too.
        // Next to 1 the x frame resolves the zero only to units in the last place of x: a
        // step of 2^-48 x settles too, and the polishing Newton in the frame of 1 does the rest.
        const double scale = std::fmin(x, 1.0 - x);
        const double size = std::fabs(step);
        const double tolerance = std::fmax(0x1p-40 * scale, 0x1p-48 * x);
        bool settled;
        if (step != 0.0 && !std::isgreater(size, tolerance)) {
          next = inside ? trial : x;
          settled = true;
        } else if (inside) {
          next = trial;
          settled = at_noise_floor(size, last_step[l], scale);
          last_step[l] = size;
        } else {
          settled = !std::isgreater(hi - lo, tolerance);
        }
        if (settled) {
          result = -next;
          finished = true;
        }
      }
      if (!finished && !(std::isgreater(mid, lo) && std::isless(mid, hi))) {
        // No double left between the ends: the zero is lo or hi to the last place.
        result = alone ? -mid : std::nan("");
        finished = true;
      }
      if (!finished && ++steps[l] >= kMaxSearch) {
        result = std::nan("");
        finished = true;
      }
      if (finished) {
        p.zeros[b.index[l]] = result;
        load(l);
      } else {
        b.s.x[l] = next;
      }
      any = any || busy[l];
    }
  }
}

inline bool is_marked(double v) {
  return std::signbit(v) || std::isnan(v);
}

// An interval of [0, 1] between two points whose Sturm counts are known: below_lo zeros lie
// below lo, below_hi below hi.
struct Span {
  double lo, hi;
  int below_lo, below_hi;
};

// The isolation of the marked zeros (isolate_marked) splits spans in halves down to this depth
// at most: below it no span of [0, 1] has a double inside.
constexpr int kMaxDepth = 1100;

// The midpoint of a span that is to be split, into mid; false when no double lies inside.
inline bool span_midpoint(const Span& s, double& mid) {
  mid = s.lo + 0.5 * (s.hi - s.lo);
  return std::isgreater(mid, s.lo) && std::isless(mid, s.hi);
}

// The Sturm count at mid clamped into the span's own: counts that rounding makes fall out of
// order are put in order (a bracket is only a place to search, the proof comes after).
inline int clamped(const Span& s, int below) {
  return below < s.below_lo ? s.below_lo : below > s.below_hi ? s.below_hi : below;
}

// The Sturm counts (zeros below) at points[0 .. count), kLanes side by side, large sets of
// points on several threads. The levels of a tree of counts (isolate_marked) come one after the
// other, most of them of a few milliseconds: they take threads from an eighth of the work that
// others need for it, so that the tree's work is spread too.
constexpr double kLevelWeight = 8.0;

void counts_at(const Problem& p, const double* points, int count, int* below) {
  const int groups = (count + kLanes - 1) / kLanes;
  const int threads = parallel::threads_for(
      kLevelWeight * kDegreeNanoseconds * static_cast<double>(count) * p.n, groups);
  parallel::for_ranges(groups, threads, [&p, points, count, below](int g0, int g1) {
    for (int g = g0; g < g1; ++g) {
      PlainLanes s;
      const int first = g * kLanes;
      const int used = count - first < kLanes ? count - first : kLanes;
      for (int l = 0; l < kLanes; ++l)
        s.x[l] = points[first + (l < used ? l : 0)];
      count_changes(p.xframe, s);
      for (int l = 0; l < used; ++l)
        below[first + l] = p.n - static_cast<int>(0.5 * s.changes2[l]);
    }
  });
}

// The brackets of the marked zeros form one tree: [0, 1] (0 zeros below 0, n below 1) is halved
// at its midpoint, and so is every half that holds two zeros or more, one of them marked, until
// each marked zero i has a span of its own, i zeros below its lower end and i + 1 below its
// upper one. That takes two or three counts per zero, where the search of each zero from
// [0, 1] takes some fifty evaluations. The tree depends on the marks alone, so that it can be
// grown a level at a time, every split of a level counted at once (isolate_marked), or depth
// first with a few kilobytes of stack (without memory, bisect_depth_first): the same brackets,
// the same searches, the same bits. False when a span to be split has no double inside or lies
// deeper than kMaxDepth.
//
// A level at a time: spans and next have room for n + 1 spans, points and below for n values;
// marked_below[t] is the number of marked zeros below index t (t <= n).
struct Isolation {
  Span* spans;
  Span* next;
  double* points;
  int* below;
  const int* marked_below;
};

inline bool holds_marked(const int* marked_below, const Span& s) {
  return marked_below[s.below_hi] != marked_below[s.below_lo];
}

bool isolate_marked(const Problem& p, const Isolation& w, double* lo, double* hi) {
  Span* spans = w.spans;
  Span* next = w.next;
  int count = 1;
  spans[0] = Span{0.0, 1.0, 0, p.n};
  for (int depth = 0; depth <= kMaxDepth; ++depth) {
    int open = 0;
    for (int j = 0; j < count; ++j) {
      const Span& s = spans[j];
      if (!holds_marked(w.marked_below, s)) continue;
      if (s.below_hi - s.below_lo == 1) {
        lo[s.below_lo] = s.lo;
        hi[s.below_lo] = s.hi;
      } else {
        if (!span_midpoint(s, w.points[open])) return false;
        spans[open++] = s;
      }
    }
    if (open == 0) return true;
    if (depth == kMaxDepth) return false;
    counts_at(p, w.points, open, w.below);
    for (int j = 0; j < open; ++j) {
      const Span& s = spans[j];
      const double mid = w.points[j];
      const int b = clamped(s, w.below[j]);
      next[2 * j] = Span{s.lo, mid, s.below_lo, b};
      next[2 * j + 1] = Span{mid, s.hi, b, s.below_hi};
    }
    Span* t = spans;
    spans = next;
    next = t;
    count = 2 * open;
  }
  return false;
}

// Depth first: next() gives the spans of the marked zeros in ascending order, one per call,
// each with the index of its zero; false when there are none left or the tree fails (failed).
// The stack holds the upper halves still to be visited, their lower ends the current position.
struct DepthFirst {
  const Problem& p;
  int limit;
  double at = 0.0;  // the current position and the zeros below it
  int below_at = 0;
  int depth = 0;
  double pending_hi[kMaxDepth + 1];
  int pending_below[kMaxDepth + 1];
  bool failed = false;

  DepthFirst(const Problem& problem, int zeros) : p(problem), limit(zeros) {
    pending_hi[0] = 1.0;
    pending_below[0] = p.n;
    depth = 1;
  }

  // Marked zeros between the counts lo (included) and hi (excluded).
  bool marked_in(int from, int to) const {
    for (int t = from; t < to && t < limit; ++t) {
      if (is_marked(p.zeros[t])) return true;
    }
    return false;
  }

  bool next(Span& bracket) {
    while (depth > 0 && !failed) {
      Span s{at, pending_hi[depth - 1], below_at, pending_below[depth - 1]};
      if (!marked_in(s.below_lo, s.below_hi) || s.below_hi - s.below_lo == 1) {
        // Done with this span: the position moves to its upper end.
        --depth;
        at = s.hi;
        below_at = s.below_hi;
        if (holds_one_marked(s)) {
          bracket = s;
          return true;
        }
        continue;
      }
      double mid;
      if (!span_midpoint(s, mid) || depth > kMaxDepth) {
        failed = true;
        break;
      }
      int below;
      counts_at(p, &mid, 1, &below);
      // The upper half stays on the stack; the lower one is visited first.
      pending_hi[depth] = mid;
      pending_below[depth] = clamped(s, below);
      ++depth;
    }
    return false;
  }

  bool holds_one_marked(const Span& s) const {
    return s.below_hi - s.below_lo == 1 && marked_in(s.below_lo, s.below_hi);
  }
};

// A search (search_lanes) for zero i in its bracket, from the bracket's midpoint.
inline void start_search(Searches& b, int l, int i, double lo, double hi) {
  b.index[l] = i;
  b.lo[l] = lo;
  b.hi[l] = hi;
  b.below_lo[l] = i;
  b.below_hi[l] = i + 1;
  b.s.x[l] = lo + 0.5 * (hi - lo);
}

// For every zeros[i] marked negative in [0, limit), the i-th zero (from 0) found again: each
// isolated in a bracket of its own, then searched there (search_lanes), large sets on several
// threads; without the memory for the brackets, depth first, every zero searched as soon as its
// bracket is known. Stores the results negated (still marked, for the polishing Newton); false
// when no bracket narrower than a few units in the last place could be formed for one of them.
bool bisect_marked(const Problem& p, int limit) {
  const int n = p.n;
  const std::size_t spans = static_cast<std::size_t>(n) + 1;
  const std::size_t values = static_cast<std::size_t>(n) + 1;
  std::unique_ptr<Span[]> span_room(new (std::nothrow) Span[2 * spans]);
  std::unique_ptr<double[]> double_room(new (std::nothrow) double[3 * values]);
  std::unique_ptr<int[]> int_room(new (std::nothrow) int[3 * values]);
  if (!span_room || !double_room || !int_room) {
    DepthFirst tree(p, limit);
    search_lanes(p, [&tree](Searches& b, int l) {
      Span s;
      if (!tree.next(s)) return false;
      start_search(b, l, s.below_lo, s.lo, s.hi);
      return true;
    });
    if (tree.failed) return false;
    for (int i = 0; i < limit; ++i) {
      if (std::isnan(p.zeros[i])) return false;
    }
    return true;
  }
  double* lo = double_room.get();
  double* hi = lo + values;
  int* marked_below = int_room.get();
  int* index = marked_below + values;
  int marked = 0;
  for (int t = 0; t <= n; ++t) {
    marked_below[t] = marked;
    if (t < limit && is_marked(p.zeros[t])) index[marked++] = t;
  }
  const Isolation w{span_room.get(), span_room.get() + spans, hi + values, index + values,
                    marked_below};
  if (marked == 0) return true;
  if (!isolate_marked(p, w, lo, hi)) return false;
  // The searches, kLanes marked zeros to a group.
  const int groups = (marked + kLanes - 1) / kLanes;
  const int threads =
      parallel::threads_for(kDegreeNanoseconds * static_cast<double>(marked) * n * 8.0, groups);
  std::atomic<bool> failed{false};
  parallel::for_ranges(groups, threads, [&](int g0, int g1) {
    int k = g0 * kLanes;
    const int end = g1 * kLanes < marked ? g1 * kLanes : marked;
    bool loaded[kLanes] = {};
    search_lanes(p, [&](Searches& b, int l) {
      // Once a zero has failed, the set has: the other searches stop.
      if (loaded[l] && std::isnan(p.zeros[b.index[l]]))
        failed.store(true, std::memory_order_relaxed);
      loaded[l] = k < end && !failed.load(std::memory_order_relaxed);
      if (!loaded[l]) return false;
      const int i = index[k++];
      start_search(b, l, i, lo[i], hi[i]);
      return true;
    });
    for (int j = g0 * kLanes; j < end; ++j) {
      if (std::isnan(p.zeros[index[j]])) failed.store(true, std::memory_order_relaxed);
    }
  });
  return !failed.load();
}

// n values strictly ascending inside (0, 1).
bool is_node_set(const double* z, int n) {
  bool ok = true;
  for (int i = 0; i < n; ++i)
    ok = ok && inside_unit_interval(z[i]) && (i == 0 || bits_of(z[i - 1]) < bits_of(z[i]));
  return ok;
}

// The Sturm counts at the midpoints first .. last - 1 (midpoint i lies between zeros[i] and
// its right neighbour: zeros[i + 1] for i + 1 < limit, and, when symmetric, 1/2 for odd n or
// the mirror image of zeros[i] for even n), kLanes at a time; fail(i) for each midpoint whose
// count is not i + 1 zeros below it. Midpoints next to a NaN are skipped. Reads the zeros'
// magnitudes only, so that marking (a change of sign) meanwhile changes nothing.
template <class Fail>
void midpoint_counts(const Problem& p, int limit, int first, int last, Fail fail) {
  const int n = p.n;
  const double* z = p.zeros;
  int i = first;
  while (i < last) {
    PlainLanes s;
    int which[kLanes];
    int used = 0;
    for (; i < last && used < kLanes; ++i) {
      const double left = std::fabs(z[i]);
      const double right = i + 1 < limit ? std::fabs(z[i + 1]) : n % 2 == 1 ? 0.5 : 1.0 - left;
      if (std::isnan(left) || std::isnan(right)) continue;
      which[used] = i;
      s.x[used++] = left + 0.5 * (right - left);
    }
    if (used == 0) continue;
    for (int l = used; l < kLanes; ++l)
      s.x[l] = s.x[0];
    count_changes(p.xframe, s);
    for (int l = 0; l < used; ++l) {
      const int below = n - static_cast<int>(0.5 * s.changes2[l]);
      if (below != which[l] + 1) fail(which[l]);
    }
  }
}

// How far beyond an outermost zero, relative to its distance from its end, the end count is
// taken: far above the error a settled zero may carry in its frame, far below the relative
// distance between the two outermost zeros of any set of distinct double zeros.
constexpr double kEndReach = 0x1p-24;
// The least distance between neighbouring zeros, in units in the last place, that the proof
// accepts (for positive doubles the difference of the bit patterns counts them).
constexpr std::uint64_t kSeparation = 16;

// Checks zeros[0 .. limit) (the lower half and its mirror image when symmetric): finite,
// inside (0, 1), strictly ascending, and the Sturm count at every midpoint between neighbours
// equal to the number of zeros below it; with counted >= 0, at the first `counted` midpoints
// only (the others proven before, their zeros unchanged since). Marks (negates; NaN becomes
// -0.5) every zero next to a failure and returns how many it marked. Large degrees count on
// several threads, and mark once all counts are in: the same marks.
int verify_and_mark(const Problem& p, int limit, bool mark, int counted = -1) {
  const int n = p.n;
  double* z = p.zeros;
  int marked = 0;
  auto flag = [&](int i) {
    if (!mark) {
      ++marked;
      return;
    }
    if (std::isnan(z[i])) {
      z[i] = -0.5;
      ++marked;
    } else if (!std::signbit(z[i])) {
      z[i] = -z[i];
      ++marked;
    }
  };
  // The largest zero may lie within half a unit of 1 and round to it: proven where the upper
  // frame counts exactly one zero below 2^-54 (the midpoint below it proves the others).
  const bool top_one = !p.symmetric && limit == n && bits_of(z[n - 1]) == bits_of(1.0) &&
                       frame_zeros_below(p.upper, 0x1p-54) == 1;
  for (int i = 0; i < limit; ++i) {
    if (!inside_unit_interval(z[i]) && !(top_one && i == n - 1)) flag(i);
  }
  for (int i = 0; i + 1 < limit; ++i) {
    if (!inside_unit_interval(z[i]) || !inside_unit_interval(z[i + 1])) continue;
    // Neighbours closer than kSeparation units in the last place are not told apart by their
    // midpoint's count: a zero found twice lies a unit or two from its copy, the midpoint on
    // the zero itself, and the count there may come out either way. Both are found again by
    // bisection; a set whose zeros stay that close is not proven.
    if (!(bits_of(z[i]) + kSeparation < bits_of(z[i + 1]))) {
      flag(i);
      flag(i + 1);
    }
  }
  if (marked > 0 && !mark) return marked;
  // The outermost zeros: no zero between either of them and its end of [0, 1], counted in the
  // frame of that end a little beyond the zero (the mirror image of the lower end when
  // symmetric). With the midpoints' counts this leaves exactly one zero in each of the n
  // brackets, the outermost ones closed tightly on the outside, so that a zero found twice
  // next to an end, with the end's own zero missing, cannot pass. Next to 1 the reach is at
  // least four units in the last place of the zero, which a correctly rounded zero may be off
  // by relative to its distance from 1.
  const auto beyond = [](double u, double ulps) {
    const double reach = kEndReach * u > ulps ? kEndReach * u : ulps;
    return u - reach;
  };
  if (limit > 0 && inside_unit_interval(z[0]) && frame_zeros_below(p.lower, beyond(z[0], 0.0)) != 0)
    flag(0);
  if (!p.symmetric && !top_one && limit > 0 && inside_unit_interval(z[limit - 1])) {
    const double top = z[limit - 1];
    const double u = beyond(1.0 - top, 4.0 * (top - std::nextafter(top, 0.0)));
    if (std::isgreater(u, 0.0) && frame_zeros_below(p.upper, u) != 0) flag(limit - 1);
  }
  if (marked > 0 && !mark) return marked;
  const int all = p.symmetric ? limit : n - 1;
  const int midpoints = counted >= 0 && counted < all ? counted : all;
  const auto flag_pair = [&](int i) {
    flag(i);
    if (i + 1 < limit) flag(i + 1);
  };
  const int groups = (midpoints + kLanes - 1) / kLanes;
  const int threads =
      parallel::threads_for(kDegreeNanoseconds * static_cast<double>(midpoints) * n, groups);
  if (threads > 1) {
    std::unique_ptr<unsigned char[]> failed(new (std::nothrow) unsigned char[midpoints]);
    if (failed) {
      unsigned char* f = failed.get();
      parallel::for_ranges(groups, threads, [&p, limit, midpoints, f](int g0, int g1) {
        const int from = g0 * kLanes;
        const int to = g1 * kLanes < midpoints ? g1 * kLanes : midpoints;
        for (int i = from; i < to; ++i)
          f[i] = 0;
        midpoint_counts(p, limit, from, to, [f](int i) { f[i] = 1; });
      });
      for (int i = 0; i < midpoints; ++i) {
        if (f[i]) flag_pair(i);
      }
      return marked;
    }
  }
  midpoint_counts(p, limit, 0, midpoints, flag_pair);
  return marked;
}

// ---------------------------------------------------------------------------------------------
// Small degrees
//
// Up to kSmallDegree the general path costs far more than its arithmetic: eight lanes for a
// handful of zeros, tables of three frames, libm's trigonometry for the start values, four or
// five Newton passes from the one-percent start of the first zero, two proofs, the series for
// the smallest zero. The same method in a leaner form, on the stack, every zero of the set side
// by side:
//   1. start values: closed forms where they are cheap (n = 2; symmetric weights up to n = 5,
//      small_closed_starts), else the formulas of zero_angle, with the first zero of J_nu from a
//      fit good to 1e-6 (small_bessel_first_zero) and the trigonometric functions from Taylor
//      polynomials: within about 1e-4 of the zeros for moderate weights, 1e-2 at worst;
//   2. per pass one evaluation of R_n and R_n' in Reinsch's form for all zeros at once, each in
//      its frame, and a step of fifth order from the local Taylor expansion of R_n, whose higher
//      derivatives the differential equation gives (small_pass_body); a zero settles when what the
//      step leaves is far below a rounding by the expansion's own terms (small_newton): from
//      such starts mostly in the first pass, else in the second;
//   3. the proof of the node set by the plain recurrence's Sturm counts, at the midpoints
//      between neighbouring start values, in the lanes of the first pass: a count of i + 1 at
//      each point m_i (with n zeros in (0, 1)) puts exactly one zero in each bracket
//      (m_{i-1}, m_i), m_{-1} = 0, m_{n-1} = 1, and the i-th value returned must lie in the
//      i-th bracket;
//   4. the series of refine_smallest, in long double, for the smallest zeros, which Reinsch's
//      form in doubles leaves up to some 50 units in their last place off at n ~ 30 (measured
//      against tests/data/small_zeros.txt: within 4 units after it).
// Anything that fails (a step out of range, no settling in kSmallPasses, a count, a zero outside
// its bracket) hands the problem to the general path, with its bisection.
constexpr int kSmallDegree = 32;
// The weights of the small path: below kSmallWeight both. Up to there the start values leave
// Newton a few percent of the spacing at most (beyond, zero_angle's formulas lose accuracy
// quickly at these degrees), and the coefficients bound every magnitude of both recurrences
// beforehand (see small_tables), so that neither is rescaled.
constexpr double kSmallWeight = 11.0;
constexpr int kSmallPasses = 8;
// A zero settles on a pass whose step leaves, by the last term of its series and the last term
// of R_n kept (relative to u), less than these: far below a rounding (see small_newton).
constexpr double kSmallDefect = 0x1p-60;
constexpr double kSmallTail = 0x1p-60;

// Room for the degrees 0 .. kSmallDegree and the rest of the last block of four.
constexpr int kSmallTable = kSmallDegree + 4;

struct SmallTables {
  // Reinsch's form from x = 0 (l) and from x = 1 (u), q_k and c_k at index k (c_1 = 0); the
  // plain form in x, g_k and h_k (one division each, as monic_coefficients<true>), for the counts.
  double ql[kSmallTable], cl[kSmallTable];
  double qu[kSmallTable], cu[kSmallTable];
  double g[kSmallTable], h[kSmallTable];
};

// The coefficients, one division each, degree by degree side by side:
//   q_k = -(s (s - 1)) / ((k + b)(k + a + b)),  q_1 = -(a + b + 2) / (b + 1)  (relative_q),
//   c_k = -(((k - 1)(k - 1 + a)) s) / (((s - 2)(k + b))(k + a + b))  (relative_c),
// and g_k, h_k by monic_coefficients<true>. For -1 < alfa, beta < kSmallWeight and
// k <= kSmallDegree every factor is a positive number below 2^7 (but 1 - (a - b)(a + b) /
// ((s - 2) s), as there), b + 1 >= 2^-53 and a + b + 2 >= 2^-52 (the doubles next to -1), and
//   |q_1| < 2^58,  |q_2| < 2^62,  |c_2| < 2^57 (1 + a < a + b + 2),
//   |q_k| < 2^9 and |c_k| < 3 for k >= 3 ((k - 1) / (k + b), (k - 1 + a) / (k + a + b) < 1),
// so that the pairs (R, D) and (R', D') of Reinsch's form, which together grow by at most
// 2 (1 + |q_k| + |c_k|) a step for u in (0, 1) (see small_pass_body), stay below 2^460 after 32
// steps. In the plain form the pair (P_{k-1}, P_k) shrinks by at most h_k / 2 a step and grows
// by at most 2: h_2 > 2^-62 and h_3 > 2^-71 (one of alfa, beta, or a + b + 2 next to its least
// value), h_k > 2^-18 for k >= 4 (each of its four quotients above 2^-5) keep it above 2^-690.
// Both stay normal without rescaling.
// q_k and c_k of Reinsch's form (see relative_q and relative_c) at degree kd, seen from the end
// where the weight's exponent is b (a at the other end, ab = a + b), in the order of operations
// of the small tables' vector blocks.
OCFEM_ALWAYS_INLINE void reinsch_coefficients(double kd, double a, double b, double ab, double& q,
                                              double& c) {
  const double km = kd - 1.0;
  const double s = 2.0 * kd + ab;
  const double s1 = (2.0 * kd - 1.0) + ab;
  const double s2 = degree_sum(2.0 * kd - 2.0, a, b, ab);
  const double kab = degree_sum(kd, a, b, ab);
  q = -(s * s1) / ((kd + b) * kab);
  c = -((km * (km + a)) * s) / ((s2 * (kd + b)) * kab);
}

OCFEM_CLONES
void small_tables(int n, double alfa, double beta, bool symmetric, SmallTables& t) {
  const double ab = alfa + beta;
  const double two = degree_sum(2.0, alfa, beta, ab);  // a + b + 2
  t.ql[1] = -two / (beta + 1.0);
  t.cl[1] = 0.0;
  t.qu[1] = -two / (alfa + 1.0);
  t.cu[1] = 0.0;
  t.g[1] = (beta + 1.0) / two;
  t.h[1] = 0.0;
  // Degrees 2 .. n four at a time (whole vectors; the degrees beyond n up to the end of the last
  // block are formed too, by the same formulas, which hold there as well). h_2 from the general
  // formula would be 0 / 0 for a + b = -1: its block starts at 3, and h_2 comes after, with
  // 1 + a + b cancelled (monic_coefficients<true>).
  const double sign_g = ab < 0.0 ? 1.0 : 0.0;  // which of g's two forms (see below)
  for (int k0 = 2; k0 <= n; k0 += 4) {
    for (int j = 0; j < 4; ++j) {
      const double kd = k0 + j;
      const double km = kd - 1.0;
      const double s = 2.0 * kd + ab;
      const double s2 = degree_sum(2.0 * kd - 2.0, alfa, beta, ab);
      reinsch_coefficients(kd, alfa, beta, ab, t.ql[k0 + j], t.cl[k0 + j]);
      // g_k = (1 - (a - b)(a + b) / ((s - 2) s)) / 2 for a + b < 0, else
      // (2k(k - 1) + (a + b)(2k - 1 + b)) / ((s - 2) s): one quotient, its numerator and
      // offset chosen by weights 1 and 0 (exact), so that the block vectorises.
      const double numerator_g = sign_g * (-0.5 * ((alfa - beta) * ab)) +
                                 (1.0 - sign_g) * (2.0 * kd * km + ab * ((2.0 * kd - 1.0) + beta));
      t.g[k0 + j] = sign_g * 0.5 + numerator_g / (s2 * s);
    }
  }
  for (int k0 = 3; k0 <= n; k0 += 4) {
    for (int j = 0; j < 4; ++j)
      t.h[k0 + j] = one_division_h(k0 + j, alfa, beta, ab);
  }
  t.h[2] = one_division_h2(alfa, beta, ab);
  if (!symmetric) {
    for (int k0 = 2; k0 <= n; k0 += 4) {
      for (int j = 0; j < 4; ++j)
        reinsch_coefficients(k0 + j, beta, alfa, ab, t.qu[k0 + j], t.cu[k0 + j]);
    }
  }
}

// j_{nu,1}, the first positive zero of J_nu, for -1 < nu <= 16, to about 1e-6 relative:
// j_{nu,1} / sqrt(nu + 1) is smooth in y = sqrt(nu + 2) on [1, sqrt(18)] (the variable moves
// the nearest singularity, at nu = -2, out of the way), and this polynomial of degree 10 is its
// Chebyshev fit there (mpmath 1.3, besseljzero and findroot for nu < 0; error below 1.3e-6
// of values between 2 and 5.1). bessel_zero's estimate from Rayleigh's sums is good to 1 % only,
// which made the first zero the slowest of every start.
inline double small_bessel_first_zero(double nu) {
  constexpr double kFit[11] = {
      -8.2047576164239877e-6, 0.00023764353063357204, -0.0030713469261878933, 0.023356776729347538,
      -0.11600687391275502,   0.39466525472029795,    -0.93699144485006064,   1.5472855820486705,
      -1.7211644147906631,    2.1300687225717777,     0.68162964124646558};
  // Estrin's scheme: p(y) = sum kFit[10 - i] y^i in pairs, quadruples and octets.
  const double y = std::sqrt(nu + 2.0);
  const double y2 = y * y;
  const double y4 = y2 * y2;
  const double p01 = kFit[10] + kFit[9] * y, p23 = kFit[8] + kFit[7] * y;
  const double p45 = kFit[6] + kFit[5] * y, p67 = kFit[4] + kFit[3] * y;
  const double p89 = kFit[2] + kFit[1] * y;
  const double p03 = p01 + p23 * y2, p47 = p45 + p67 * y2, p8a = p89 + kFit[0] * y2;
  const double p = (p03 + p47 * y4) + p8a * (y4 * y4);
  return std::sqrt(nu + 1.0) * p;
}

// The start values of zero_angle's formulas in two steps. First the angle phi of each zero and
// the terms of theta = phi + constant + at_cot cot(phi / 2) + at_tan tan(phi / 2) (zero_angle's
// formulas with cot(phi) = (cot(phi / 2) - tan(phi / 2)) / 2), from the constants of its frame
// (small_frame_angles): Gatteschi's Bessel-zero formula for the first zero at every degree
// (with small_bessel_first_zero it is the better one there from n = 2 on) and for the second
// and third where 4k <= n, as zero_angle; Gatteschi & Pittaluga's elsewhere.
struct SmallAngles {
  double phi[kSmallDegree], constant[kSmallDegree], at_cot[kSmallDegree], at_tan[kSmallDegree];
};

// The angles of the zeros k = first .. first + count - 1 from t = 1 of the classical
// P_n^(ac, bc) into [at, at + count). False when an angle leaves [2^-20, 3.1], the reach of
// small_start_values.
inline bool small_frame_angles(int n, double ac, double bc, int first, int count, SmallAngles& a,
                               int at) {
  const double rho = n + 0.5 * (ac + bc + 1.0);
  const double inverse = 1.0 / rho;
  const double inverse2 = inverse * inverse;
  const double a2 = ac * ac;
  const double b2 = bc * bc;
  // Gatteschi & Pittaluga: theta = phi + ((1/4 - ac^2) cot(phi/2) - (1/4 - bc^2) tan(phi/2)) /
  // (4 rho^2); Gatteschi near the end: theta = phi + ((ac^2 - 1/4)(1 - phi cot phi) / (2 phi)
  // - (ac^2 - bc^2) tan(phi/2) / 4) / rho^2.
  const double interior_cot = (0.25 - a2) * (0.25 * inverse2);
  const double interior_tan = -(0.25 - b2) * (0.25 * inverse2);
  const double p1 = -(a2 - 0.25) * (0.5 * inverse2);
  const double end_cot = 0.5 * p1;
  const double end_tan = -0.25 * (a2 - b2) * inverse2 - 0.5 * p1;
  const double step = kPi * inverse;
  bool ok = true;
  for (int j = 0; j < count; ++j) {
    const int k = first + j;
    const int i = at + j;
    if (k == 1 || (k <= 3 && 4 * k <= n)) {
      const double zero = k == 1 ? small_bessel_first_zero(ac) : bessel_zero(ac, k);
      a.phi[i] = zero * inverse;
      a.constant[i] = -p1 * rho / zero;
      a.at_cot[i] = end_cot;
      a.at_tan[i] = end_tan;
    } else {
      a.phi[i] = (k + 0.5 * ac - 0.25) * step;
      a.constant[i] = 0.0;
      a.at_cot[i] = interior_cot;
      a.at_tan[i] = interior_tan;
    }
    ok = ok && std::isgreaterequal(a.phi[i], 0x1p-20) && std::islessequal(a.phi[i], 3.1);
  }
  return ok;
}

// sin h and cos h for 0 <= h <= 1.55 to about 1e-8: their Taylor polynomials of degrees 11 and
// 12 (the first terms left out are below 4e-8 and 5e-9 there), in Estrin's form (short chains).
inline void small_sin_cos(double h, double& s, double& c) {
  const double z = h * h;
  const double z2 = z * z;
  const double z4 = z2 * z2;
  s = h * (((1.0 - z * (1.0 / 6.0)) + z2 * (1.0 / 120.0 - z * (1.0 / 5040.0))) +
           z4 * ((1.0 / 362880.0 - z * (1.0 / 39916800.0))));
  c = ((1.0 - z * 0.5) + z2 * (1.0 / 24.0 - z * (1.0 / 720.0))) +
      z4 * ((1.0 / 40320.0 - z * (1.0 / 3628800.0)) + z2 * (1.0 / 479001600.0));
}

// Then sin^2(theta / 2) for angles [0, count), the distance of each start from the end it is
// counted from: with s = sin(phi / 2), c = cos(phi / 2) and delta = (theta - phi) / 2 (a
// correction of order 1 / rho^2), sin(theta / 2) = s cos(delta) + c sin(delta), the last two by
// Taylor polynomials to the fifth degree. phi in [2^-20, 3.1] keeps s and c above 2^-22 and
// every value finite.
OCFEM_CLONES
void small_start_values(int count, const SmallAngles& a, double* v) {
  for (int i = 0; i < count; ++i) {
    double s, c;
    small_sin_cos(0.5 * a.phi[i], s, c);
    const double inverse = 1.0 / (s * c);
    const double delta =
        0.5 * (a.constant[i] + (a.at_cot[i] * (c * c) + a.at_tan[i] * (s * s)) * inverse);
    const double d2 = delta * delta;
    const double sin_delta = delta * (1.0 - d2 * (1.0 / 6.0) * (1.0 - d2 * (1.0 / 20.0)));
    const double cos_delta = 1.0 - d2 * 0.5 * (1.0 - d2 * (1.0 / 12.0));
    const double half = s * cos_delta + c * sin_delta;
    v[i] = half * half;
  }
}

// Closed forms for the start values where they are cheap, good to a few roundings (so that the
// first pass settles), into x[0 .. limit); false where there is none or it is not well
// conditioned (then the asymptotic formulas serve):
//   n = 2, any weight: R_2(u) = 1 + B u + A u^2 of Reinsch's form in each frame, with
//     B = q_1 (1 - c_2) + q_2 < 0 and A = q_1 q_2 > 0, has its smaller root
//     2 / (sqrt(B^2 - 4A) - B), a sum of positive terms;
//   symmetric weights, n = 3, 4, 5: g_k = 1/2, so that with y = x - 1/2 the monic polynomials
//     are P_3 = y (y^2 - (h_2 + h_3)), P_4 = y^4 - S y^2 + C with S = h_2 + h_3 + h_4,
//     C = h_2 h_4, and P_5 = y (y^4 - S y^2 + C) with S = h_2 + ... + h_5,
//     C = h_2 h_4 + h_2 h_5 + h_3 h_5; y^2 = (S + sqrt(S^2 - 4C)) / 2 and 2C / (S + sqrt(...)),
//     and the lower zeros 1/2 - |y|, taken only while above 2^-30 (below, 1/2 - |y| has lost
//     too much of its relative accuracy).
inline double small_quadratic_root(const double* q, const double* c) {
  const double b = q[1] * (1.0 - c[2]) + q[2];
  const double a = q[1] * q[2];
  const double discriminant = b * b - 4.0 * a;
  if (!std::isgreater(discriminant, 0.0)) return -1.0;
  return 2.0 / (std::sqrt(discriminant) - b);
}

inline bool small_closed_starts(int n, bool symmetric, const SmallTables& t, double* x) {
  if (n == 2) {
    x[0] = small_quadratic_root(t.ql, t.cl);
    if (!symmetric) x[1] = 1.0 - small_quadratic_root(t.qu, t.cu);
    return std::isgreater(x[0], 0.0) && (symmetric || std::isless(x[1], 1.0));
  }
  if (!symmetric || n > 5) return false;
  const double* h = t.h;
  if (n == 3) {
    x[0] = 0.5 - std::sqrt(h[2] + h[3]);
  } else {
    const double sum = n == 4 ? (h[2] + h[3]) + h[4] : ((h[2] + h[3]) + h[4]) + h[5];
    const double product = n == 4 ? h[2] * h[4] : h[2] * (h[4] + h[5]) + h[3] * h[5];
    const double discriminant = sum * sum - 4.0 * product;
    if (!std::isgreater(discriminant, 0.0)) return false;
    const double root = sum + std::sqrt(discriminant);
    x[0] = 0.5 - std::sqrt(0.5 * root);
    x[1] = 0.5 - std::sqrt(2.0 * product / root);
  }
  return std::isgreater(x[0], 0x1p-30);
}

// The larger of two finite values, in the form the vectoriser turns into maxpd (std::fmax, with
// its rule for NaN, stays a scalar call).
inline double larger(double a, double b) {
  return a > b ? a : b;
}

// One group of a small pass: the frame coordinate u of each lane, whether it is seen from x = 1,
// the points of the Sturm counts, and what the pass leaves (see small_pass_body): the step eta
// relative to u, its defect and tail, R_n(u), R_n'(u), and
// twice the sign changes of P_0 .. P_n at each point.
template <int W>
struct SmallLanes {
  double u[W];
  double upper[W];  // 1 or 0, a double so that the selections vectorise
  double point[W];
  double eta[W], defect[W], tail[W], value[W], slope[W], changes2[W];
};

// One pass: R_n(u), R_n'(u) of Reinsch's form in every lane (each with its frame's
// coefficients, the recurrence of relative_steps with R_0 = 1, D_0 = 0), then the step to the
// zero of the local expansion; with kCounts, in the same loop over the degrees, the Sturm counts
// of count_steps at the points.
//
// With Y_m = R^(m)(u) u^m / m!, R(u (1 + eta)) = sum Y_m eta^m, and the hypergeometric equation
// of the frame (see laguerre_step), differentiated m times,
//   u (1 - u) R^(m+2) + (b + 1 + m - (a + b + 2 + 2m) u) R^(m+1)
//       + (n (n + a + b + 1) - m (a + b + 1 + m)) R^(m) = 0,
// gives A_m = Y_m / Y_1 from A_0 = R / (u R') and A_1 = 1:
//   A_{m+2} = -((m + 1) B_m A_{m+1} + C_m u A_m) / ((1 - u)(m + 1)(m + 2)),
//   B_m = b + 1 + m - (a + b + 2 + 2m) u,  C_m = n (n + a + b + 1) - m (a + b + 1 + m),
// each A_m linear in A_0: its two coefficients are formed from u alone, ahead of the
// recurrence. With tau = -A_0 (the Newton step relative to u), where |A2 tau| <= 1/4 the zero of
// A_0 + eta + A2 eta^2 + ... by the reversion of the series (Abramowitz & Stegun 3.6.25) to
// fifth order,
//   eta = tau - A2 tau^2 + (2 A2^2 - A3) tau^3 + (5 A2 A3 - A4 - 5 A2^3) tau^4
//         + (6 A2 A4 + 3 A3^2 + 14 A2^4 - A5 - 21 A2^2 A3) tau^5,
// whose last term is the defect, with |A6| tau^6 as the tail (the terms left out are of the order
// of the last kept times |A2 tau|); elsewhere the Newton step tau, defect 1. For n <= 5 the
// expansion is R_n itself (A6 = 0 but for roundings).
// Every lane holds a u in [2^-900, 3/4] (small_newton sees to it); small_tables bounds the
// recurrences' magnitudes: nothing here overflows or divides by zero, whatever the lane. The
// choices are blends with weights 1 and 0 and maxima, not branches, so that the lanes
// vectorise; the blends are exact for the finite values they blend.
template <int W, bool kCounts>
OCFEM_ALWAYS_INLINE void small_pass_body(int n, const double* ql, const double* cl,
                                         const double* qu, const double* cu, const double* g,
                                         const double* h, double bl, double bu, double ab,
                                         SmallLanes<W>& s) {
  const double gam = ab + 2.0;
  const double lam = static_cast<double>(n) * ((n + 1.0) + ab);
  double u[W], w[W], al2[W], be2[W], al3[W], be3[W], al4[W], be4[W], al5[W], be5[W], al6[W], be6[W];
  OCFEM_LANE_LOOP
  for (int l = 0; l < W; ++l) {
    const double b1 = s.upper[l] != 0.0 ? bu : bl;  // b + 1 of the lane's frame
    const double ul = s.u[l];
    const double wl = 1.0 / (1.0 - ul);  // in [1, 4]
    const double B0 = b1 - gam * ul;
    const double B1 = 2.0 * ((b1 + 1.0) - (gam + 2.0) * ul);
    const double B2 = 3.0 * ((b1 + 2.0) - (gam + 4.0) * ul);
    const double B3 = 4.0 * ((b1 + 3.0) - (gam + 6.0) * ul);
    const double B4 = 5.0 * ((b1 + 4.0) - (gam + 8.0) * ul);
    const double C1 = (lam - gam) * ul;
    const double C2 = (lam - 2.0 * (gam + 1.0)) * ul;
    const double C3 = (lam - 3.0 * (gam + 2.0)) * ul;
    const double C4 = (lam - 4.0 * (gam + 3.0)) * ul;
    const double h2 = 0.5 * wl, h3 = wl * (1.0 / 6.0), h4 = wl * (1.0 / 12.0),
                 h5 = wl * (1.0 / 20.0), h6 = wl * (1.0 / 30.0);
    u[l] = ul;
    w[l] = wl;
    al2[l] = -B0 * h2;
    be2[l] = -(lam * ul) * h2;
    al3[l] = -(B1 * al2[l] + C1) * h3;
    be3[l] = -(B1 * be2[l]) * h3;
    al4[l] = -(B2 * al3[l] + C2 * al2[l]) * h4;
    be4[l] = -(B2 * be3[l] + C2 * be2[l]) * h4;
    al5[l] = -(B3 * al4[l] + C3 * al3[l]) * h5;
    be5[l] = -(B3 * be4[l] + C3 * be3[l]) * h5;
    al6[l] = -(B4 * al5[l] + C4 * al4[l]) * h6;
    be6[l] = -(B4 * be5[l] + C4 * be4[l]) * h6;
  }
  double R[W], D[W], Rp[W], Dp[W];
  double x[W], P0[W], P1[W], sign[W], changes2[W];
  for (int l = 0; l < W; ++l) {
    R[l] = 1.0;
    D[l] = 0.0;
    Rp[l] = 0.0;
    Dp[l] = 0.0;
    if constexpr (kCounts) {
      x[l] = s.point[l];
      P0[l] = 1.0;
      P1[l] = x[l] - g[1];
      sign[l] = std::copysign(1.0, P1[l]);
      changes2[l] = 1.0 - sign[l];
    }
  }
  for (int k = 1; k <= n; ++k) {
    const double qlk = ql[k], clk = cl[k], quk = qu[k], cuk = cu[k];
    OCFEM_LANE_LOOP
    for (int l = 0; l < W; ++l) {
      const double qj = s.upper[l] != 0.0 ? quk : qlk;
      const double cj = s.upper[l] != 0.0 ? cuk : clk;
      reinsch_step(u[l], qj, cj, R[l], D[l], Rp[l], Dp[l]);
    }
    if constexpr (kCounts) {
      if (k >= 2) {
        const double gk = g[k], hk = h[k];
        OCFEM_LANE_LOOP
        for (int l = 0; l < W; ++l)
          sturm_step(x[l], gk, hk, P0[l], P1[l], sign[l], changes2[l]);
      }
    }
  }
  OCFEM_LANE_LOOP
  for (int l = 0; l < W; ++l) {
    const double Y1 = u[l] * Rp[l];
    const double size = std::fabs(Y1);
    const double value = std::fabs(R[l]);
    // The divisor is Y1 itself where the step is sound (see small_newton); elsewhere it keeps
    // |A_0| <= 2^60 and is at least 2^-1000. The floor is a multiple of w, not a constant:
    // against a constant the compiler would split the division into branches.
    const double r =
        1.0 / std::copysign(larger(larger(size, value * 0x1p-60), 0x1p-1000 * w[l]), Y1);
    const double a0 = R[l] * r;
    const double tau = -a0;
    const double a2 = al2[l] + be2[l] * a0;
    const double a3 = al3[l] + be3[l] * a0;
    const double a4 = al4[l] + be4[l] * a0;
    const double a5 = al5[l] + be5[l] * a0;
    const double a6 = al6[l] + be6[l] * a0;
    // The reversion's coefficients and the powers of tau side by side (short chains: the pass
    // is a chain of dependent operations at these degrees).
    const double a22 = a2 * a2;
    const double b3 = 2.0 * a22 - a3;
    const double b4 = (5.0 * a2 * a3 - a4) - 5.0 * a22 * a2;
    const double b5 = ((6.0 * a2 * a4 + 3.0 * a3 * a3) + 14.0 * a22 * a22) - (a5 + 21.0 * a22 * a3);
    const double t2 = tau * tau;
    const double t3 = t2 * tau;
    // 1 where |A2 tau| <= 1/4, else 0, from a sign (no comparison, no branch).
    const double close = 0.5 + 0.5 * std::copysign(1.0, 0.25 - std::fabs(a2 * tau));
    const double t5 = t3 * t2;
    const double last = b5 * t5;
    const double series = (tau - a2 * t2) + (t3 * (b3 + b4 * tau) + last);
    const double eta = close * series + (1.0 - close) * tau;
    // What the series leaves: of the order of its last term (the next are smaller by a factor
    // of the order of |A2 tau| <= 1/4), and of the first term of R beyond A5.
    s.defect[l] = std::fabs(last) + (1.0 - close);
    s.eta[l] = eta;
    s.tail[l] = std::fabs(a6) * (t3 * t3);
    s.value[l] = R[l];
    s.slope[l] = Rp[l];
    if constexpr (kCounts) s.changes2[l] = changes2[l];
  }
}

#define OCFEM_SMALL_PASS(name, W, counts)                                                          \
  OCFEM_CLONES void name(int n, const double* ql, const double* cl, const double* qu,              \
                         const double* cu, const double* g, const double* h, double bl, double bu, \
                         double ab, SmallLanes<W>& s) {                                            \
    small_pass_body<W, counts>(n, ql, cl, qu, cu, g, h, bl, bu, ab, s);                            \
  }
OCFEM_SMALL_PASS(small_pass4, 4, false)
OCFEM_SMALL_PASS(small_pass4_counts, 4, true)
OCFEM_SMALL_PASS(small_pass8, 8, false)
OCFEM_SMALL_PASS(small_pass8_counts, 8, true)
#undef OCFEM_SMALL_PASS

template <int W>
void small_pass(bool counts, int n, const double* ql, const double* cl, const double* qu,
                const double* cu, const SmallTables& t, double bl, double bu, double ab,
                SmallLanes<W>& s) {
  if constexpr (W == 4) {
    (counts ? small_pass4_counts : small_pass4)(n, ql, cl, qu, cu, t.g, t.h, bl, bu, ab, s);
  } else {
    (counts ? small_pass8_counts : small_pass8)(n, ql, cl, qu, cu, t.g, t.h, bl, bu, ab, s);
  }
}

// The small path's Newton for lanes [0, count) (frame coordinates in u, frames in upper) and
// the counts at points [0, points), W lanes a group: the settled coordinates into u,
// R_n'(x) of each frame at them into slope, the zeros below each point into below. False when
// a lane fails or does not settle. A lane settles on a sound step whose defect and tail are
// below kSmallDefect and kSmallTail: the zero of the expansion is then found to far below a
// rounding, and the expansion is R_n to far below a rounding, relative to u.
template <int W>
bool small_newton(int n, const SmallTables& t, double alfa, double beta, bool symmetric, int count,
                  const bool* upper, double* u, int points, const double* point, int* below,
                  int& passes) {
  constexpr int kGroups = (kSmallDegree + W - 1) / W;
  SmallLanes<W> groups[kGroups];
  const int lanes = count > points ? count : points;
  const int used_groups = (lanes + W - 1) / W;
  for (int i = 0; i < used_groups * W; ++i) {
    SmallLanes<W>& gr = groups[i / W];
    const int l = i % W;
    const int from = i < count ? i : count - 1;  // spare lanes repeat the last zero ...
    gr.u[l] = u[from];
    gr.upper[l] = upper[from] ? 1.0 : 0.0;
    gr.point[l] = point[i < points ? i : points - 1];  // ... and the last point
  }
  const double* qu = symmetric ? t.ql : t.qu;
  const double* cu = symmetric ? t.cl : t.cu;
  const double ab = alfa + beta;
  std::uint64_t pending = (std::uint64_t{1} << count) - 1u;  // the lanes not settled yet
  passes = 0;
  for (int pass = 0; pass < kSmallPasses && pending != 0; ++pass) {
    passes = pass + 1;
    for (int gi = 0; gi < used_groups; ++gi)
      small_pass<W>(pass == 0, n, t.ql, t.cl, qu, cu, t, beta + 1.0, alfa + 1.0, ab, groups[gi]);
    if (pass == 0) {
      for (int i = 0; i < points; ++i)
        below[i] = n - static_cast<int>(0.5 * groups[i / W].changes2[i % W]);
    }
    for (int i = 0; i < count; ++i) {
      if (!(pending >> i & 1u)) continue;
      SmallLanes<W>& gr = groups[i / W];
      const int l = i % W;
      // The step is sound where u R_n' is above 2^-996 (the floor of small_pass's divisor is
      // below that) and above 2^-60 R_n; the next u must lie in [2^-900, 3/4].
      const double ul = gr.u[l];
      const double size = std::fabs(ul * gr.slope[l]);
      const double next = ul + ul * gr.eta[l];
      if (!(std::isgreater(size, 0x1p-996) && std::isless(std::fabs(gr.value[l]) * 0x1p-60, size) &&
            std::isgreaterequal(next, 0x1p-900) && std::islessequal(next, 0.75)))
        return false;
      gr.u[l] = next;
      if (std::islessequal(gr.defect[l], kSmallDefect) &&
          std::islessequal(gr.tail[l], kSmallTail)) {
        u[i] = next;
        pending &= ~(std::uint64_t{1} << i);
      }
    }
  }
  return pending == 0;
}

// record receives the number of passes small_newton took and of the proof's counts found right.
bool small_zeros(int n, double alfa, double beta, double* zeros, ZeroSearch& record) {
  const bool symmetric = alfa == beta;
  SmallTables t;
  small_tables(n, alfa, beta, symmetric, t);

  // Start values: closed forms where there are (small_closed_starts), else as asymptotic_start,
  // from x = 0 for the zeros whose angle in Gatteschi & Pittaluga's formula,
  // (k + beta / 2 - 1/4) pi / rho, is below pi / 2 (their starts lie below 1/2, to a small
  // correction), the rest from x = 1, in one set of angles (those from x = 1 in reverse order).
  // The split is known beforehand, so that the two frames' angles are formed side by side.
  const int half = n / 2;
  const int limit = symmetric ? half : n;
  if (!small_closed_starts(n, symmetric, t, zeros)) {
    const double split = 0.5 * (n + 0.5 * (alfa + beta + 1.0)) - 0.5 * beta + 0.25;
    int lower = 0;
    while (lower < limit && std::isless(lower + 1.0, split))
      ++lower;
    SmallAngles angles;
    double v[kSmallDegree];
    // Zero i >= lower is the (n - i)-th from x = 1, at lower + (limit - 1 - i).
    if (!small_frame_angles(n, beta, alfa, 1, lower, angles, 0) ||
        !small_frame_angles(n, alfa, beta, n - limit + 1, limit - lower, angles, lower))
      return false;
    small_start_values(limit, angles, v);
    for (int i = 0; i < limit; ++i)
      zeros[i] = i < lower ? v[i] : 1.0 - v[lower + (limit - 1 - i)];
  }
  // The lanes: every zero of [0, limit) in the frame of its side (the lower one throughout when
  // symmetric). The count points: the midpoints
  // between neighbouring starts, up to the middle when symmetric (the mirror image holds the
  // rest: 1/2 for odd n, the mirror image of the last start for even n is its neighbour).
  const bool middle = symmetric && n % 2 == 1;
  const int lanes = limit;
  const int points = symmetric ? half : n - 1;
  double u[kSmallDegree], point[kSmallDegree];
  bool upper[kSmallDegree];
  int below[kSmallDegree];
  for (int i = 0; i < limit; ++i) {
    const double x = zeros[i];
    const double right = i + 1 < limit ? zeros[i + 1]
                         : !symmetric  ? 1.0
                         : n % 2 == 1  ? 0.5
                                       : 1.0 - x;
    if (!(std::isgreater(x, 0.0) && std::isless(x, right) && std::isless(x, 1.0))) return false;
    upper[i] = !symmetric && !std::isless(x, 0.5);
    u[i] = upper[i] ? 1.0 - x : x;
    if (i < points) point[i] = x + 0.5 * (right - x);
  }
  const bool settled = lanes <= 4 && points <= 4
                           ? small_newton<4>(n, t, alfa, beta, symmetric, lanes, upper, u, points,
                                             point, below, record.small_passes)
                           : small_newton<8>(n, t, alfa, beta, symmetric, lanes, upper, u, points,
                                             point, below, record.small_passes);
  if (!settled) return false;

  // The proof: i + 1 zeros below point i, and zero i between points i - 1 and i.
  for (int i = 0; i < points; ++i) {
    if (below[i] != i + 1) return false;
    ++record.small_counts;
  }
  for (int i = 0; i < limit; ++i) {
    const double z = upper[i] ? 1.0 - u[i] : u[i];
    const double low = i > 0 ? point[i - 1] : 0.0;
    const double high = i < points ? point[i] : 1.0;
    if (!(std::isgreater(z, low) && std::isless(z, high))) return false;
    zeros[i] = z;
  }
  if (middle) zeros[half] = 0.5;
  Problem p = problem_of(n, symmetric, zeros);
  // The series of refine_smallest brings the smallest zeros closer; it keeps each inside its
  // bracket between the count points.
  p.lower = Recurrence{Form::kRelative, alfa, beta, n, 1, nullptr, nullptr};
  refine_smallest(p, limit, [&](int i, double& floor, double& ceiling) {
    floor = i > 0 ? point[i - 1] : 0.0;
    ceiling = i < points ? point[i] : 1.0;
  });
  if (symmetric) {
    for (int i = 0; i < half; ++i)
      zeros[n - 1 - i] = 1.0 - zeros[i];
  }
  // As in verify_and_mark: neighbours closer than kSeparation units in their last place go to
  // the general path (each zero is the one of its bracket, but a zero next to a bracket's end
  // could be its neighbour's).
  bool separated = true;
  for (int i = 0; i + 1 < n; ++i)
    separated = separated && bits_of(zeros[i]) + kSeparation < bits_of(zeros[i + 1]);
  return separated && is_node_set(zeros, n);
}

// newton over zeros[begin .. end): every zero runs in its own lane, so that any split of the
// range gives the same results; large degrees split it over threads.
void newton_split(const Problem& p, const Recurrence& r, bool from_upper, int begin, int end,
                  bool only_marked) {
  const int count = end - begin;
  const int threads = parallel::threads_for(
      kDegreeNanoseconds * static_cast<double>(count) * p.n * 4.0, (count + kLanes - 1) / kLanes);
  parallel::for_ranges(count, threads, [&](int first, int last) {
    newton(p, r, from_upper, begin + first, begin + last, only_marked);
  });
}

bool compute(int n, double alfa, double beta, double* zeros, bool top_may_round = false,
             ZeroSearch* search = nullptr) {
  if (search) *search = ZeroSearch();
  if (n < 1 || zeros == nullptr) return false;
  if (!(std::isfinite(alfa) && std::isfinite(beta) && std::isgreater(alfa, -1.0) &&
        std::isgreater(beta, -1.0)))
    return false;
  if (n == 1) {
    // Quarters past 2^1000, exactly: no sum that could overflow in any rounding mode. Below,
    // 1 + alfa and 1 + beta are exact next to -1, where alfa + beta + 2 would cancel, and next
    // to 1 the zero is 1 less its distance from 1, a1 / (a1 + b1), accurate relative to itself;
    // it stands as 1.0, where that is asked for, when it rounds there.
    const bool big = std::isgreater(alfa, 0x1p+1000) || std::isgreater(beta, 0x1p+1000);
    const double b1 = big ? 0.25 * beta + 0.25 : 1.0 + beta;
    const double a1 = big ? 0.25 * alfa + 0.25 : 1.0 + alfa;
    double x = b1 / (a1 + b1);
    if (!std::isless(x, 1.0)) x = 1.0 - a1 / (a1 + b1);
    if (!(std::isgreater(x, 0.0) && (std::isless(x, 1.0) || (top_may_round && x == 1.0))))
      return false;
    zeros[0] = x;
    return true;
  }
  // The recurrence coefficients leave the doubles from about 1e72 on (the zeros are refused
  // there below); far beyond, at 2^512, the refusal comes before any arithmetic, whose sums
  // could otherwise overflow near the largest double or in a directed rounding mode.
  if (!(std::isless(alfa, 0x1p+512) && std::isless(beta, 0x1p+512))) return false;
  ZeroSearch small;
  if (n <= kSmallDegree && std::isless(alfa, kSmallWeight) && std::isless(beta, kSmallWeight) &&
      small_zeros(n, alfa, beta, zeros, small)) {
    if (search) *search = small;
    return true;
  }

  const bool symmetric = alfa == beta;
  const bool moderate = std::isless(alfa, kModerate + 0.5) && std::isless(beta, kModerate + 0.5);
  const Form form = moderate ? Form::kRelative : Form::kPlain;

  // One block for every table: the plain form in x, and the two frames.
  const std::size_t per_table = static_cast<std::size_t>(n) + 1;
  const int tables = symmetric ? 4 : 6;
  // Small degrees keep their tables on the stack.
  double local[kLocalTables];
  const bool on_stack = per_table * tables <= kLocalTables;
  double* block = on_stack ? local : new (std::nothrow) double[per_table * tables];
  auto table = [&](int t) { return block ? block + per_table * t : nullptr; };
  auto release = [&] {
    if (!on_stack) delete[] block;
  };

  Problem p = problem_of(n, symmetric, zeros);
  p.xframe = Recurrence{Form::kPlain, alfa, beta, n, 1, table(0), table(1)};
  p.lower = Recurrence{form, alfa, beta, n, 1, table(2), table(3)};
  p.upper = Recurrence{
      form, beta, alfa, n, 1, symmetric ? nullptr : table(4), symmetric ? nullptr : table(5)};
  // The x frame serves Sturm counts and bisection; it is the Newton recurrence too where the
  // plain form is (alfa or beta beyond kModerate), and then keeps prepare's coefficients.
  bool ok = form == Form::kPlain ? prepare(p.xframe) : prepare_counts(p.xframe);
  if (ok && form == Form::kPlain) {
    // The plain form from x = 0 is the x frame itself.
    p.lower = p.xframe;
  } else if (ok) {
    ok = prepare(p.lower);
  }
  if (ok && !symmetric) ok = prepare(p.upper);
  if (!ok) {
    release();
    return false;
  }

  // The zeros handled directly: all of them, or the lower half when symmetric (the middle zero
  // of odd n is 1/2).
  const int half = n / 2;
  const int limit = symmetric ? half : n;
  const bool asymptotic =
      std::isless(alfa, kAsymptotic + 0.5) && std::isless(beta, kAsymptotic + 0.5);
  if (asymptotic) {
    asymptotic_start(n, alfa, beta, limit, zeros);
    newton_split(p, p.lower, false, 0, limit, false);
    if (!symmetric) newton_split(p, p.upper, true, 0, limit, false);
  } else {
    for (int i = 0; i < limit; ++i)
      zeros[i] = -0.5;
  }
  if (symmetric && n % 2 == 1) zeros[half] = 0.5;
  bool proven = false;
  // A zero's bracket does not depend on which others are marked, so that a zero searched once
  // would be found again where it was: once every zero has been searched (no asymptotic
  // starts), a set that fails its proof fails for good. After asymptotic starts a search may
  // move a zero next to one never searched, which is marked then and searched on the next
  // attempt.
  for (int attempt = 0; attempt < 3; ++attempt) {
    proven = (asymptotic || attempt > 0) && verify_and_mark(p, limit, true) == 0;
    if (proven || (attempt > 0 && !asymptotic)) break;
    if (!bisect_marked(p, limit)) {
      release();
      return false;
    }
    newton_split(p, p.lower, false, 0, limit, true);
    if (!symmetric) newton_split(p, p.upper, true, 0, limit, true);
  }
  // Only the smallest zeros move from here on, each between its neighbours: a proven set needs
  // the midpoints next to them counted again, the others stand.
  const int present = symmetric ? (n % 2 == 1 ? half + 1 : half) : n;
  const int refined = refine_smallest(p, limit, [&](int i, double& floor, double& ceiling) {
    floor = i > 0 ? zeros[i - 1] : 0.0;
    ceiling = i + 1 < present ? zeros[i + 1] : symmetric ? 0.5 : 1.0;
  });
  if (symmetric) {
    for (int i = 0; i < half; ++i)
      zeros[n - 1 - i] = 1.0 - zeros[i];
  }
  // A largest zero that rounds to 1 stands, where asked for, when proven (see verify_and_mark)
  // or the mirror image of a proven smallest zero.
  ok = verify_and_mark(p, limit, false, proven ? (refined > 1 ? refined : 1) : -1) == 0 &&
       (is_node_set(zeros, n) ||
        (top_may_round && bits_of(zeros[n - 1]) == bits_of(1.0) && is_node_set(zeros, n - 1)));
  release();
  return ok;
}

// The confirmation of given zeros (see jacobi_zeros_confirmed): Sturm counts at
// z_i -+ kConfirmReach. Count i below the left point and i + 1 below the right one for every i,
// with windows narrower than kConfirmFraction of the distance s_i from z_i to its nearer
// neighbour (0 and 1 counting as the neighbours of the outermost zeros): the n windows are
// disjoint and each holds an odd number of zeros, so, with n zeros in all, exactly one. A zero
// within 0.009 s_i of z_i also lies within 0.01 of its own spacing, since the true spacing is at
// least (1 - 2 * 0.009) s_i.
constexpr double kConfirmFraction = 0.009;
// The windows' half width, about 1e-9: a Newton correction of that size is what a settled
// search may leave. The plain recurrence in x places the sign change of P_n with an absolute
// error of a few hundred roundings of 1 at the degrees it is used for, far inside it; zeros
// closer than kConfirmReach / kConfirmFraction to each other or to an end are left undecided.
constexpr double kConfirmReach = 0x1p-30;
// Next to alfa, beta = -1 the coefficients' alfa + beta + 2 cancels: exponents that close to
// -1 are left undecided too.
constexpr double kConfirmNearMinusOne = 0x1p-10;

bool confirm(int n, double alfa, double beta, const double* z) {
  if (n < 1 || z == nullptr) return false;
  if (!(std::isfinite(alfa) && std::isfinite(beta) && std::isgreater(alfa, -1.0) &&
        std::isgreater(beta, -1.0)))
    return false;
  if (!is_node_set(z, n)) return false;
  if (std::isless(1.0 + alfa, kConfirmNearMinusOne) ||
      std::isless(1.0 + beta, kConfirmNearMinusOne))
    return false;
  for (int i = 0; i < n; ++i) {
    const double below = i > 0 ? z[i] - z[i - 1] : z[i];
    const double above = i + 1 < n ? z[i + 1] - z[i] : 1.0 - z[i];
    if (std::isless(kConfirmFraction * (below < above ? below : above), kConfirmReach))
      return false;
  }
  if (n == 1) {
    // The zero (1 + beta) / ((1 + alfa) + (1 + beta)) itself, to a few roundings (below 2^-50
    // of it): 1 + alfa and 1 + beta are exact next to -1, where alfa + beta + 2 would cancel.
    const double zero = (1.0 + beta) / ((1.0 + alfa) + (1.0 + beta));
    return std::isless(std::fabs(z[0] - zero) + 0x1p-50 * zero, kConfirmReach);
  }
  const std::size_t per_table = static_cast<std::size_t>(n) + 1;
  double local[kLocalTables];
  const bool on_stack = 2 * per_table <= kLocalTables;
  double* block = on_stack ? local : new (std::nothrow) double[2 * per_table];
  Recurrence r{Form::kPlain, alfa, beta, n, 1, block, block ? block + per_table : nullptr};
  bool ok = prepare_counts(r);
  // Points 2i and 2i + 1 are the two sides of z_i.
  for (int i0 = 0; ok && i0 < 2 * n; i0 += kLanes) {
    PlainLanes s;
    const int used = 2 * n - i0 < kLanes ? 2 * n - i0 : kLanes;
    for (int l = 0; l < kLanes; ++l) {
      const int point = i0 + (l < used ? l : 0);
      const double zi = z[point / 2];
      s.x[l] = point % 2 == 0 ? zi - kConfirmReach : zi + kConfirmReach;
    }
    count_changes(r, s);
    for (int l = 0; l < used; ++l) {
      const int point = i0 + l;
      const int zeros_below = n - static_cast<int>(0.5 * s.changes2[l]);
      ok = ok && zeros_below == point / 2 + point % 2;
    }
  }
  if (!on_stack) delete[] block;
  return ok;
}

}  // namespace

bool gauss_jacobi_zeros(int n, double alfa, double beta, double* zeros) {
  return compute(n, alfa, beta, zeros);
}

bool gauss_jacobi_zeros(int n, double alfa, double beta, double* zeros, ZeroSearch& search) {
  return compute(n, alfa, beta, zeros, false, &search);
}

bool gauss_jacobi_zeros_to_one(int n, double alfa, double beta, double* zeros) {
  return compute(n, alfa, beta, zeros, true);
}

bool jacobi_zeros_confirmed(int n, double alfa, double beta, const double* zeros) {
  return confirm(n, alfa, beta, zeros);
}

}  // namespace ocfem
