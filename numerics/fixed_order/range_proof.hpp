// The fixed order's range proofs: bounds that show, from a few running minima, that every value of
// an unscaled computation was zero or a normal double, so that the kernels need not test each
// value by its exponent. Each kernel computes its values and hands the proof what it needs; where
// a bound proves nothing, the kernel's exact test decides.
#ifndef OCFEM_NUMERICS_FIXED_ORDER_RANGE_PROOF_HPP
#define OCFEM_NUMERICS_FIXED_ORDER_RANGE_PROOF_HPP

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/cpu_variants.hpp"
#include "core/lanes.hpp"
#include "core/scaled.hpp"

namespace ocfem {
namespace fixed_order {

// ---------------------------------------------------------------------------------------------
// The Newton ratio's recurrence (newton_ratio.hpp)
// ---------------------------------------------------------------------------------------------

// How an evaluation of the Newton ratio watches the range of the unscaled order.
enum class Tracking {
  kNone,   // not at all
  kExact,  // every value of every step, by its exponent
  kBound,  // a few running minima that, when they pass, prove the exact test passes
};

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

// ---------------------------------------------------------------------------------------------
// The product recurrence of the node polynomial's derivatives (product_recurrence.hpp)
// ---------------------------------------------------------------------------------------------

// The report from a bound instead of a test per value, for nodes in [0, 1] whose every
// |P'(x_i)| is at least kSmallestSmallDerivative and whose products need no rescale (exponent
// 0: the mantissas are the unscaled values). Each row's P'(x_i) is then the rounded product of
// its factors x_i - x_j, all at most 1 in size, so every nonzero factor, and every partial
// product q0, is at least 2^-300 / (1 + 2^-53)^(N-1) > 2^-301. What can come near the bottom of
// the range are the sums q1 (before the node's own factor), q2 and q3, whose terms may cancel.
// With S the smallest nonzero one of them over the row's steps, every nonzero value of the
// product recurrence is at least min(S, fl(2^-301 S)) (the products d q by monotone rounding,
// 2 q1 and 3 q2 at least S), and none exceeds 3! C(N, 3) < 2^520: all of them are normal when
// S >= 2^-721 (kSmallestProvenSum). S is kept on the bit patterns of the magnitudes less one,
// which order as unsigned integers with 0 above all else: a minimum by conditional moves, blind
// to the exact zeros that the first steps and a node's own factor make, which the exact test
// accepts too. Where the bound does not hold, the exact test decides.
constexpr double kSmallestSmallDerivative = 0x1p-300;
constexpr double kSmallestProvenSum = 0x1p-721;

OCFEM_ALWAYS_INLINE std::uint64_t magnitude_bits_less_one(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return (b & 0x7fffffffffffffffu) - 1;
}

// The smallest of the three magnitudes, as magnitude_bits_less_one gives them.
OCFEM_ALWAYS_INLINE std::uint64_t smallest_magnitude_bits(double q1, double q2, double q3) {
  const std::uint64_t b1 = magnitude_bits_less_one(q1);
  const std::uint64_t b2 = magnitude_bits_less_one(q2);
  const std::uint64_t b3 = magnitude_bits_less_one(q3);
  const std::uint64_t b12 = b1 < b2 ? b1 : b2;
  return b12 < b3 ? b12 : b3;
}

// The same minimum over lanes (core/lanes.hpp), run on in `smallest`: each lane's magnitude
// bits less one, offset by 2^63 so that the lanes' signed comparisons order them as unsigned
// integers (0 then comes above every nonzero magnitude). kLaneSumStart starts the minimum, above
// all of them. Vectors by reference: a vector argument or result would depend on the AVX ABI.
constexpr std::int64_t kLaneSumStart = INT64_MAX;
OCFEM_ALWAYS_INLINE void enter_lane_sums(const Lanes& q1, const Lanes& q2, const Lanes& q3,
                                         LaneInts& smallest) {
  const LaneBits magnitude = LaneBits{} + 0x7fffffffffffffffu;
  const LaneBits less_one_offset = LaneBits{} + 0x7fffffffffffffffu;  // -1 + 2^63
  const LaneInts b1 = (LaneInts)(((LaneBits)q1 & magnitude) + less_one_offset);
  const LaneInts b2 = (LaneInts)(((LaneBits)q2 & magnitude) + less_one_offset);
  const LaneInts b3 = (LaneInts)(((LaneBits)q3 & magnitude) + less_one_offset);
  const LaneInts b12 = b1 < b2 ? b1 : b2;
  const LaneInts b123 = b12 < b3 ? b12 : b3;
  smallest = b123 < smallest ? b123 : smallest;
}

// Clears in `proven` the lanes whose minimum of enter_lane_sums is below kSmallestProvenSum.
OCFEM_ALWAYS_INLINE void require_lane_sums(const LaneInts& smallest, LaneInts& proven) {
  const std::uint64_t threshold = magnitude_bits_less_one(kSmallestProvenSum) ^ (1ull << 63);
  proven &= smallest >= static_cast<std::int64_t>(threshold);
}

// True when the bound above proves every value of a block of len product recurrences zero or
// normal: nodes in [0, 1] (in_unit_interval), no rescale (exponent[t] == 0), every
// |P'(x_i)| = |derivative[t]| >= 2^-300 and every S = smallest[t] at least kSmallestProvenSum.
// With nodes in [0, 1] no rescale goes downwards, so exponent 0 means that the mantissas are the
// unscaled values themselves.
bool prove_block_normal(bool in_unit_interval, int len, const int* exponent,
                        const double* derivative, const std::uint64_t* smallest);

// ---------------------------------------------------------------------------------------------
// The off-diagonal entries of the matrices (matrix_entries.hpp)
// ---------------------------------------------------------------------------------------------

// True when the plain column can neither overflow nor produce a nonzero value outside the normal
// range, for nodes in [0, 1] with distinct nodes and derivatives c_i normal (no scaling left),
// closest distance between two nodes at least min_distance, and c_min <= |c_i| <= c_max. With
// |d| <= 1 and |d| >= delta = min_distance:
//   |d c_j| >= delta c_min,                     |A_ij| <= c_max / (delta c_min),
//   |A_ij| >= c_min / c_max (as |d c_j| <= c_max),
//   |1 / d| in [1, 1 / delta],  |A_ii| = |sum_{k != i} 1 / (x_i - x_k)| <= N / delta,
//   A_ii - 1 / d is 0 or at least 2^-53 in size (|1 / d| >= 1), and at most (N + 1) / delta,
//   |B_ij| <= 2 c_max (N + 1) / (delta^2 c_min),  |B_ij| >= 2^-52 c_min / c_max unless 0.
// Each bound is tested on exponents, with margins of more than 20 bits for rounding.
bool plain_entries_are_normal(int N, double min_distance, double c_min, double c_max);

}  // namespace fixed_order
}  // namespace ocfem

#endif
