// Exact scaling by powers of two, the one mechanism every kernel uses to keep long products and
// recurrences inside the range of doubles.
//
// A value v is carried as a mantissa m and an exponent e, v = m * 2^e. Multiplying m by a power
// of two changes no bit of its significand as long as m stays normal, so a recurrence or a
// product that runs on the mantissas rounds exactly as it would unscaled wherever the unscaled
// values stay in the normal range; beyond it the scaled values stay finite and accurate.
//
// The kernels test their mantissas only every kCheckEvery steps. That is safe as long as one
// step changes a magnitude by at most a factor 2^kStepBits either way: from inside
// [kLow, kHigh] the mantissas then stay within [2^-1022, 2^1023] until the next check, since
// kLow * 2^(-kCheckEvery * kStepBits) = 2^-1000 and kHigh * 2^(kCheckEvery * kStepBits) = 2^1000.
// Each kernel states why its steps obey this bound.
//
// Besides the rescale, the header holds the few operations that decide by exponents before
// they round, so that no kernel raises the overflow or divide-by-zero exception where the true
// result is merely out of range: quotient, product, value_of. Within the range they return
// exactly the rounded IEEE result, bit for bit.
#ifndef OCFEM_NUMERICS_SCALED_HPP
#define OCFEM_NUMERICS_SCALED_HPP

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/cpu_variants.hpp"

