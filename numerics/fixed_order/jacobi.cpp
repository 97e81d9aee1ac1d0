// The zeros of the monic Jacobi polynomial on [0, 1] in the library's fixed order of operations.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "accurate/gauss_jacobi.hpp"
#include "core/cpu_variants.hpp"
#include "core/scaled.hpp"
#include "core/sturm.hpp"
#include "fixed_order/fixed_order.hpp"

namespace ocfem {
namespace {

// The fixed order's own constants, kept because hosts know its results to the bit: each search
// for zero i > 1 starts 0.01 above zero i - 1, and stops after its first step below 1e-8. The
// step bound only ends searches that never settle.
constexpr double kStartOffset = 0.01;
constexpr double kStepTolerance = 1e-8;
constexpr int kMaxSteps = 1000;

// Parameters beyond 2^250 are refused before any arithmetic: the denominator of h_k below grows
// like s^4 with s = 2k + alfa + beta and would overflow from about 1e77.
constexpr double kLargestExponentParameter = 0x1p+250;

// An iterate further than this from 0 ends its search as failed. There the polynomial of degree
// n >= 3 is at least |x|^3 / 2 > 2^1023 in the unscaled order, so no valid search gets there; it
// also keeps every step of the scaled recurrence below the growth 2^401 per step (see
// scaled_newton_ratio). Degrees 1 and 2 take at most one step and are allowed up to 2^510.
constexpr double kFarIterate = 0x1p+400;
constexpr double kFarIterateLowDegree = 0x1p+510;

// Below this distance from a zero already found an iterate ends its search as failed: the
// Maehly sum would divide by (nearly) zero. Only a search converging on a found zero a second
// time comes this close; at distance 0 the unscaled order itself stops there, on the found
// zero again, which is where the iterate is left. With terms below 2^960 the sum of fewer than
// 2^31 of them stays finite.
constexpr double kNearestToFoundZero = 0x1p-960;

// Coefficients of the three-term recurrence of the monic polynomials orthogonal on [0, 1] under
// x^beta (1 - x)^alfa: the recurrence of the Jacobi polynomials P^(alfa, beta) (Abramowitz &
// Stegun 22.7.1; Gautschi, Orthogonal Polynomials: Computation and Approximation, 2004,
// table 1.1) mapped from [-1, 1] to [0, 1] by x = (1 + t) / 2 and made monic:
//
//   P_0 = 1,  P_1 = x - (beta + 1) / (alfa + beta + 2),
//   P_k = (x - g_k) P_{k-1} - h_k P_{k-2},        s = 2k + alfa + beta,
//   g_k = (1 - (alfa^2 - beta^2) / ((s - 1)^2 - 1)) / 2,
//   h_k = (k - 1)(k + alfa - 1)(k + beta - 1)(k + alfa + beta - 1) / ((s - 3)(s - 2)^2 (s - 1)).
//
// Where alfa + beta = -1 the factor k + alfa + beta - 1 = s - 3 cancels in h_2, which is then
// (1 + alfa)(1 + beta) / ((s - 2)^2 (s - 1)). The operations run in the order hosts know.
struct Coefficients {
  double g;
  double h;
};

// False, with nothing divided, when a denominator is zero: only at the border alfa + beta = -2,
// where the unscaled order divides by zero and no valid search follows.
bool coefficients(int k, double alfa, double beta, Coefficients& c) {
  const double degree = k;
  const double s = 2.0 * degree + alfa + beta;
  const double g_denominator = (s - 1.0) * (s - 1.0) - 1.0;
  const double cancelling_factor = degree + alfa + beta - 1.0;  // k + alfa + beta - 1
  const bool cancelled = k == 2 && (cancelling_factor == 0.0 || s - 3.0 == 0.0);
  const double h_denominator = cancelled ? (s - 2.0) * (s - 2.0) * (s - 1.0)
                                         : (s - 3.0) * ((s - 2.0) * (s - 2.0)) * (s - 1.0);
  if (g_denominator == 0.0 || h_denominator == 0.0) return false;
  c.g = (1.0 - (alfa * alfa - beta * beta) / g_denominator) * 0.5;
  if (cancelled) {
    c.h = (1.0 + alfa) * (1.0 + beta) / h_denominator;
  } else {
    c.h = (degree - 1.0) * (degree + alfa - 1.0) * (degree + beta - 1.0) * cancelling_factor /
          h_denominator;
  }
  return true;
}

bool first_degree_defined(double alfa, double beta) {
  return alfa + beta + 2.0 != 0.0;
}

// The zero of P_1, (beta + 1) / (alfa + beta + 2); P_1(x) = x - first_zero.
double first_zero(double alfa, double beta) {
  return (beta + 1.0) / (alfa + beta + 2.0);
}

// Parameters the kernels accept for arithmetic at all: finite and at most 2^250 in size. Quiet
// comparisons: a NaN is refused without an exception.
bool parameters_computable(double alfa, double beta) {
  return std::islessequal(std::fabs(alfa), kLargestExponentParameter) &&
         std::islessequal(std::fabs(beta), kLargestExponentParameter);
}

// The rare rescale of the four values, kept out of line so that the recurrence keeps its
// registers.
OCFEM_COLD void rescale_pairs(double& p_before, double& d_before, double& p_last, double& d_last,
                              int& exponent) {
  double window[4] = {p_before, d_before, p_last, d_last};
  scaled::rescale_together(window, 4, exponent);
  p_before = window[0];
  d_before = window[1];
  p_last = window[2];
  d_last = window[3];
}

// How an evaluation of the Newton ratio watches the range of the unscaled order.
enum class Tracking {
  kNone,   // not at all
  kExact,  // every value of every step, by its exponent
  kBound,  // a few running minima that, when they pass, prove the exact test passes
};

// P_n(x) / P_n'(x) by the recurrence above and its derivative,
//
//   D_0 = 0,  D_1 = 1,  D_k = (x - g_k) D_{k-1} + P_{k-1} - h_k D_{k-2},
//
// run on mantissas that share one exponent (scaled.hpp): the recurrence is linear and
// homogeneous in the pairs (P, D), so rescaling all four by a power of two leaves every rounding
// as in the unscaled order wherever that order stays normal, and the quotient needs no exponent.
// The four are checked after every step, not every kCheckEvery steps, because one step may
// shrink them by far more than 2^kStepBits (h_k is as small as 2^-253 at alfa = 2^250); it grows
// them by at most |x - g_k| + h_k + 1 <= 2^401, since for alfa, beta > -1 g_k lies in (0, 1),
// h_k <= 1/4 (it is the square of an off-diagonal entry of the Jacobi matrix, whose eigenvalues
// lie in [0, 1]) and |x| <= kFarIterate, which leaves the mantissas below 2^(520 + 401 + 1).
//
// zero_of_p1 is the zero of P_1 and `coefficient(k, c)` supplies g_k and h_k, or returns false
// where they are undefined (the result is then NaN). Unless kMode is kNone the evaluation also
// tells, through in_range, whether every value of the unscaled order, the products and sums
// inside each step included, was zero or normal (NormalRange: an exact test on the true
// exponent), and the quotient a finite number.
//
// kExact tests the nine values of each step one by one. kBound (see RangeBound below) keeps two
// running minima instead and turns in_range false where they do not prove the nine normal; the
// caller then repeats the evaluation with kExact, which gives the same bits and the exact
// verdict. The arithmetic is the same in every mode.
struct RangeBound;

template <Tracking kMode, class CoefficientSource>
double scaled_newton_ratio(int n, double zero_of_p1, double x, const CoefficientSource& coefficient,
                           bool& in_range, double smallest_h = 0.0);

// The bound behind Tracking::kBound. Its premises, checked by the caller for the node set and
// the point: every g_k and h_k finite with |g_k| <= 2, 0 < h_k <= 1, |zero_of_p1| <= 2 and
// |x| <= 2^400. Then each step starts from four mantissas of at most 2^520 (the band, or at most
// 2 after a rescale; P_1 at most 2^401), so its products and sums stay below
// (2^400 + 2 + 1 + 1) 2^520 < 2^922, and at an exponent e <= 0 no value exceeds the normal
// range. Below it, with S the smallest magnitude of the states (P_k, D_k) that enter or leave
// the steps of one exponent, X the smallest |x - g_k| and H the smallest h_k, rounding being
// monotone:
//
//   |x - g_k| >= X,   |P_k|, |D_k| >= S,   |(x - g_k) P|, |(x - g_k) D| >= fl(X S),
//   |h_k P|, |h_k D| >= fl(H S),
//   (x - g_k) D_{k-1} + P_{k-1}, if not zero, >= the smaller unit in the last place of its two
//   terms > min(fl(X S), S) 2^-53 (the exact sum of two doubles is a multiple of it),
//
// so the nine values of every step are zero or normal when X >= 2^-1022 and S, fl(X S),
// fl(H S) and min(fl(X S), S) 2^-53 are at least the smallest normal mantissa at e. An exact
// zero among the states or in x - g_k makes S or X zero: the bound fails, and the exact test
// decides. The only zero it passes is h_2 D_0 = 0, which the exact test passes too.
//
// The minima are kept on the bit patterns of the magnitudes, which order as unsigned integers as
// the magnitudes do, so that each step adds two conditional moves and no branch.
struct RangeBound {
  double smallest_h;
  std::uint64_t smallest_state = magnitude_bits(1.0);      // S, over the current exponent
  std::uint64_t smallest_x_minus_g = magnitude_bits(2.0);  // X, over the whole evaluation
  bool proven = true;

