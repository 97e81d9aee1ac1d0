// The derivative matrices of small elements: the fixed order itself, unscaled, in lanes or row
// by row (small_matrices.hpp).
#include "fixed_order/small_matrices.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/cpu_variants.hpp"
#include "core/lanes.hpp"
#include "core/scaled.hpp"
#include "fixed_order/matrix_entries.hpp"
#include "fixed_order/range_proof.hpp"

namespace ocfem {
namespace fixed_order {
namespace {

#if OCFEM_HAVE_WIDE
// The rows of a small element side by side, four doubles a vector (core/lanes.hpp), each lane
// rounding every operation as the scalar order does. Only for processors with AVX2: without
// 64-bit integer comparisons (SSE2) the compiler takes the vectors apart lane by lane, slower
// than the rows one after the other below.
//
// small_element_lanes fills A and B for N <= 4 kBlocks nodes in [0, 1] with every
// |P'(x_i)| >= 2^-300, by the fixed order unscaled; false, having written nothing of the
// matrices, where the nodes or the derivatives fail that test. With kProve, `proven` tells
// whether the bound of range_proof.hpp shows every value of the product recurrence zero or normal
// (the small elements never rescale: the q's stay below 2^12, and the partial products q0 and,
// after the node's own factor, q1 above 2^-301).
//
// Row i sits in lane i, and lanes past N repeat the last node: they compute that row once more,
// with nothing new to fail, to overflow or to bound. Each step of the recurrence and the
// diagonal run on all lanes at once, and so does each column j of the off-diagonal entries,
// with d := 1 in the lanes where x_i - x_j is 0 (lane j itself, and the padding when j is the
// last node; the nodes are distinct once every P'(x_i) is nonzero). There the operations stay
// finite and normal, for |P'(x_i) / P'(x_j)| and |A_ii| lie within 2^-312 and 2^313, and the
// diagonal entry takes the lane's place.
template <int kBlocks>
struct SmallRows {
  static constexpr int kRows = kBlocks * kLanes;
  double node[kRows];
  Lanes xi[kBlocks], q0[kBlocks], q1[kBlocks], q2[kBlocks], q3[kBlocks];
  Lanes diagonal_a[kBlocks], diagonal_b[kBlocks];
  LaneInts smallest_sum[kBlocks];  // S of each row (range_proof.hpp: enter_lane_sums)
};

// The product recurrence of every row, and with kProve S of each; false where some
// |P'(x_i)| < 2^-300.
template <bool kProve, int kBlocks>
OCFEM_ALWAYS_INLINE bool lanes_derivatives(int N, const double* x, SmallRows<kBlocks>& r) {
  for (int t = 0; t < SmallRows<kBlocks>::kRows; ++t)
    r.node[t] = x[t < N ? t : N - 1];
  std::memcpy(r.xi, r.node, sizeof r.xi);
  for (int b = 0; b < kBlocks; ++b) {
    r.q0[b] = Lanes{} + 1.0;
    r.q1[b] = r.q2[b] = r.q3[b] = Lanes{};
    r.smallest_sum[b] = LaneInts{} + kLaneSumStart;
  }
  for (int j = 0; j < N; ++j) {
    const double xj = r.node[j];
    for (int b = 0; b < kBlocks; ++b) {
      const Lanes d = r.xi[b] - xj;
      r.q3[b] = d * r.q3[b] + 3.0 * r.q2[b];
      r.q2[b] = d * r.q2[b] + 2.0 * r.q1[b];
      r.q1[b] = d * r.q1[b] + r.q0[b];
      r.q0[b] = d * r.q0[b];
      if (kProve) {
        enter_lane_sums(r.q1[b], r.q2[b], r.q3[b], r.smallest_sum[b]);
      }
    }
  }
  const LaneBits magnitude = LaneBits{} + 0x7fffffffffffffffu;
  LaneInts large = ~LaneInts{};
  for (int b = 0; b < kBlocks; ++b)
    large &= (Lanes)((LaneBits)r.q1[b] & magnitude) >= kSmallestSmallDerivative;
  return large[0] & large[1] & large[2] & large[3];
}

// The diagonal entries; with kProve, whether they and S of every row pass the bound.
template <bool kProve, int kBlocks>
OCFEM_ALWAYS_INLINE bool lanes_diagonal(SmallRows<kBlocks>& r) {
  const LaneBits magnitude = LaneBits{} + 0x7fffffffffffffffu;
  LaneInts normal = ~LaneInts{};
  for (int b = 0; b < kBlocks; ++b) {
    const Lanes two_q1 = 2.0 * r.q1[b];
    const Lanes three_q1 = 3.0 * r.q1[b];
    r.diagonal_a[b] = r.q2[b] / two_q1;
    r.diagonal_b[b] = r.q3[b] / three_q1;
    if (kProve) {
      // scaled::NormalRange(0).holds, lane by lane: 0 or normal (none of these is NaN).
      const Lanes values[] = {two_q1, three_q1, r.diagonal_a[b], r.diagonal_b[b]};
      for (const Lanes& v : values) {
        const Lanes a = (Lanes)((LaneBits)v & magnitude);
        normal &= (a == 0.0) | ((a >= std::numeric_limits<double>::min()) &
                                (a <= std::numeric_limits<double>::max()));
      }
      require_lane_sums(r.smallest_sum[b], normal);
    }
  }
  return normal[0] & normal[1] & normal[2] & normal[3];
}

// The columns, lanes past N included: all but the last column may spill into the start of the
// next one, which is written after it.
template <int kBlocks>
OCFEM_ALWAYS_INLINE void lanes_columns(int N, const SmallRows<kBlocks>& r, double* A, double* B) {
  double derivative[SmallRows<kBlocks>::kRows];
  std::memcpy(derivative, r.q1, sizeof derivative);
  LaneInts lane[kBlocks];
  for (int b = 0; b < kBlocks; ++b)
    lane[b] = LaneInts{0, 1, 2, 3} + kLanes * b;
  const size_t n = static_cast<size_t>(N);
  for (int j = 0; j < N; ++j) {
    const double xj = r.node[j];
    const double cj = derivative[j];
    Lanes column_a[kBlocks], column_b[kBlocks];
    for (int b = 0; b < kBlocks; ++b) {
      const Lanes difference = r.xi[b] - xj;
      const Lanes d = difference == 0.0 ? Lanes{} + 1.0 : difference;
      const Lanes a = r.q1[b] / (d * cj);
      const Lanes entry_b = (2.0 * a) * (r.diagonal_a[b] - 1.0 / d);
      const LaneInts own = lane[b] == j;
      column_a[b] = own ? r.diagonal_a[b] : a;
      column_b[b] = own ? r.diagonal_b[b] : entry_b;
    }
    double* to_a = A + static_cast<size_t>(j) * n;
    double* to_b = B + static_cast<size_t>(j) * n;
    if (SmallRows<kBlocks>::kRows == N || j + 1 < N) {
      std::memcpy(to_a, column_a, sizeof column_a);
      std::memcpy(to_b, column_b, sizeof column_b);
    } else {
      std::memcpy(to_a, column_a, n * sizeof(double));
      std::memcpy(to_b, column_b, n * sizeof(double));
    }
  }
}

template <bool kProve, int kBlocks>
OCFEM_ALWAYS_INLINE bool small_element_lanes(int N, const double* x, double* A, double* B,
                                             bool& proven) {
  SmallRows<kBlocks> r;
  if (!lanes_derivatives<kProve>(N, x, r)) return false;
  const bool normal = lanes_diagonal<kProve>(r);
  if (kProve) proven = normal;
  lanes_columns(N, r, A, B);
  return true;
}

template <bool kProve>
OCFEM_WIDE_TARGET bool small_element_wide(int N, const double* x, double* A, double* B,
                                          bool& proven) {
  static_assert(kSmallNodes == 4 * kLanes, "one case for each count of vectors");
  switch ((N + kLanes - 1) / kLanes) {
    case 1:
      return small_element_lanes<kProve, 1>(N, x, A, B, proven);
    case 2:
      return small_element_lanes<kProve, 2>(N, x, A, B, proven);
    case 3:
      return small_element_lanes<kProve, 3>(N, x, A, B, proven);
    default:
      return small_element_lanes<kProve, 4>(N, x, A, B, proven);
  }
}
#endif

// The same, one row after the other.
template <bool kProve>
OCFEM_ALWAYS_INLINE bool small_element_rows(int N, const double* x, double* A, double* B,
                                            bool& proven) {
  double first[kSmallNodes], second[kSmallNodes], third[kSmallNodes];
  std::uint64_t smallest_sum = ~std::uint64_t{0};  // S, as magnitude bits less one
  for (int i = 0; i < N; ++i) {
    double q0 = 1.0, q1 = 0.0, q2 = 0.0, q3 = 0.0;
    for (int j = 0; j < N; ++j) {
      const double d = x[i] - x[j];
      q3 = d * q3 + 3.0 * q2;
      q2 = d * q2 + 2.0 * q1;
      q1 = d * q1 + q0;
      q0 = d * q0;
      if (kProve) {
        const std::uint64_t b123 = smallest_magnitude_bits(q1, q2, q3);
        smallest_sum = b123 < smallest_sum ? b123 : smallest_sum;
      }
    }
    if (!(std::fabs(q1) >= kSmallestSmallDerivative)) return false;
    first[i] = q1;
    second[i] = q2;
    third[i] = q3;
  }
  if (kProve) proven = smallest_sum >= magnitude_bits_less_one(kSmallestProvenSum);
  const size_t n = static_cast<size_t>(N);
  double diagonal_a[kSmallNodes];
  const scaled::NormalRange unscaled(0);
  for (int i = 0; i < N; ++i) {
    const double two_q1 = 2.0 * first[i];
    const double three_q1 = 3.0 * first[i];
    diagonal_a[i] = second[i] / two_q1;
    const double b_ii = third[i] / three_q1;
    A[static_cast<size_t>(i) * (n + 1)] = diagonal_a[i];
    B[static_cast<size_t>(i) * (n + 1)] = b_ii;
    if (kProve) {
      proven = proven && unscaled.holds(two_q1) && unscaled.holds(three_q1) &&
               unscaled.holds(diagonal_a[i]) && unscaled.holds(b_ii);
    }
  }
  for (int j = 0; j < N; ++j) {
    double* column_a = A + static_cast<size_t>(j) * n;
    double* column_b = B + static_cast<size_t>(j) * n;
    column_entries(x, x[j], first[j], first, diagonal_a, column_a, column_b, 0, j);
    column_entries(x, x[j], first[j], first, diagonal_a, column_a, column_b, j + 1, N);
  }
  return true;
}

template <bool kProve>
OCFEM_ALWAYS_INLINE bool small_element_body(int N, const double* x, double* A, double* B,
                                            SmallForm form, bool& proven) {
  // Both forms need every node in [0, 1] (quiet comparisons: a NaN node fails).
  for (int i = 0; i < N; ++i) {
    if (!(std::isgreaterequal(x[i], 0.0) && std::islessequal(x[i], 1.0))) return false;
  }
#if OCFEM_HAVE_WIDE
  const bool wide = form == SmallForm::kWide || (form == SmallForm::kAutomatic && N >= kWideNodes);
  if (wide && wide_vectors_supported()) {
    return small_element_wide<kProve>(N, x, A, B, proven);
  }
#else
  (void)form;
#endif
  return small_element_rows<kProve>(N, x, A, B, proven);
}

}  // namespace

bool small_element(int N, const double* x, double* A, double* B, SmallForm form) {
  bool unused = true;
  return small_element_body<false>(N, x, A, B, form, unused);
}

bool small_element_proven(int N, const double* x, double* A, double* B, SmallForm form) {
  bool proven = false;
  return small_element_body<true>(N, x, A, B, form, proven) && proven;
}

}  // namespace fixed_order
}  // namespace ocfem