namespace ocfem {
namespace scaled {

constexpr int kCheckEvery = 8;
constexpr int kStepBits = 60;
constexpr double kLow = 0x1p-520;
constexpr double kHigh = 0x1p+520;

static_assert(kCheckEvery * kStepBits <= 480, "checks too rare for the margins");

// The NaN an invalid operation produces on this processor (x86: sign set; ARM, RISC-V, Power:
// sign clear), so that the guarded operations below give the same bits as the IEEE ones they
// replace. A NaN operand is passed on as the hardware passes it: by an addition, which raises
// nothing for quiet NaNs and propagates the same operand as any other arithmetic operation.
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
constexpr bool kDefaultNaNNegative = true;
#else
constexpr bool kDefaultNaNNegative = false;
#endif

inline double default_nan() {
  return std::copysign(std::numeric_limits<double>::quiet_NaN(), kDefaultNaNNegative ? -1.0 : 1.0);
}

// Exponents of the normal doubles: 2^kMinExponent <= |v| < 2^(kMaxExponent + 1).
constexpr int kMinExponent = -1022;
constexpr int kMaxExponent = 1023;

// True when m, finite and non-zero, has left [kLow, kHigh]. Quiet comparisons: a NaN gives
// false and raises no floating-point exception.
inline bool needs_rescale(double m) {
  const double a = std::fabs(m);
  return a != 0.0 && (std::isless(a, kLow) || std::isgreater(a, kHigh)) && std::isfinite(a);
}

// True when a magnitude (or a sum of magnitudes) lies in [kLow, kHigh]: the cheap test a
// kernel may make on its newest values before it calls rescale_together. False for 0 and NaN,
// with quiet comparisons.
inline bool in_band(double magnitude) {
  return std::isgreaterequal(magnitude, kLow) && std::islessequal(magnitude, kHigh);
}

// The bit pattern of v.
OCFEM_ALWAYS_INLINE std::uint64_t bits_of(double v) {
  std::uint64_t pattern;
  std::memcpy(&pattern, &v, sizeof pattern);
  return pattern;
}

// std::ilogb(v), read from the bits for normal doubles (no call into the C library); zeros,
// subnormals, infinities and NaN go to std::ilogb itself.
OCFEM_ALWAYS_INLINE int exponent_of(double v) {
  const int biased = static_cast<int>((bits_of(v) >> 52) & 0x7ff);
  if (biased == 0 || biased == 0x7ff) return std::ilogb(v);
  return biased - 1023;
}

// The power of two k that brings m into [1, 2): m * 2^k. For 0, infinities and NaN, 0.
inline int normalising_shift(double m) {
  if (m == 0.0 || !std::isfinite(m)) return 0;
  return -exponent_of(m);
}

// m * 2^k, with the bits of std::ldexp(m, k): for k in the exponent range of normal doubles a
// multiplication by the exact power of two (which rounds a subnormal result as ldexp does),
// without a call into the C library; beyond it std::ldexp itself.
OCFEM_ALWAYS_INLINE double times_two_to(double m, int k) {
  if (k < -1022 || k > 1023) return std::ldexp(m, k);
  const std::uint64_t pattern = static_cast<std::uint64_t>(k + 1023) << 52;
  double power;
  std::memcpy(&power, &pattern, sizeof power);
  return m * power;
}

// Rescales the mantissas v[0 .. count - 1], which share the exponent e, so that the largest
// lies in [1, 2); e is adjusted so that every value keeps its meaning. Nothing changes unless
// the largest has left [kLow, kHigh].
inline void rescale_together(double* v, int count, int& e) {
  double largest = 0.0;  // NaN is passed over, as by std::fmax, with a quiet comparison
  for (int k = 0; k < count; ++k) {
    const double a = std::fabs(v[k]);
    largest = std::isgreater(a, largest) ? a : largest;
  }
  if (!needs_rescale(largest)) return;
  const int shift = normalising_shift(largest);
  for (int k = 0; k < count; ++k)
    v[k] = std::ldexp(v[k], shift);
  e -= shift;
}

// One mantissa with its own exponent.
inline void rescale_one(double& m, int& e) {
  if (!needs_rescale(m)) return;
  const int shift = normalising_shift(m);
  m = std::ldexp(m, shift);
  e -= shift;
}

// m * 2^e as a double: an infinity of the sign of m where the true value is beyond the largest
// double, zero (or a subnormal) where it is below the smallest, and neither case raises the
// overflow exception. NaN and infinities come back unchanged.
inline double value_of(double m, int e) {
  if (e == 0 || m == 0.0 || !std::isfinite(m)) return m;
  if (std::ilogb(m) > kMaxExponent - e)
    return std::copysign(std::numeric_limits<double>::infinity(), m);
  return std::ldexp(m, e);
}

// The rounded quotient p / d, with the divide-by-zero, invalid and overflow exceptions decided
// beforehand: p / 0 is an infinity of the sign of p times the sign of d, 0 / 0 and inf / inf are
// NaN, and a quotient beyond the largest double is an infinity of its sign. Elsewhere it is
// p / d itself.
inline double quotient(double p, double d) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // The common case first: |p| <= 2^511 <= 2^511 |d| cannot overflow (nor is d zero or NaN).
  if (std::isgreaterequal(std::fabs(d), 0x1p-511) && std::islessequal(std::fabs(p), 0x1p+511)) {
    return p / d;
  }
  if (std::isnan(p) || std::isnan(d)) return p + d;
  const bool negative = std::signbit(p) != std::signbit(d);
  if (d == 0.0) return p == 0.0 ? default_nan() : (negative ? -kInf : kInf);
  if (std::isinf(d)) return std::isinf(p) ? default_nan() : p / d;
  if (p == 0.0 || std::isinf(p)) return p / d;
  // |p / d| < 2^(ilogb p - ilogb d + 1): no overflow below kMaxExponent - 1.
  const int exponent_difference = std::ilogb(p) - std::ilogb(d);
  if (exponent_difference < kMaxExponent - 1) return p / d;
  // |p / d| > 2^(exponent_difference - 1) >= 2^1024: beyond the largest double.
  if (exponent_difference > kMaxExponent + 1) return negative ? -kInf : kInf;
  // Quarter the dividend (exact: it is large), divide, and see whether four times the rounded
  // quotient still is a double; if so it is exactly the rounded p / d.
  const double quarter = std::ldexp(p, -2) / d;
  if (std::isgreater(std::fabs(quarter), 0x1.fffffffffffffp+1021)) return negative ? -kInf : kInf;
  return std::ldexp(quarter, 2);
}

// The rounded product u * v, with an infinity of the right sign instead of the overflow
// exception, and 0 * inf as NaN without the invalid exception. Elsewhere it is u * v itself.
inline double product(double u, double v) {
  if (std::islessequal(std::fabs(u), 0x1p+511) && std::islessequal(std::fabs(v), 0x1p+511)) {
    return u * v;  // the common case: no overflow, no NaN, no infinity
  }
  if (std::isnan(u) || std::isnan(v)) return u + v;
  if (std::isinf(u) || std::isinf(v)) return (u == 0.0 || v == 0.0) ? default_nan() : u * v;
  if (u == 0.0 || v == 0.0) return u * v;
  // |u v| < 2^(ilogb u + ilogb v + 2): no overflow below kMaxExponent - 1.
  const int exponent_sum = std::ilogb(u) + std::ilogb(v);
  if (exponent_sum < kMaxExponent - 1) return u * v;
  // |u v| >= 2^exponent_sum >= 2^1024: beyond the largest double.
  if (exponent_sum > kMaxExponent) {
    return std::signbit(u) != std::signbit(v) ? -std::numeric_limits<double>::infinity()
                                              : std::numeric_limits<double>::infinity();
  }
  const double big = std::fabs(u) >= std::fabs(v) ? u : v;  // exponent >= 511: exact to quarter
  const double other = std::fabs(u) >= std::fabs(v) ? v : u;
  const double quarter = std::ldexp(big, -2) * other;
  if (std::isgreater(std::fabs(quarter), 0x1.fffffffffffffp+1021)) {
    return std::copysign(std::numeric_limits<double>::infinity(), quarter);
  }
  return std::ldexp(quarter, 2);
}

// The rounded difference u - v, with an infinity of the right sign instead of the overflow
// exception, and inf - inf as NaN without the invalid exception. Elsewhere it is u - v itself.
inline double difference(double u, double v) {
  if (std::islessequal(std::fabs(u), 0x1p+1022) && std::islessequal(std::fabs(v), 0x1p+1022)) {
    return u - v;  // the common case: no overflow, no NaN, no infinity
  }
  if (std::isnan(u) || std::isnan(v)) return u + v;
  if (std::isinf(u) && std::isinf(v)) return std::signbit(u) != std::signbit(v) ? u : default_nan();
  if (std::isinf(u) || std::isinf(v) || u == 0.0 || v == 0.0) return u - v;
  // |u - v| <= 2 max(|u|, |v|): no overflow while both are below 2^kMaxExponent.
  if (std::ilogb(u) < kMaxExponent && std::ilogb(v) < kMaxExponent) return u - v;
  const double half = std::ldexp(u, -1) - std::ldexp(v, -1);  // exact halves of large values
  if (std::isgreater(std::fabs(half), 0x1.fffffffffffffp+1022)) {
    return std::copysign(std::numeric_limits<double>::infinity(), half);
  }
  return std::ldexp(half, 1);
}

// The mantissas m for which both m itself and m * 2^e are zero or normal doubles: the test that
// a scaled value stands for a value the unscaled order would have held in the normal range, and
// would have rounded the same. Found once per exponent, tested with two quiet comparisons.
struct NormalRange {
  double low;   // smallest admissible |m| > 0
  double high;  // largest admissible |m|

  explicit NormalRange(int e) {
    const int low_exponent = e < 0 ? kMinExponent - e : kMinExponent;
    const int high_exponent = e > 0 ? kMaxExponent - e : kMaxExponent;
    low = low_exponent > kMaxExponent ? std::numeric_limits<double>::infinity()
                                      : std::ldexp(1.0, low_exponent);
    high = high_exponent < kMinExponent ? 0.0 : std::ldexp(0x1.fffffffffffffp+0, high_exponent);
  }

  // True for 0 and for |m| in [low, high]; false for NaN, infinities and the rest.
  bool holds(double m) const {
    const double a = std::fabs(m);
    return a == 0.0 || (std::isgreaterequal(a, low) && std::islessequal(a, high));
  }
};

}  // namespace scaled
}  // namespace ocfem

#endif
