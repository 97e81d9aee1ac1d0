// The small degrees' path (see small_degree.hpp for the method and its references).
#include "accurate/small_degree.hpp"

#include <cmath>
#include <cstdint>

#include "accurate/node_set_proof.hpp"
#include "accurate/polish.hpp"
#include "accurate/starts.hpp"
#include "core/sturm.hpp"

namespace ocfem {
namespace jacobi {
namespace {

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
//   q_k = -(s (s - 1)) / ((k + b)(k + a + b)),  q_1 = -(a + b + 2) / (b + 1)
//   (relative_coefficients), c_k = -(((k - 1)(k - 1 + a)) s) / (((s - 2)(k + b))(k + a + b))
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
  // Written again below for every degree up to n; set here too, so that the closed starts' reads
  // of h_3 .. h_5 (n >= 3 only) are seen to be defined.
  t.h[3] = t.h[4] = t.h[5] = 0.0;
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

// The coefficients of A_2 .. A_6 = al_m + be_m A_0 in every lane (see small_pass_body), from
// u alone, and w = 1 / (1 - u).
template <int W>
struct SmallSeries {
  double u[W], w[W], al2[W], be2[W], al3[W], be3[W], al4[W], be4[W], al5[W], be5[W], al6[W], be6[W];
};

template <int W>
OCFEM_ALWAYS_INLINE void small_series(int n, double bl, double bu, double ab,
                                      const SmallLanes<W>& s, SmallSeries<W>& e) {
  const double gam = ab + 2.0;
  const double lam = static_cast<double>(n) * ((n + 1.0) + ab);
  OCFEM_LANE_LOOP
  for (int l = 0; l < W; ++l) {
    const double b1 = s.upper[l] != 0.0 ? bu : bl;  // b + 1 of the lane's frame
    const double ul = s.u[l];
    const double wl = 1.0 / (1.0 - ul);  // in [1, 4]
    double al[5], be[5];
    local_series(b1, gam, lam, ul, wl, al, be);
    e.u[l] = ul;
    e.w[l] = wl;
    e.al2[l] = al[0];
    e.be2[l] = be[0];
    e.al3[l] = al[1];
    e.be3[l] = be[1];
    e.al4[l] = al[2];
    e.be4[l] = be[2];
    e.al5[l] = al[3];
    e.be5[l] = be[3];
    e.al6[l] = al[4];
    e.be6[l] = be[4];
  }
}

// The step of fifth order (the reversion of the series) in every lane, from R_n and R_n' at u.
template <int W>
OCFEM_ALWAYS_INLINE void small_step(const SmallSeries<W>& e, const double* R, const double* Rp,
                                    SmallLanes<W>& s) {
  OCFEM_LANE_LOOP
  for (int l = 0; l < W; ++l) {
    const double Y1 = e.u[l] * Rp[l];
    const double size = std::fabs(Y1);
    const double value = std::fabs(R[l]);
    // The divisor is Y1 itself where the step is sound (see small_newton); elsewhere it keeps
    // |A_0| <= 2^60 and is at least 2^-1000. The floor is a multiple of w, not a constant:
    // against a constant the compiler would split the division into branches.
    const double r =
        1.0 / std::copysign(larger(larger(size, value * 0x1p-60), 0x1p-1000 * e.w[l]), Y1);
    const double a0 = R[l] * r;
    const double tau = -a0;
    const double a2 = e.al2[l] + e.be2[l] * a0;
    const double a3 = e.al3[l] + e.be3[l] * a0;
    const double a4 = e.al4[l] + e.be4[l] * a0;
    const double a5 = e.al5[l] + e.be5[l] * a0;
    const double a6 = e.al6[l] + e.be6[l] * a0;
    // The reversion's coefficients and the powers of tau side by side (short chains: the pass
    // is a chain of dependent operations at these degrees).
    double b3, b4, b5;
    series_reversion(a2, a3, a4, a5, b3, b4, b5);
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
  }
}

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
  SmallSeries<W> e;
  small_series<W>(n, bl, bu, ab, s, e);
  const double* u = e.u;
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
  small_step<W>(e, R, Rp, s);
  if constexpr (kCounts) {
    for (int l = 0; l < W; ++l)
      s.changes2[l] = changes2[l];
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

// Start values into zeros[0 .. limit): closed forms where there are (small_closed_starts), else
// as asymptotic_start, from x = 0 for the zeros whose angle in Gatteschi & Pittaluga's formula,
// (k + beta / 2 - 1/4) pi / rho, is below pi / 2 (their starts lie below 1/2, to a small
// correction), the rest from x = 1, in one set of angles (those from x = 1 in reverse order).
// The split is known beforehand, so that the two frames' angles are formed side by side.
bool small_starts(int n, double alfa, double beta, bool symmetric, const SmallTables& t,
                  double* zeros) {
  if (small_closed_starts(n, symmetric, t, zeros)) return true;
  const int limit = symmetric ? n / 2 : n;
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
  return true;
}

// The lanes: every zero of [0, limit) in the frame of its side (the lower one throughout when
// symmetric). The count points: the midpoints between neighbouring starts, up to the middle
// when symmetric (the mirror image holds the rest: 1/2 for odd n, the mirror image of the last
// start for even n is its neighbour).
struct SmallSet {
  int n, limit, points;
  bool symmetric;
  double u[kSmallDegree], point[kSmallDegree];
  bool upper[kSmallDegree];
  int below[kSmallDegree];
};

// The set's lanes and count points from the starts; false where they are not in order.
bool small_set_of(int n, bool symmetric, const double* zeros, SmallSet& s) {
  s.n = n;
  s.symmetric = symmetric;
  s.limit = symmetric ? n / 2 : n;
  s.points = symmetric ? n / 2 : n - 1;
  for (int i = 0; i < s.limit; ++i) {
    const double x = zeros[i];
    const double right = i + 1 < s.limit ? zeros[i + 1]
                         : !symmetric    ? 1.0
                         : n % 2 == 1    ? 0.5
                                         : 1.0 - x;
    if (!(std::isgreater(x, 0.0) && std::isless(x, right) && std::isless(x, 1.0))) return false;
    s.upper[i] = !symmetric && !std::isless(x, 0.5);
    s.u[i] = s.upper[i] ? 1.0 - x : x;
    if (i < s.points) s.point[i] = x + 0.5 * (right - x);
  }
  return true;
}

// The proof: i + 1 zeros below point i, and zero i between points i - 1 and i; the zeros into
// zeros[0 .. limit) (and 1/2 in the middle of odd symmetric sets).
bool small_proof(const SmallSet& s, double* zeros, ZeroSearch& record) {
  for (int i = 0; i < s.points; ++i) {
    if (s.below[i] != i + 1) return false;
    ++record.small_counts;
  }
  for (int i = 0; i < s.limit; ++i) {
    const double z = s.upper[i] ? 1.0 - s.u[i] : s.u[i];
    const double low = i > 0 ? s.point[i - 1] : 0.0;
    const double high = i < s.points ? s.point[i] : 1.0;
    if (!(std::isgreater(z, low) && std::isless(z, high))) return false;
    zeros[i] = z;
  }
  if (s.symmetric && s.n % 2 == 1) zeros[s.n / 2] = 0.5;
  return true;
}

// The series of refine_smallest brings the smallest zeros closer, each kept inside its bracket
// between the count points; then the mirror image, and, as in verify_and_mark, neighbours closer
// than kSeparation units in their last place go to the general path (each zero is the one of
// its bracket, but a zero next to a bracket's end could be its neighbour's).
bool small_finish(const SmallSet& s, double alfa, double beta, double* zeros) {
  const int n = s.n;
  Problem p = problem_of(n, s.symmetric, zeros);
  p.lower = Recurrence{Form::kRelative, alfa, beta, n, 1, nullptr, nullptr};
  refine_smallest(p, s.limit, [&s](int i, double& floor, double& ceiling) {
    floor = i > 0 ? s.point[i - 1] : 0.0;
    ceiling = i < s.points ? s.point[i] : 1.0;
  });
  if (s.symmetric) {
    for (int i = 0; i < n / 2; ++i)
      zeros[n - 1 - i] = 1.0 - zeros[i];
  }
  bool separated = true;
  for (int i = 0; i + 1 < n; ++i)
    separated = separated && bits_of(zeros[i]) + kSeparation < bits_of(zeros[i + 1]);
  return separated && is_node_set(zeros, n);
}

}  // namespace

bool small_zeros(int n, double alfa, double beta, double* zeros, ZeroSearch& record) {
  const bool symmetric = alfa == beta;
  SmallTables t;
  small_tables(n, alfa, beta, symmetric, t);
  SmallSet s;
  if (!small_starts(n, alfa, beta, symmetric, t, zeros) || !small_set_of(n, symmetric, zeros, s))
    return false;
  const bool settled = s.limit <= 4 && s.points <= 4
                           ? small_newton<4>(n, t, alfa, beta, symmetric, s.limit, s.upper, s.u,
                                             s.points, s.point, s.below, record.small_passes)
                           : small_newton<8>(n, t, alfa, beta, symmetric, s.limit, s.upper, s.u,
                                             s.points, s.point, s.below, record.small_passes);
  return settled && small_proof(s, zeros, record) && small_finish(s, alfa, beta, zeros);
}

}  // namespace jacobi
}  // namespace ocfem
