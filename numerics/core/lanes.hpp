// Vector lanes and the bit-level helpers that let the compiler keep the kernels' loops in vector
// form. The library builds with GCC and Clang (MinGW GCC on Windows), whose vector extensions
// round every lane's division, multiplication and addition exactly as the scalar operation.
#ifndef OCFEM_NUMERICS_CORE_LANES_HPP
#define OCFEM_NUMERICS_CORE_LANES_HPP

#include <cstdint>
#include <cstring>

#include "core/cpu_variants.hpp"

namespace ocfem {

// ---------------------------------------------------------------------------------------------
// The fixed order's lanes: four doubles, one AVX2 vector (two SSE2 vectors elsewhere).
// ---------------------------------------------------------------------------------------------

constexpr int kLanes = 4;
typedef double Lanes __attribute__((vector_size(kLanes * sizeof(double))));
// The lanes' comparison results (all ones or zero per lane) and signed integer views.
typedef std::int64_t LaneInts __attribute__((vector_size(kLanes * sizeof(double))));
// The lanes' bit patterns, for masks on the sign.
typedef std::uint64_t LaneBits __attribute__((vector_size(kLanes * sizeof(double))));

// The double with bit pattern b.
OCFEM_ALWAYS_INLINE double double_of(std::uint64_t b) {
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

// The biased exponent field of v (0 for zeros and subnormals, 2047 for infinities and NaN).
OCFEM_ALWAYS_INLINE std::uint64_t exponent_field(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return (b >> 52) & 0x7ff;
}

// v where mask is all ones, 1.0 where it is zero: a selection on bits, which the compiler
// vectorizes where a floating-point selection would keep it from doing so without giving up
// exact exception semantics.
OCFEM_ALWAYS_INLINE double or_one(double v, std::uint64_t mask) {
  std::uint64_t b, one;
  const double unit = 1.0;
  std::memcpy(&b, &v, sizeof b);
  std::memcpy(&one, &unit, sizeof one);
  return double_of((b & mask) | (one & ~mask));
}

}  // namespace ocfem

#endif
