// The fixed order's search for the zeros of the degree-n polynomial: Newton's method with
// Maehly's deflation, inlined into the node layout (jacobi.cpp).
#ifndef OCFEM_NUMERICS_FIXED_ORDER_MAEHLY_NEWTON_HPP
#define OCFEM_NUMERICS_FIXED_ORDER_MAEHLY_NEWTON_HPP

#include <cmath>
#include <limits>

#include "core/cpu_variants.hpp"
#include "core/scaled.hpp"
#include "fixed_order/coefficients.hpp"
#include "fixed_order/newton_ratio.hpp"
#include "fixed_order/paths.hpp"

namespace ocfem {
namespace fixed_order {

// The fixed order's own constants, kept because hosts know its results to the bit: each search
// for zero i > 1 starts 0.01 above zero i - 1, and stops after its first step below 1e-8. The
// step bound only ends searches that never settle.
constexpr double kStartOffset = 0.01;
constexpr double kStepTolerance = 1e-8;
constexpr int kMaxSteps = 1000;

// Below this distance from a zero already found an iterate ends its search as failed: the
// Maehly sum would divide by (nearly) zero. Only a search converging on a found zero a second
// time comes this close; at distance 0 the unscaled order itself stops there, on the found
// zero again, which is where the iterate is left. With terms below 2^960 the sum of fewer than
// 2^31 of them stays finite.
constexpr double kNearestToFoundZero = 0x1p-960;

// The Newton corrections for one node set: from the table where there is one. The checked
// search bounds the range of each evaluation (Tracking::kBound) where the table meets the
// bound's premises, and repeats it with the exact test only where the bound does not prove it.
class NewtonRatio {
 public:
  NewtonRatio(int n, double alfa, double beta, bool prove)
      : n_(n),
        alfa_(alfa),
        beta_(beta),
        table_(n, OnTheSpot{alfa, beta}),
        zero_of_p1_(first_degree_defined(alfa, beta) ? first_zero(alfa, beta) : 0.0) {
    bounded_ = prove && table_.data() != nullptr && table_.defined() &&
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
  OCFEM_ALWAYS_INLINE double at(double x, bool& in_range) const {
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

  double far_iterate() const { return far_iterate_of(n_); }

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
inline bool settled(double x, double x_old) {
  const double step = std::fabs(x - x_old);
  return std::isless(step, kStepTolerance) || std::isnan(step);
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
OCFEM_ALWAYS_INLINE bool search_zeros(const NewtonRatio& ratio, int m, double* z) {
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

// Searches m <= n zeros of the degree-n polynomial (alfa, beta computable, coefficients.hpp)
// into z[0 .. m - 1] in the order of the search, by Newton's method with Maehly's deflation.
// False, writing nothing, where the recurrence is undefined for alfa and beta. Otherwise valid
// tells, with kTrackRange, whether every search settled and every value of the unscaled order
// stayed zero or normal; a search that shows it invalid ends the work and leaves the zeros not
// yet searched for NaN.
// With ProofPath::kExactOnly the range is tested value by value, without the bound of
// range_proof.hpp first.
template <bool kTrackRange>
OCFEM_ALWAYS_INLINE bool maehly_zeros(int n, double alfa, double beta, int m, ProofPath proof,
                                      double* z, bool& valid) {
  const NewtonRatio ratio(n, alfa, beta, proof == ProofPath::kAutomatic);
  if (!ratio.defined()) return false;
  valid = search_zeros<kTrackRange>(ratio, m, z);
  return true;
}

}  // namespace fixed_order
}  // namespace ocfem

#endif
