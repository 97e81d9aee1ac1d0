// Comparing doubles bit for bit: a negative zero differs from a zero, and a NaN equals itself.
#ifndef OCFEM_TESTS_BITS_HPP
#define OCFEM_TESTS_BITS_HPP

#include <cstdint>
#include <cstring>
#include <vector>

inline std::uint64_t bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Index of the first entry whose bits differ, or -1; 0 when the sizes differ.
inline long first_difference(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (bits(a[i]) != bits(b[i])) return static_cast<long>(i);
  }
  return -1;
}

inline bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return first_difference(a, b) == -1;
}

#endif
