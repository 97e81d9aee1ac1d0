// The product recurrence of the node polynomial's derivatives (product_recurrence.hpp), in the
// vector clones.
#include "fixed_order/product_recurrence.hpp"

#include <cmath>
#include <cstdint>

#include "core/cpu_variants.hpp"
#include "core/scaled.hpp"
#include "fixed_order/range_proof.hpp"

namespace ocfem {
namespace fixed_order {
namespace {

// One body for the three forms, inlined into each of their clones; kTrackRange and kProve as
// for node_derivatives_tracked and node_derivatives_proving.
template <bool kTrackRange, bool kProve = false>
OCFEM_ALWAYS_INLINE void product_recurrence(int N, const double* x, int i0, int len,
                                            int check_every, RowBlock& r, bool* valid,
                                            std::uint64_t* smallest = nullptr) {
  // Bounds on the mantissas, one pair per row because each row has its own exponent. Only the
  // tracked form reads them.
  double low[kRowBlock];
  double high[kRowBlock];
  const scaled::NormalRange unscaled(0);
  for (int t = 0; t < len; ++t) {
    r.q0[t] = 1.0;
    r.q1[t] = r.q2[t] = r.q3[t] = 0.0;
    r.xi[t] = x[i0 + t];
    r.exponent[t] = 0;
    low[t] = unscaled.low;
    high[t] = unscaled.high;
    // An exact zero also maps to all ones under magnitude_bits_less_one, so zeros never lower this
    // starting value.
    if (kProve) smallest[t] = ~std::uint64_t{0};
  }
  for (int j0 = 0; j0 < N; j0 += check_every) {
    const int j1 = N - j0 < check_every ? N : j0 + check_every;
    for (int j = j0; j < j1; ++j) {
      const double xj = x[j];
      for (int t = 0; t < len; ++t) {
        // At the row's own node d is 0: q0 drops to zero for good and q1 takes over the product so
        // far. For nodes 0, 0.5, 1 and xi = 0.5, (q0, q1, q2, q3) runs (0.5, 1, 0, 0), (0, 0.5, 2,
        // 0), (0, -0.25, 0, 6), which ends in P' = -0.25, P'' = 0, P''' = 6.
        const double d = r.xi[t] - xj;
        const double d_q3 = d * r.q3[t];
        const double three_q2 = 3.0 * r.q2[t];
        const double d_q2 = d * r.q2[t];
        const double two_q1 = 2.0 * r.q1[t];
        const double d_q1 = d * r.q1[t];
        const double d_q0 = d * r.q0[t];
        const double q3 = d_q3 + three_q2;
        const double q2 = d_q2 + two_q1;
        const double q1 = d_q1 + r.q0[t];
        if (kTrackRange) {
          const double lo = low[t];
          const double hi = high[t];
          // Zero passes; NaN fails both quiet comparisons and so counts as out of range.
          auto holds = [lo, hi](double m) {
            const double a = std::fabs(m);
            return a == 0.0 || (std::isgreaterequal(a, lo) && std::islessequal(a, hi));
          };
          // The difference d carries no exponent, so it is held against the unscaled range. The
          // flag is only ever cleared here, so the caller must set valid[t] to true beforehand.
          valid[t] = valid[t] && unscaled.holds(d) && holds(d_q3) && holds(three_q2) &&
                     holds(d_q2) && holds(two_q1) && holds(d_q1) && holds(d_q0) && holds(q3) &&
                     holds(q2) && holds(q1);
        }
        if (kProve) {
          const std::uint64_t b123 = smallest_magnitude_bits(q1, q2, q3);
          smallest[t] = b123 < smallest[t] ? b123 : smallest[t];
        }
        // Stored only now, since each sum above needs the values from before this step.
        r.q3[t] = q3;
        r.q2[t] = q2;
        r.q1[t] = q1;
        r.q0[t] = d_q0;
      }
    }
    for (int t = 0; t < len; ++t) {
      double four[4] = {r.q0[t], r.q1[t], r.q2[t], r.q3[t]};
      const int before = r.exponent[t];
      scaled::rescale_together(four, 4, r.exponent[t]);
      if (r.exponent[t] != before) {
        r.q0[t] = four[0];
        r.q1[t] = four[1];
        r.q2[t] = four[2];
        r.q3[t] = four[3];
        if (kTrackRange) {
          // The bounds must move with the exponent, or later mantissas would be judged at the old
          // scale: at exponent -520 the lowest admissible mantissa is 2^-502.
          const scaled::NormalRange range(r.exponent[t]);
          low[t] = range.low;
          high[t] = range.high;
        }
      }
    }
  }
}

}  // namespace

OCFEM_CLONES
void node_derivatives(int N, const double* x, int i0, int len, int check_every, RowBlock& r) {
  product_recurrence<false>(N, x, i0, len, check_every, r, nullptr);
}

// Sets smallest[t] itself, so the caller need not initialise it.
OCFEM_CLONES
void node_derivatives_proving(int N, const double* x, int i0, int len, int check_every, RowBlock& r,
                              std::uint64_t* smallest) {
  product_recurrence<false, true>(N, x, i0, len, check_every, r, nullptr, smallest);
}

OCFEM_CLONES
void node_derivatives_tracked(int N, const double* x, int i0, int len, int check_every, RowBlock& r,
                              bool* valid) {
  // Unlike the proving form, this one combines its verdict with what valid already holds.
  product_recurrence<true>(N, x, i0, len, check_every, r, valid);
}

}  // namespace fixed_order
}  // namespace ocfem
