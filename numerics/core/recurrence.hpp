// The one three-term recurrence of the Jacobi polynomials on [0, 1] and the forms of its
// coefficients that every kernel of the zeros takes: plain, Reinsch's difference form about an
// end, and the one-division (cancellation-free where it matters) form of the plain one; one step
// of each form, and the lanes that carry kLanes evaluations side by side.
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
// The fixed order keeps its own frozen coefficients (fixed_order/jacobi.cpp), apart from these.
#ifndef OCFEM_NUMERICS_CORE_RECURRENCE_HPP
#define OCFEM_NUMERICS_CORE_RECURRENCE_HPP

#include <cmath>
#include <cstddef>
#include <memory>
#include <new>

#include "core/cpu_variants.hpp"
#include "core/scaled.hpp"

namespace ocfem {
namespace jacobi {

constexpr int kLanes = 8;
constexpr int kChunk = 256;  // coefficients made on the spot per block when there is no table
// About what one degree of the recurrence costs per point in a Sturm count or a Newton step on
// one thread, for the choice of threads.
constexpr double kDegreeNanoseconds = 1.0;
// Room on the stack for the coefficient tables of degrees up to about 64.
constexpr std::size_t kLocalTables = 6 * 65;

// Reinsch's form is used while alfa, beta <= kModerate: its coefficients then change a
// magnitude by at most 2^30 per step from degree 3 on (see relative_steps).
constexpr double kModerate = 1024.0;
// The plain recurrence is checked for rescaling only every scaled::kCheckEvery steps while
// every h_k >= 2^-58 (one step then shrinks the pair (P_{k-1}, P_k) by at most h_k / 2 and grows
// it by at most 2); below that every s-th step, s the largest with (h / 2)^s >= 2^-480 for the
// least h (so that from kLow nothing leaves the normal doubles before the next check), at least
// every step, and below 2^-480 no double node set is attempted (alfa or beta near 1e72 and
// beyond).
constexpr double kSparseChecksFloor = 0x1p-58;
constexpr double kCoefficientFloor = 0x1p-480;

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
// (Templates on the floating-point type: polish.cpp takes the same coefficients in long double.)
template <class T>
OCFEM_ALWAYS_INLINE T degree_sum(T m, T a, T b, T ab) {
  return m == T(2) ? (1 + a) + (1 + b) : m + ab;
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
// q_1 alone, and q_k, c_k for k >= 2 together (their sums shared), from ab = a + b.
template <class T>
OCFEM_ALWAYS_INLINE T relative_q1(T a, T b, T ab) {
  return -degree_sum(T(2), a, b, ab) / (b + 1);
}

template <class T>
OCFEM_ALWAYS_INLINE void relative_coefficients(int k, T a, T b, T ab, T& q, T& c) {
  const T kd = k;
  const T s = 2 * kd + ab;
  // k + a + b and s - 2 by degree_sum, both (1 + a) + (1 + b) at k = 2.
  const T kab = k == 2 ? (1 + a) + (1 + b) : kd + ab;
  const T s2 = k == 2 ? kab : (2 * kd - 2) + ab;
  q = -(s / (kd + b)) * (((2 * kd - 1) + ab) / kab);
  c = -((kd - 1) / (kd + b)) * (((kd - 1) + a) / kab) * (s / s2);
}

// q_k and c_k as relative_coefficients with one division each, at degree kd, seen from the
// end where the weight's exponent is b (a at the other end, ab = a + b):
//   q_k = -(s (s - 1)) / ((k + b)(k + a + b)),  c_k = -(((k - 1)(k - 1 + a)) s) / (((s - 2)(k +
//   b))(k + a + b)),
// for the small degrees' tables, where every factor is below 2^7 (small_degree.cpp).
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

  // The coefficients of degree k, from the table where there is one.
  void at(int k, double& f, double& s) const {
    if (first) {
      f = first[k];
      s = second[k];
      return;
    }
    make(k, f, s);
  }

  void make(int k, double& f, double& s) const {
    if (form == Form::kPlain) {
      if (one_division) {
        monic_coefficients<true>(k, a, b, f, s);
      } else {
        plain_coefficients(k, a, b, f, s);
      }
    } else {
      relative_coefficients(k, a, b, a + b, f, s);
    }
  }
};

// Fills the table (if any) and checks every coefficient: false when one is not finite, or, in
// the plain form, when some h_k falls below kCoefficientFloor.
bool prepare(Recurrence& r);

// The plain form's table for Sturm counts and bisection: from the one-division coefficients while
// alfa, beta <= kModerate and a table is at hand, else the quotient-by-quotient ones.
bool prepare_counts(Recurrence& r);

// Rescales the lanes whose largest magnitude among the given mantissas has left
// [kLow, kHigh]; the exponent of each lane absorbs the shift. The sum of the four magnitudes
// stands for the largest: it lies within a factor 4 of it, which costs 2 of the 22 bits of margin
// that scaled.hpp leaves above the subnormals, and it takes no comparison per value. With
// kPairOnly the pair (v0, v1) alone, without an exponent (v2, v3 and e untouched): a Sturm
// count keeps only the signs.
template <bool kPairOnly = false>
inline void rescale_lanes(double* v0, double* v1, double* v2, double* v3, int* e) {
  double big[kLanes];
  bool any = false;
  // The values are finite (the bounds of each kernel keep them so), so these ordered
  // comparisons, which the vectoriser may make signalling, meet no NaN.
  for (int l = 0; l < kLanes; ++l) {
    big[l] = kPairOnly
                 ? std::fabs(v0[l]) + std::fabs(v1[l])
                 : (std::fabs(v0[l]) + std::fabs(v1[l])) + (std::fabs(v2[l]) + std::fabs(v3[l]));
    any |= (big[l] > scaled::kHigh) | (big[l] < scaled::kLow);
  }
  if (!any) return;
  for (int l = 0; l < kLanes; ++l) {
    if (!scaled::needs_rescale(big[l])) continue;
    const int shift = scaled::normalising_shift(big[l]);
    v0[l] = scaled::times_two_to(v0[l], shift);
    v1[l] = scaled::times_two_to(v1[l], shift);
    if constexpr (!kPairOnly) {
      v2[l] = scaled::times_two_to(v2[l], shift);
      v3[l] = scaled::times_two_to(v3[l], shift);
      e[l] -= shift;
    }
  }
}

struct RelativeLanes {
  double u[kLanes];
  double R[kLanes], D[kLanes], Rp[kLanes], Dp[kLanes];
  int e[kLanes];
};

// One degree of Reinsch's form in u with its derivative in u (see relative_steps):
//   D_k = u q_k R_{k-1} - c_k D_{k-1},  R_k = R_{k-1} + D_k, and the same differentiated,
//   D_k' = q_k (R_{k-1} + u R_{k-1}') - c_k D_{k-1}',  R_k' = R_{k-1}' + D_k'.
template <class T>
OCFEM_ALWAYS_INLINE void reinsch_step(T u, T q, T c, T& R, T& D, T& Rp, T& Dp) {
  const T uq = u * q;
  const T d = uq * R - c * D;
  const T dp = q * R + uq * Rp - c * Dp;
  R += d;
  D = d;
  Rp += dp;
  Dp = dp;
}

// Room for coefficient tables of `count` doubles: on the stack up to kLocalTables, else from the
// heap with nothrow. data() is null where that was refused: the kernels then make their
// coefficients on the spot (run_degrees), with the same bits.
class TableRoom {
 public:
  explicit TableRoom(std::size_t count)
      : heap_(count <= kLocalTables ? nullptr : new (std::nothrow) double[count]),
        data_(count <= kLocalTables ? local_ : heap_.get()) {}
  TableRoom(const TableRoom&) = delete;
  TableRoom& operator=(const TableRoom&) = delete;
  double* data() const { return data_; }

 private:
  double local_[kLocalTables];
  std::unique_ptr<double[]> heap_;
  double* data_;
};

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

// R_n(u) and R_n'(u) of the difference form in all lanes (s.u in, the rest out).
void evaluate_relative(const Recurrence& r, RelativeLanes& s);

}  // namespace jacobi
}  // namespace ocfem

#endif