  static std::uint64_t magnitude_bits(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b & 0x7fffffffffffffffu;
  }
  static double of_bits(std::uint64_t b) {
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
  }
  void enter_state(double v) {
    const std::uint64_t a = magnitude_bits(v);
    smallest_state = a < smallest_state ? a : smallest_state;
  }
  void enter_x_minus_g(double v) {
    const std::uint64_t a = magnitude_bits(v);
    smallest_x_minus_g = a < smallest_x_minus_g ? a : smallest_x_minus_g;
  }
  // Closes the steps run at the exponent e.
  void close(int e) {
    if (e > 0 || e < scaled::kMinExponent - scaled::kMaxExponent) {
      proven = false;  // above the bound's reach, or no mantissa is admissible
      return;
    }
    // NormalRange(e).low for e <= 0, 2^(-1022 - e), made from its bits.
    const double lowest = of_bits(static_cast<std::uint64_t>(-e + 1) << 52);
    const double s = of_bits(smallest_state);
    const double x = of_bits(smallest_x_minus_g);
    const double x_times_s = x * s;  // both at most 2^522: no overflow
    const double smaller = std::isless(x_times_s, s) ? x_times_s : s;
    proven = proven && std::isgreaterequal(x, 0x1p-1022) && std::isgreaterequal(s, lowest) &&
             std::isgreaterequal(x_times_s, lowest) &&
             std::isgreaterequal(smallest_h * s, lowest) &&
             std::isgreaterequal(smaller * 0x1p-53, lowest);
  }
};

template <Tracking kMode, class CoefficientSource>
double scaled_newton_ratio(int n, double zero_of_p1, double x, const CoefficientSource& coefficient,
                           bool& in_range, double smallest_h) {
  constexpr bool kExact = kMode == Tracking::kExact;
  constexpr bool kBound = kMode == Tracking::kBound;
  double p_before = 1.0;           // P_{k-2}
  double d_before = 0.0;           // D_{k-2}
  double p_last = x - zero_of_p1;  // P_{k-1}
  double d_last = 1.0;             // D_{k-1}
  int exponent = 0;                // all four are mantissas times 2^exponent
  const scaled::NormalRange unscaled(0);
  scaled::NormalRange normal = unscaled;  // the admissible mantissas at this exponent
  RangeBound bound{smallest_h};
  if (kMode != Tracking::kNone) in_range = in_range && unscaled.holds(p_last);
  if (kBound) bound.enter_state(p_last);  // with P_0 = D_1 = 1 already in S; D_0 = 0 is not
  for (int k = 2; k <= n; ++k) {
    Coefficients c;
    if (!coefficient(k, c)) {
      in_range = false;
      return std::numeric_limits<double>::quiet_NaN();
    }
    const double x_minus_g = x - c.g;
    const double p_lead = x_minus_g * p_last;
    const double p_tail = c.h * p_before;
    const double p_next = p_lead - p_tail;
    const double d_lead = x_minus_g * d_last;
    const double d_lead_plus_p = d_lead + p_last;
    const double d_tail = c.h * d_before;
    const double d_next = d_lead_plus_p - d_tail;
    if (kExact) {
      in_range = in_range && unscaled.holds(x_minus_g) && normal.holds(p_lead) &&
                 normal.holds(p_tail) && normal.holds(p_next) && normal.holds(d_lead) &&
                 normal.holds(d_lead_plus_p) && normal.holds(d_tail) && normal.holds(d_next);
    }
    if (kBound) {
      bound.enter_x_minus_g(x_minus_g);
      bound.enter_state(p_next);
      bound.enter_state(d_next);
    }
    p_before = p_last;
    d_before = d_last;
    p_last = p_next;
    d_last = d_next;
    // The older pair was in the band when it was the newer one; only the newer one is tested.
    if (!scaled::in_band(std::fabs(p_last) + std::fabs(d_last))) {
      const int old_exponent = exponent;
      rescale_pairs(p_before, d_before, p_last, d_last, exponent);
      if (exponent != old_exponent) {
        if (kExact) normal = scaled::NormalRange(exponent);
        if (kBound) {
          bound.close(old_exponent);
          bound.smallest_state = RangeBound::magnitude_bits(p_before);
          bound.enter_state(d_before);
          bound.enter_state(p_last);
          bound.enter_state(d_last);
        }
      }
    }
  }
  const double ratio = scaled::quotient(p_last, d_last);
  if (kBound) {
    bound.close(exponent);
    in_range = in_range && bound.proven;
  }
  if (kMode != Tracking::kNone) in_range = in_range && unscaled.holds(ratio);
  return ratio;
}

// The coefficients of degrees 2 .. n, made once per node set: on the stack up to degree
// kStackDegree + 1, above it from the heap. Where the heap has nothing, data() is null and the
// coefficients are made on the spot, step by step, with the same bits.
constexpr int kStackDegree = 64;

class CoefficientTable {
 public:
  // `coefficient(k, c)` as for scaled_newton_ratio; a degree where it returns false leaves the
  // table undefined.
  template <class CoefficientSource>
  CoefficientTable(int n, const CoefficientSource& coefficient) {
    if (n < 2) return;
    if (n <= kStackDegree + 1) {
      table_ = stack_;
    } else {
      heap_.reset(new (std::nothrow) Coefficients[static_cast<size_t>(n) - 1]);
      table_ = heap_.get();
    }
    if (table_ == nullptr) return;
    for (int k = 2; k <= n; ++k) {
      if (!coefficient(k, table_[k - 2])) {
        defined_ = false;
        return;
      }
    }
  }

