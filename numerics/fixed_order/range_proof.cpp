// The fixed order's range proofs that run once per block or element (range_proof.hpp).
#include "fixed_order/range_proof.hpp"

#include <cmath>
#include <cstdint>

namespace ocfem {
namespace fixed_order {

bool prove_block_normal(bool in_unit_interval, int len, const int* exponent,
                        const double* derivative, const std::uint64_t* smallest) {
  bool proven = in_unit_interval;
  const std::uint64_t threshold = magnitude_bits_less_one(kSmallestProvenSum);
  for (int t = 0; t < len; ++t) {
    proven = proven && exponent[t] == 0 &&
             std::isgreaterequal(std::fabs(derivative[t]), kSmallestSmallDerivative) &&
             smallest[t] >= threshold;
  }
  return proven;
}

// Each bound of range_proof.hpp is tested on exponents: delta >= 2^distance_exp,
// 2^c_min_exp <= c_min, c_max < 2^c_max_exp and N + 1 <= 2^count_exp. The tests ask
//   |d c_j| >= 2^(distance_exp + c_min_exp) >= 2^-1000,
//   |A_ij| < 2^(c_max_exp - c_min_exp - distance_exp) <= 2^1000,
//   |A_ij| > 2^-(c_max_exp - c_min_exp) >= 2^-900, |B_ij| >= 2^-952 unless 0,
//   |B_ij| < 2^(1 + c_max_exp - c_min_exp + count_exp - 2 distance_exp) <= 2^1000,
// each more than 20 bits inside the normal range [2^-1022, 2^1024), which covers the rounding.
bool plain_entries_are_normal(int N, double min_distance, double c_min, double c_max) {
  if (!(min_distance > 0.0) || !(c_min > 0.0)) return false;
  const int distance_exp = std::ilogb(min_distance);  // delta >= 2^distance_exp
  const int c_min_exp = std::ilogb(c_min);
  const int c_max_exp = std::ilogb(c_max) + 1;  // c_max < 2^c_max_exp
  int count_exp = 0;                            // N + 1 <= 2^count_exp
  while (count_exp < 31 && (1LL << count_exp) < static_cast<long long>(N) + 1)
    ++count_exp;
  const int spread = c_max_exp - c_min_exp;
  return distance_exp + c_min_exp >= -1000 && spread - distance_exp <= 1000 && spread <= 900 &&
         1 + spread + count_exp - 2 * distance_exp <= 1000;
}

}  // namespace fixed_order
}  // namespace ocfem
