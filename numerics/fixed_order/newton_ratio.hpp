// The Newton ratio P_n(x) / P_n'(x) of the fixed order's recurrence on scaled mantissas, with
// the range of its unscaled order watched or proven on request, and the table of its coefficients.
#ifndef OCFEM_NUMERICS_FIXED_ORDER_NEWTON_RATIO_HPP
#define OCFEM_NUMERICS_FIXED_ORDER_NEWTON_RATIO_HPP

#include <cstddef>
#include <limits>
#include <memory>
#include <new>

#include "core/cpu_variants.hpp"
#include "core/scaled.hpp"
#include "fixed_order/coefficients.hpp"
#include "fixed_order/range_proof.hpp"

namespace ocfem {
namespace fixed_order {

// An iterate further than this from 0 ends its search as failed. There the polynomial of degree
// n >= 3 is at least |x|^3 / 2 > 2^1023 in the unscaled order, so no valid search gets there; it
// also keeps every step of the scaled recurrence below the growth 2^401 per step (see
// scaled_newton_ratio). Degrees 1 and 2 take at most one step and are allowed up to 2^510.
constexpr double kFarIterate = 0x1p+400;
constexpr double kFarIterateLowDegree = 0x1p+510;

inline double far_iterate_of(int n) {
  return n <= 2 ? kFarIterateLowDegree : kFarIterate;
}

// Whether x lies within [-far, far] (quiet: NaN does not).
inline bool sane_iterate(double x, double far) {
  return std::islessequal(std::fabs(x), far);
}

// The rare rescale of the four values, kept out of line so that the recurrence keeps its
// registers.
inline OCFEM_COLD void rescale_pairs(double& p_before, double& d_before, double& p_last,
                                     double& d_last, int& exponent) {
  double window[4] = {p_before, d_before, p_last, d_last};
  scaled::rescale_together(window, 4, exponent);
  p_before = window[0];
  d_before = window[1];
  p_last = window[2];
  d_last = window[3];
}

// P_n(x) / P_n'(x) by the recurrence of coefficients.hpp and its derivative,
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
// kExact tests the nine values of each step one by one. kBound (see RangeBound in range_proof.hpp)
// keeps two running minima instead and turns in_range false where they do not prove the nine
// normal; the caller then repeats the evaluation with kExact, which gives the same bits and the
// exact verdict. The arithmetic is the same in every mode.
template <Tracking kMode, class CoefficientSource>
OCFEM_ALWAYS_INLINE double scaled_newton_ratio(int n, double zero_of_p1, double x,
                                               const CoefficientSource& coefficient, bool& in_range,
                                               double smallest_h = 0.0) {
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

}  // namespace fixed_order
}  // namespace ocfem

#endif