  CoefficientTable(const CoefficientTable&) = delete;
  CoefficientTable& operator=(const CoefficientTable&) = delete;

  const Coefficients* data() const { return table_; }
  bool defined() const { return defined_; }

 private:
  Coefficients stack_[kStackDegree];
  std::unique_ptr<Coefficients[]> heap_;
  Coefficients* table_ = nullptr;
  bool defined_ = true;
};

struct FromTable {
  const Coefficients* table;
  bool operator()(int k, Coefficients& c) const {
    c = table[k - 2];
    return true;
  }
};

struct OnTheSpot {
  double alfa, beta;
  bool operator()(int k, Coefficients& c) const { return coefficients(k, alfa, beta, c); }
};

// The same recurrence with coefficients free of cancellation, for judging the fixed order's
// zeros independently. From a1 = 1 + alfa, b1 = 1 + beta (exact for alfa, beta in [-1, -1/2],
// by Sterbenz's lemma) and u = a1 + b1 = alfa + beta + 2, with s = 2k - 2 + u:
//
//   P_1 = x - b1 / u,
//   g_k = (4(k-1)(k-2) + 4(k-1) a1 + 4(k-2) b1 + 2 b1 u) / (2 s (s - 2)),
//   h_k = (k-1)(k-2+a1)(k-2+b1)(k-3+u) / ((s-3)(s-2)^2(s-1)),   h_2 = a1 b1 / (u^2 (1 + u)).
//
// The numerator of g_k is (s - 2) s - (alfa^2 - beta^2) multiplied out; every sum here has terms
// of one sign, so each coefficient is good to a few units in the last place also where alfa or
// beta nears -1, where the fixed order's (s - 1)^2 - 1 and alfa^2 - beta^2 cancel.
struct CancellationFree {
  double a1, b1, u;
  bool operator()(int k, Coefficients& c) const {
    const double degree = k;
    const double s = 2.0 * degree - 2.0 + u;
    const double g_denominator = 2.0 * s * (s - 2.0);
    const double h_denominator =
        k == 2 ? u * u * (1.0 + u) : (s - 3.0) * ((s - 2.0) * (s - 2.0)) * (s - 1.0);
    if (!(g_denominator > 0.0) || !(h_denominator > 0.0)) return false;
    c.g = (4.0 * (degree - 1.0) * (degree - 2.0) + 4.0 * (degree - 1.0) * a1 +
           4.0 * (degree - 2.0) * b1 + 2.0 * b1 * u) /
          g_denominator;
    c.h = k == 2 ? a1 * b1 / h_denominator
                 : (degree - 1.0) * (degree - 2.0 + a1) * (degree - 2.0 + b1) * (degree - 3.0 + u) /
                       h_denominator;
    return true;
  }
};

// A zero of the fixed order counts as confirmed when the Newton correction |P_n / P_n'| of the
// cancellation-free evaluation is at most this (the search's own tolerance is 1e-8 per step, and
// its last step leaves a correction of order step^2 below it) and below a quarter of the gaps to
// its neighbours, so that no zero of P_n is counted twice.
constexpr double kConfirmedCorrection = 1e-9;
// ... and below a hundredth of its distance to the nearer end of [0, 1].
constexpr double kEndCorrectionRatio = 100.0;

// The corrections |P_n(z) / P_n'(z)| at count <= kVectorBlock points side by side, from the
// coefficient table: for each degree one pass over the points, each running exactly the
// arithmetic of scaled_newton_ratio (the same operations in the same order, vector operations
// rounding as the scalar ones), so that each correction has the bits of the scalar evaluation.
// The scalar form rescales a point's four values after a step where |P_k| + |D_k| has left
// [kLow, kHigh]; here a pass marks, by the exponent field of that sum and with integer
// arithmetic only, each point whose sum may have left it (exponent below that of kLow, or at
// least that of kHigh), and the rare pass that marks one rescales, point by point, exactly where
// the scalar form's own test asks for it.
constexpr std::int64_t kBandLowField = 1023 - 520;   // the exponent field of kLow
constexpr std::int64_t kBandHighField = 1023 + 519;  // below that of kHigh
static_assert(scaled::kLow == 0x1p-520 && scaled::kHigh == 0x1p+520, "band fields");

OCFEM_CLONES
void corrections_side_by_side(int n, double zero_of_p1, const Coefficients* table, const double* z,
                              int count, double* correction) {
  double p_before[kVectorBlock], d_before[kVectorBlock], p_last[kVectorBlock], d_last[kVectorBlock];
  int exponent[kVectorBlock];
  for (int t = 0; t < count; ++t) {
    p_before[t] = 1.0;
    d_before[t] = 0.0;
    p_last[t] = z[t] - zero_of_p1;
    d_last[t] = 1.0;
    exponent[t] = 0;
  }
  for (int k = 2; k <= n; ++k) {
    const double g = table[k - 2].g;
    const double h = table[k - 2].h;
    std::int64_t outside = 0;  // negative once a point's sum may have left the band
    for (int t = 0; t < count; ++t) {
      const double x_minus_g = z[t] - g;
      const double p_lead = x_minus_g * p_last[t];
      const double p_tail = h * p_before[t];
      const double p_next = p_lead - p_tail;
      const double d_lead = x_minus_g * d_last[t];
      const double d_lead_plus_p = d_lead + p_last[t];
      const double d_tail = h * d_before[t];
      const double d_next = d_lead_plus_p - d_tail;
      p_before[t] = p_last[t];
      d_before[t] = d_last[t];
      p_last[t] = p_next;
      d_last[t] = d_next;
      const double sum = std::fabs(p_next) + std::fabs(d_next);
      std::uint64_t sum_bits;
      std::memcpy(&sum_bits, &sum, sizeof sum_bits);
      const std::int64_t field = static_cast<std::int64_t>(sum_bits >> 52);  // 2048 up: sign
      outside |= (field - kBandLowField) | (kBandHighField - field);
    }
    if (outside < 0) {
      for (int t = 0; t < count; ++t) {
        if (!scaled::in_band(std::fabs(p_last[t]) + std::fabs(d_last[t]))) {
          rescale_pairs(p_before[t], d_before[t], p_last[t], d_last[t], exponent[t]);
        }
      }
    }
  }
  for (int t = 0; t < count; ++t)
    correction[t] = std::fabs(scaled::quotient(p_last[t], d_last[t]));
}

// True when each of the m sorted zeros z is confirmed (alfa, beta > -1, computable). The
// corrections come side by side from a table of the coefficients, or, should the heap have no
// room for it, one by one with the coefficients made on the spot: the same bits either way.
bool zeros_confirmed(int n, double alfa, double beta, const double* z, int m) {
  const CancellationFree source{1.0 + alfa, 1.0 + beta, (1.0 + alfa) + (1.0 + beta)};
  const double zero_of_p1 = source.b1 / source.u;
  const CoefficientTable table(n, source);
  if (!table.defined()) return false;  // every correction would be NaN
  double block[kVectorBlock];
  for (int i0 = 0; i0 < m; i0 += kVectorBlock) {
    const int count = m - i0 < kVectorBlock ? m - i0 : kVectorBlock;
    if (table.data() != nullptr) {
      corrections_side_by_side(n, zero_of_p1, table.data(), z + i0, count, block);
    } else {
      for (int t = 0; t < count; ++t) {
        bool unused = true;
        block[t] = std::fabs(
            scaled_newton_ratio<Tracking::kNone>(n, zero_of_p1, z[i0 + t], source, unused));
      }
    }
    for (int t = 0; t < count; ++t) {
      const int i = i0 + t;
      const double correction = block[t];
      if (!std::islessequal(correction, kConfirmedCorrection)) return false;
      // Next to an end the correction must be small relative to the zero's own distance from
      // it, as it is relative to its neighbours: a zero near 0 or 1 stands only when close
      // relative to itself.
      if (!std::isless(kEndCorrectionRatio * correction, z[i] < 0.5 ? z[i] : 1.0 - z[i]))
        return false;
      if (i > 0 && !std::isless(4.0 * correction, z[i] - z[i - 1])) return false;
      if (i + 1 < m && !std::isless(4.0 * correction, z[i + 1] - z[i])) return false;
    }
  }
  return true;
}

// The Newton corrections for one node set: from the table where there is one. The checked
// search bounds the range of each evaluation (Tracking::kBound) where the table meets the
// bound's premises, and repeats it with the exact test only where the bound does not prove it.
class NewtonRatio {
 public:
  NewtonRatio(int n, double alfa, double beta)
      : n_(n),
        alfa_(alfa),
        beta_(beta),
        table_(n, OnTheSpot{alfa, beta}),
        zero_of_p1_(first_degree_defined(alfa, beta) ? first_zero(alfa, beta) : 0.0) {
    bounded_ = table_.data() != nullptr && table_.defined() &&
               std::islessequal(std::fabs(zero_of_p1_), 2.0);
    smallest_h_ = 1.0;
    for (int k = 2; bounded_ && k <= n; ++k) {
      const Coefficients& c = table_.data()[k - 2];
      bounded_ = std::islessequal(std::fabs(c.g), 2.0) && std::isgreater(c.h, 0.0) &&
                 std::islessequal(c.h, 1.0);
      smallest_h_ = std::isless(c.h, smallest_h_) ? c.h : smallest_h_;
    }
  }

