// Whether the fixed order's zeros are the true zeros of the degree-n polynomial: Newton
// corrections in a cancellation-free form, Sturm counts and the accurate zeros.
#include "fixed_order/zeros_check.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "accurate/gauss_jacobi.hpp"
#include "core/cpu_variants.hpp"
#include "core/scaled.hpp"
#include "fixed_order/newton_ratio.hpp"

namespace ocfem {
namespace fixed_order {
namespace {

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

}  // namespace

// The fixed order's zeros agree with the true ones when each lies within a hundredth of the
// distance from the true zero to its nearest neighbour (the interval's ends counting as the
// neighbours of the outermost). The fixed order's own error is a few hundred units in the last
// place at most where it is valid; a zero found twice, or a search that settled on the wrong
// zero, misses by about a whole spacing. Sturm counts beside each zero prove that cheaply
// (jacobi_zeros_confirmed, in zeros_proven); where they cannot tell (zeros closer than their reach,
// as for alfa or beta next to -1, or a layout with fewer zeros than the degree), the Newton
// corrections in the cancellation-free form must be small and the accurate zeros must agree.
constexpr int kStackZeros = 256;

bool zeros_proven_without_counts(int n, double alfa, double beta, const double* z, int m) {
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

}  // namespace fixed_order
}  // namespace ocfem