  bool defined() const { return table_.defined() && first_degree_defined(alfa_, beta_); }

  template <bool kTrackRange>
  double at(double x, bool& in_range) const {
    if (table_.data() != nullptr) {
      const FromTable source{table_.data()};
      if (!kTrackRange) {
        return scaled_newton_ratio<Tracking::kNone>(n_, zero_of_p1_, x, source, in_range);
      }
      if (bounded_ && std::islessequal(std::fabs(x), kFarIterate)) {
        bool proven = true;
        const double ratio =
            scaled_newton_ratio<Tracking::kBound>(n_, zero_of_p1_, x, source, proven, smallest_h_);
        if (proven) return ratio;
      }
      return scaled_newton_ratio<Tracking::kExact>(n_, zero_of_p1_, x, source, in_range);
    }
    const OnTheSpot source{alfa_, beta_};
    return scaled_newton_ratio < kTrackRange
               ? Tracking::kExact
               : Tracking::kNone > (n_, zero_of_p1_, x, source, in_range);
  }

  double far_iterate() const { return n_ <= 2 ? kFarIterateLowDegree : kFarIterate; }

 private:
  int n_;
  double alfa_;
  double beta_;
  CoefficientTable table_;
  double zero_of_p1_;
  bool bounded_ = false;     // the table meets the premises of RangeBound
  double smallest_h_ = 1.0;  // H of RangeBound
};

// The search ends when a step is below the tolerance, or its length is NaN: the fixed order's
// test, with a quiet comparison.
bool settled(double x, double x_old) {
  const double step = std::fabs(x - x_old);
  return std::isless(step, kStepTolerance) || std::isnan(step);
}

bool sane_iterate(double x, double far) {
  return std::islessequal(std::fabs(x), far);
}

// Finds m zeros of the degree-n polynomial, in the order of the search, into z[0 .. m - 1], by
// Newton's method with Maehly's deflation (H. Maehly, Z. Angew. Math. Phys. 5, 1954, 260-263;
// Stoer & Bulirsch, Introduction to Numerical Analysis, sec. 5.5): with r = P_n(x) / P_n'(x)
// and S = sum over the zeros z_j found so far of 1 / (x - z_j),
//
//   x <- x - r / (1 - r S),
//
// which is Newton's step for P_n(x) / prod_j (x - z_j). Zero 0 starts from x = 0 with the plain
// step x <- x - r; zero i starts from z_{i-1} + 0.01.
//
// A search fails, and returns false, when it hits the step bound, when its step turns NaN, when
// an iterate leaves [-far, far] or comes within kNearestToFoundZero of a found zero, or (with
// kTrackRange) when a value of its unscaled order leaves the normal range. Leaving [-far, far]
// and meeting a found zero end it at once: the first leaves NaN, the second the iterate, which
// is where the unscaled order would stop when it meets the zero exactly. The range test only
// marks the search, which runs on to its end; with kTrackRange a failed search then ends the
// work, the zeros not yet searched for left NaN.
template <bool kTrackRange>
bool search_zeros(const NewtonRatio& ratio, int m, double* z) {
  const double far = ratio.far_iterate();
  const scaled::NormalRange unscaled(0);
  bool valid = true;
  for (int i = 0; i < m; ++i) {
    double x = i == 0 ? 0.0 : z[i - 1] + kStartOffset;
    bool converged = false;
    for (int step = 0; step < kMaxSteps; ++step) {
      double inverse_distance_sum = 0.0;  // S
      bool meets_found_zero = false;
      for (int j = 0; j < i; ++j) {
        const double distance = x - z[j];
        if (std::isless(std::fabs(distance), kNearestToFoundZero)) {
          meets_found_zero = true;
          break;
        }
        inverse_distance_sum += 1.0 / distance;
      }
      if (meets_found_zero) break;
      const double x_old = x;
      bool in_range = true;
      const double r = ratio.template at<kTrackRange>(x_old, in_range);
      if (i == 0) {
        x = x_old - r;
      } else {
        const double r_times_sum = scaled::product(r, inverse_distance_sum);
        const double deflation = 1.0 - r_times_sum;
        const double correction = scaled::quotient(r, deflation);
        if (kTrackRange) {
          in_range = in_range && unscaled.holds(inverse_distance_sum) &&
                     unscaled.holds(r_times_sum) && unscaled.holds(deflation) &&
                     unscaled.holds(correction);
        }
        x = x_old - correction;
      }
      if (kTrackRange && !in_range) valid = false;
      if (!sane_iterate(x, far)) {
        x = std::numeric_limits<double>::quiet_NaN();
        break;
      }
      if (settled(x, x_old)) {
        converged = !std::isnan(x);
        break;
      }
    }
    z[i] = x;
    valid = valid && converged;
    if (kTrackRange && !valid) {
      // The node set is not the fixed order's: the caller discards it, so the remaining
      // searches (seconds for thousands of zeros) are not run.
      for (int k = i + 1; k < m; ++k)
        z[k] = std::numeric_limits<double>::quiet_NaN();
      return false;
    }
  }
  return valid;
}

// Insertion sort: the search leaves the zeros ascending or nearly so. A NaN stays where it is
// relative to the numbers it meets (quiet comparison).
void sort_ascending(double* z, int m) {
  for (int i = 1; i < m; ++i) {
    const double v = z[i];
    int j = i;
    while (j > 0 && std::isgreater(z[j - 1], v)) {
      z[j] = z[j - 1];
      --j;
    }
    z[j] = v;
  }
}

// True when the sorted zeros lie strictly inside (0, 1) and no two are equal.
bool strictly_inside_and_distinct(const double* z, int m) {
  for (int i = 0; i < m; ++i) {
    if (!(std::isgreater(z[i], 0.0) && std::isless(z[i], 1.0))) return false;
    if (i > 0 && !std::isless(z[i - 1], z[i])) return false;
  }
  return true;
}

// The fixed order's zeros agree with the true ones when each lies within a hundredth of the
// distance from the true zero to its nearest neighbour (the interval's ends counting as the
// neighbours of the outermost). The fixed order's own error is a few hundred units in the last
// place at most where it is valid; a zero found twice, or a search that settled on the wrong
// zero, misses by about a whole spacing. Sturm counts beside each zero prove that cheaply
// (jacobi_zeros_confirmed); where they cannot tell (zeros closer than their reach, as for alfa or
// beta next to -1, or a layout with fewer zeros than the degree), the Newton corrections in the
// cancellation-free form must be small and the accurate zeros must agree.
constexpr int kStackZeros = 256;

bool zeros_proven(int n, double alfa, double beta, const double* z, int m) {
  if (m == n && jacobi_zeros_confirmed(n, alfa, beta, z)) return true;
  if (!zeros_confirmed(n, alfa, beta, z, m)) return false;
  if (m != n) return true;
  double local[kStackZeros];
  std::unique_ptr<double[]> heap;
  double* accurate = local;
  if (n > kStackZeros) {
    heap.reset(new (std::nothrow) double[static_cast<std::size_t>(n)]);
    accurate = heap.get();
  }
  // Without room or without accurate zeros the confirmed corrections stand.
  if (accurate == nullptr || !gauss_jacobi_zeros(n, alfa, beta, accurate)) return true;
  for (int i = 0; i < n; ++i) {
    const double below = i > 0 ? accurate[i] - accurate[i - 1] : accurate[i];
    const double above = i + 1 < n ? accurate[i + 1] - accurate[i] : 1.0 - accurate[i];
    const double spacing = below < above ? below : above;
    // The accurate zero is itself a unit in its last place from the true one at most: that
    // margin counts against the fixed order's zero, and against the spacing.
    const double margin = std::nextafter(accurate[i], 2.0) - accurate[i];
    if (!(std::fabs(z[i] - accurate[i]) + margin <= 0.01 * (spacing - margin))) return false;
  }
  return true;
}

// The node layout and the search, shared by jacobi_roots and jacobi_roots_checked. Returns the
// validity of the fixed order (meaningful only with kTrackRange).
template <bool kTrackRange>
bool fill_roots(int n, int total, double alfa, double beta, double* roots) {
  if (total <= 0) return false;
  // Index 0 holds the end point 0 whenever there is room for more than the n zeros.
  const int lead = total > n ? 1 : 0;
  const int zeros = n > 0 ? (n < total - lead ? n : total - lead) : 0;
  if (lead) roots[0] = 0.0;
  for (int k = lead + zeros; k < total; ++k)
    roots[k] = 1.0;
  if (zeros <= 0) return true;
  double* z = roots + lead;
  bool valid = false;
  if (parameters_computable(alfa, beta)) {
    const NewtonRatio ratio(n, alfa, beta);
    if (ratio.defined()) {
      valid = search_zeros<kTrackRange>(ratio, zeros, z);
      sort_ascending(z, zeros);
      return kTrackRange && valid && std::isgreater(alfa, -1.0) && std::isgreater(beta, -1.0) &&
             strictly_inside_and_distinct(z, zeros) && zeros_proven(n, alfa, beta, z, zeros);
    }
  }
  // Refused: no number to search for.
  for (int i = 0; i < zeros; ++i)
    z[i] = std::numeric_limits<double>::quiet_NaN();
  return false;
}

}  // namespace

double jacobi_newton_ratio(const int* n, const double* alfa, const double* beta, const double* x) {
  const double a = *alfa;
  const double b = *beta;
  const double at = *x;
  bool unused = true;
  if (!parameters_computable(a, b) || !first_degree_defined(a, b)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  if (*n > 1 && !sane_iterate(at, *n <= 2 ? kFarIterateLowDegree : kFarIterate)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return scaled_newton_ratio<Tracking::kNone>(*n, first_zero(a, b), at, OnTheSpot{a, b}, unused);
}

void jacobi_roots(const int* n, const int* N, const double* alfa, const double* beta,
                  double* roots) {
  fill_roots<false>(*n, *N, *alfa, *beta, roots);
}

bool jacobi_roots_checked(const int* n, const int* N, const double* alfa, const double* beta,
                          double* roots) {
  return fill_roots<true>(*n, *N, *alfa, *beta, roots);
}

}  // namespace ocfem
