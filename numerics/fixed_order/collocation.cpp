// The first and second derivative matrices of the Lagrange basis at the collocation nodes, in
// the library's fixed order of operations.
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "core/cpu_variants.hpp"
#include "core/scaled.hpp"
#include "fixed_order/fixed_order.hpp"

namespace ocfem {
namespace {

// Evaluation nodes whose products run side by side in one vector pass.
constexpr int kRowBlock = kVectorBlock;

// Nodes beyond this size are refused (every entry NaN): it keeps each difference x_i - x_j, and
// each step of the products below, far from overflow.
constexpr double kLargestNode = 0x1p+400;

// With the nodes spread over at most this width, one step of the product recurrence grows the
// mantissas by at most |d| + 3 <= 2^57 < 2^kStepBits, and the rescale may wait kCheckEvery steps.
constexpr double kWidestSpreadForBlockChecks = 0x1p+56;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// P'(x_i), P''(x_i), P'''(x_i) of the node polynomial P(x) = prod_j (x - x_j), by the product
// recurrence of its Taylor coefficients at x_i (Villadsen & Michelsen, Solution of Differential
// Equation Models by Polynomial Approximation, 1978, ch. 3): from q0 = 1, q1 = q2 = q3 = 0, for
// each node j in ascending order with d = x_i - x_j,
//
//   q3 <- d q3 + 3 q2,   q2 <- d q2 + 2 q1,   q1 <- d q1 + q0,   q0 <- d q0,
//
// which leaves q1 = P'(x_i), q2 = P''(x_i), q3 = P'''(x_i). The four run on mantissas with one
// exponent per row (scaled.hpp). For nodes in [0, 1] no rescale ever goes downwards, since with
// |d| <= 1 the q's stay below 3! C(N, 3) <= N^3 < 2^520, so every mantissa is at least its
// unscaled value and rounds exactly as the unscaled order wherever that order is normal. One
// step grows the four by at most a factor |d| + 3, which stays below 2^kStepBits when the nodes
// spread over no more than kWidestSpreadForBlockChecks; wider spreads (up to 2 kLargestNode)
// rescale after every step. A step shrinks them by about |d|; only nodes closer than about 2^-60
// can take a mantissa below the normal range between two checks, and the tracked form reports that.
struct RowBlock {
  double q0[kRowBlock];
  double q1[kRowBlock];
  double q2[kRowBlock];
  double q3[kRowBlock];
  double xi[kRowBlock];
  int exponent[kRowBlock];
};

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

// With kTrackRange, valid[t] turns false once a value of row t's unscaled order, the products
// inside a step included, is neither zero nor normal, or a mantissa has left the normal range.
//
// With kProve instead, smallest[t] receives S of the bound above for row t (the smallest
// nonzero |q1|, |q2|, |q3| of its steps, as magnitude bits less one), on which
// prove_block_normal decides.
template <bool kTrackRange, bool kProve = false>
OCFEM_ALWAYS_INLINE void product_recurrence(int N, const double* x, int i0, int len,
                                            int check_every, RowBlock& r, bool* valid,
                                            std::uint64_t* smallest = nullptr) {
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
    if (kProve) smallest[t] = ~std::uint64_t{0};
  }
  for (int j0 = 0; j0 < N; j0 += check_every) {
    const int j1 = N - j0 < check_every ? N : j0 + check_every;
    for (int j = j0; j < j1; ++j) {
      const double xj = x[j];
      for (int t = 0; t < len; ++t) {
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
          auto holds = [lo, hi](double m) {
            const double a = std::fabs(m);
            return a == 0.0 || (std::isgreaterequal(a, lo) && std::islessequal(a, hi));
          };
          valid[t] = valid[t] && unscaled.holds(d) && holds(d_q3) && holds(three_q2) &&
                     holds(d_q2) && holds(two_q1) && holds(d_q1) && holds(d_q0) && holds(q3) &&
                     holds(q2) && holds(q1);
        }
        if (kProve) {
          const std::uint64_t b123 = smallest_magnitude_bits(q1, q2, q3);
          smallest[t] = b123 < smallest[t] ? b123 : smallest[t];
        }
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
          const scaled::NormalRange range(r.exponent[t]);
          low[t] = range.low;
          high[t] = range.high;
        }
      }
    }
  }
}

OCFEM_CLONES
void node_derivatives(int N, const double* x, int i0, int len, int check_every, RowBlock& r) {
  product_recurrence<false>(N, x, i0, len, check_every, r, nullptr);
}

OCFEM_CLONES
void node_derivatives_proving(int N, const double* x, int i0, int len, int check_every, RowBlock& r,
                              std::uint64_t* smallest) {
  product_recurrence<false, true>(N, x, i0, len, check_every, r, nullptr, smallest);
}

// True when the bound above proves every value of the block's product recurrences zero or
// normal: nodes in [0, 1] (in_unit_interval), no rescale, every |P'(x_i)| >= 2^-300 and every S
// at least kSmallestProvenSum. With nodes in [0, 1] no rescale goes downwards, so exponent 0
// means that the mantissas are the unscaled values themselves.
bool prove_block_normal(bool in_unit_interval, int len, const RowBlock& r,
                        const std::uint64_t* smallest) {
  bool proven = in_unit_interval;
  const std::uint64_t threshold = magnitude_bits_less_one(kSmallestProvenSum);
  for (int t = 0; t < len; ++t) {
    proven = proven && r.exponent[t] == 0 &&
             std::isgreaterequal(std::fabs(r.q1[t]), kSmallestSmallDerivative) &&
             smallest[t] >= threshold;
  }
  return proven;
}

OCFEM_CLONES
void node_derivatives_tracked(int N, const double* x, int i0, int len, int check_every, RowBlock& r,
                              bool* valid) {
  product_recurrence<true>(N, x, i0, len, check_every, r, valid);
}

// The off-diagonal entries of column j for rows from .. to - 1, as the fixed order forms them
// (Villadsen & Michelsen, ch. 3):
//
//   A_ij = P'(x_i) / ((x_i - x_j) P'(x_j)),   B_ij = 2 A_ij (A_ii - 1 / (x_i - x_j)),
//
// from the derivatives c[i] = P'(x_i) (all scaled by one power of two, which cancels) and the
// diagonal diag_a[i] = A_ii. Plain IEEE arithmetic: the caller has proved that nothing here can
// leave the normal range (see plain_entries_are_normal).
OCFEM_ALWAYS_INLINE void column_entries(const double* x, double xj, double cj, const double* c,
                                        const double* diag_a, double* column_a, double* column_b,
                                        int from, int to) {
  for (int i = from; i < to; ++i) {
    const double d = x[i] - xj;
    const double a = c[i] / (d * cj);
    column_a[i] = a;
    column_b[i] = (2.0 * a) * (diag_a[i] - 1.0 / d);
  }
}

// The same, in the vector clones, for the general path.
OCFEM_CLONES
void plain_column(const double* x, double xj, double cj, const double* c, const double* diag_a,
                  double* column_a, double* column_b, int from, int to) {
  column_entries(x, xj, cj, c, diag_a, column_a, column_b, from, to);
}

// The same entries with every operation decided by exponents first (scaled.hpp): infinities of
// the right sign where the true entries are beyond the range, and no floating-point exception.
// Bit for bit the plain column wherever that one stays normal. With kTrackRange, valid turns
// false once a value is neither zero nor normal.
template <bool kTrackRange>
void guarded_column(const double* x, double xj, double cj, const double* c, const double* diag_a,
                    double* column_a, double* column_b, int from, int to, bool& valid) {
  const scaled::NormalRange unscaled(0);
  for (int i = from; i < to; ++i) {
    const double d = x[i] - xj;
    const double denominator = scaled::product(d, cj);
    const double a = scaled::quotient(c[i], denominator);
    const double two_a = scaled::product(2.0, a);
    const double inverse_d = scaled::quotient(1.0, d);
    const double bracket = scaled::difference(diag_a[i], inverse_d);
    const double b = scaled::product(two_a, bracket);
    column_a[i] = a;
    column_b[i] = b;
    if (kTrackRange) {
      valid = valid && unscaled.holds(d) && unscaled.holds(denominator) && unscaled.holds(a) &&
              unscaled.holds(two_a) && unscaled.holds(inverse_d) && unscaled.holds(bracket) &&
              unscaled.holds(b);
    }
  }
}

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

// The per-node values the columns need: P'(x_i) after one common power of two, and A_ii.
struct Scratch {
  double* derivative;  // P'(x_i), first as a mantissa, then scaled by the common power
  double* diagonal_a;  // A_ii
  int* exponent;       // the mantissa's own power of two, until the common one is chosen
};

// The whole computation; returns whether the fixed order stayed in the normal range (tracked
// only with kTrackRange).
template <bool kTrackRange>
bool compute_matrices(int N, const double* x, double* A, double* B, const Scratch& s) {
  const size_t n = static_cast<size_t>(N);
  // Nodes: all finite and at most kLargestNode in size, else refused; their spread picks the
  // check interval of the products, and [0, 1] allows the plain columns.
  double smallest = 0.0, largest = 0.0;
  bool in_unit_interval = true;
  for (int i = 0; i < N; ++i) {
    const double v = x[i];
    if (!std::islessequal(std::fabs(v), kLargestNode)) {
      for (size_t k = 0; k < n * n; ++k)
        A[k] = B[k] = kNaN;
      return false;
    }
    smallest = i == 0 || v < smallest ? v : smallest;
    largest = i == 0 || v > largest ? v : largest;
    in_unit_interval = in_unit_interval && v >= 0.0 && v <= 1.0;
  }
  const int check_every =
      largest - smallest <= kWidestSpreadForBlockChecks ? scaled::kCheckEvery : 1;

  // Derivatives of the node polynomial and the diagonal entries
  //   A_ii = P''(x_i) / (2 P'(x_i)),   B_ii = P'''(x_i) / (3 P'(x_i)),
  // whose common power of two cancels.
  bool valid = true;
  const scaled::NormalRange unscaled(0);
  for (int i0 = 0; i0 < N; i0 += kRowBlock) {
    const int len = N - i0 < kRowBlock ? N - i0 : kRowBlock;
    RowBlock r;
    bool row_valid[kRowBlock];
    if (kTrackRange) {
      for (int t = 0; t < len; ++t)
        row_valid[t] = true;
      std::uint64_t smallest[kRowBlock];
      node_derivatives_proving(N, x, i0, len, check_every, r, smallest);
      if (!prove_block_normal(in_unit_interval, len, r, smallest)) {
        node_derivatives_tracked(N, x, i0, len, check_every, r, row_valid);  // the same bits
      }
    } else {
      node_derivatives(N, x, i0, len, check_every, r);
    }
    for (int t = 0; t < len; ++t) {
      const size_t i = static_cast<size_t>(i0 + t);
      const double two_q1 = 2.0 * r.q1[t];
      const double three_q1 = 3.0 * r.q1[t];
      const double a_ii = scaled::quotient(r.q2[t], two_q1);
      const double b_ii = scaled::quotient(r.q3[t], three_q1);
      A[i * (n + 1)] = a_ii;
      B[i * (n + 1)] = b_ii;
      s.diagonal_a[i] = a_ii;
      s.derivative[i] = r.q1[t];
      s.exponent[i] = r.exponent[t];
      if (kTrackRange) {
        const scaled::NormalRange normal(r.exponent[t]);
        valid = valid && row_valid[t] && normal.holds(two_q1) && normal.holds(three_q1) &&
                unscaled.holds(a_ii) && unscaled.holds(b_ii);
      }
    }
  }

  // One common power of two for all P'(x_i): none where their true values are all normal, so
  // that the columns divide exactly the unscaled values; otherwise the middle of their
  // exponents, which keeps every quotient P'(x_i) / P'(x_j) up to 2^2045 apart finite.
  int lowest = INT_MAX, highest = INT_MIN;
  bool all_nonzero = true;
  for (int i = 0; i < N; ++i) {
    const double m = s.derivative[i];
    if (m == 0.0 || !std::isfinite(m)) {
      all_nonzero = false;
      continue;
    }
    const int e = s.exponent[i] + std::ilogb(m);
    lowest = e < lowest ? e : lowest;
    highest = e > highest ? e : highest;
  }
  const bool all_normal = lowest >= scaled::kMinExponent && highest <= scaled::kMaxExponent;
  const int common = lowest > highest || all_normal ? 0 : lowest + (highest - lowest) / 2;
  double c_min = std::numeric_limits<double>::infinity(), c_max = 0.0;
  for (int i = 0; i < N; ++i) {
    const double c = scaled::value_of(s.derivative[i], s.exponent[i] - common);
    s.derivative[i] = c;
    c_min = std::fmin(c_min, std::fabs(c));
    c_max = std::fmax(c_max, std::fabs(c));
  }

  // The plain columns where they provably stay normal: first with the distance bound that the
  // derivatives themselves give (|x_i - x_j| >= |P'(x_j)| for nodes in [0, 1], up to rounding),
  // then, for large elements, with the closest distance found by one pass over the pairs.
  bool plain = in_unit_interval && all_nonzero && all_normal && N >= 2;
  if (plain && !plain_entries_are_normal(N, 0.5 * c_min, c_min, c_max)) {
    double closest = std::numeric_limits<double>::infinity();
    for (int i = 0; i < N; ++i) {
      for (int j = i + 1; j < N; ++j)
        closest = std::fmin(closest, std::fabs(x[i] - x[j]));
    }
    plain = plain_entries_are_normal(N, closest, c_min, c_max);
  }

  for (int j = 0; j < N; ++j) {
    double* column_a = A + n * static_cast<size_t>(j);
    double* column_b = B + n * static_cast<size_t>(j);
    const double xj = x[j];
    const double cj = s.derivative[j];
    if (plain) {
      plain_column(x, xj, cj, s.derivative, s.diagonal_a, column_a, column_b, 0, j);
      plain_column(x, xj, cj, s.derivative, s.diagonal_a, column_a, column_b, j + 1, N);
    } else {
      guarded_column<kTrackRange>(x, xj, cj, s.derivative, s.diagonal_a, column_a, column_b, 0, j,
                                  valid);
      guarded_column<kTrackRange>(x, xj, cj, s.derivative, s.diagonal_a, column_a, column_b, j + 1,
                                  N, valid);
    }
  }
  return valid && all_normal;
}

// Small elements: the fixed order itself, unscaled, in place of the general path, where nothing
// can leave the range. For N <= kSmallNodes nodes in [0, 1] every |d| <= 1, so the products
// q0 .. q3 stay below 3! C(N, 3) < 2^12; if moreover every |P'(x_i)| >= 2^-300, then
// |x_i - x_j| >= |P'(x_j)| / 2 >= 2^-301 (the other factors of P'(x_j) are at most 1 in size),
// and the bounds of plain_entries_are_normal give |d P'(x_j)| >= 2^-601, |A_ij| <= 2^601,
// |A_ii| <= N 2^301, |B_ii| <= N^2 2^602, |B_ij| <= 2^908, and nonzero entries of at least
// 2^-353: no overflow, no division by zero, no subnormal. Returns false, having written nothing
// of the matrices, where the nodes or the derivatives fail the test.
constexpr int kSmallNodes = 16;

#if OCFEM_HAVE_WIDE
// The rows of a small element side by side, four doubles a vector, each lane rounding every
// operation as the scalar order does. Only for processors with AVX2: without 64-bit integer
// comparisons (SSE2) the compiler takes the vectors apart lane by lane, slower than the rows
// one after the other below.
constexpr int kSmallLanes = 4;
typedef double SmallLanes __attribute__((vector_size(kSmallLanes * sizeof(double))));
typedef std::int64_t SmallMask __attribute__((vector_size(kSmallLanes * sizeof(double))));
typedef std::uint64_t SmallBits __attribute__((vector_size(kSmallLanes * sizeof(double))));

// Fills A and B for N <= 4 kBlocks nodes in [0, 1] with every |P'(x_i)| >= 2^-300, by the fixed
// order unscaled; false, having written nothing of the matrices, where the nodes or the
// derivatives fail that test. With kProve, `proven` tells whether the bound above shows every
// value of the product recurrence zero or normal (the small elements never rescale: the q's stay
// below 2^12, and the partial products q0 and, after the node's own factor, q1 above 2^-301).
//
// Row i sits in lane i, and lanes past N repeat the last node: they compute that row once more,
// with nothing new to fail, to overflow or to bound. Each step of the recurrence and the
// diagonal run on all lanes at once, and so does each column j of the off-diagonal entries,
// with d := 1 in the lanes where x_i - x_j is 0 (lane j itself, and the padding when j is the
// last node; the nodes are distinct once every P'(x_i) is nonzero). There the operations stay
// finite and normal, for |P'(x_i) / P'(x_j)| and |A_ii| lie within 2^-312 and 2^313, and the
// diagonal entry takes the lane's place.
template <bool kProve, int kBlocks>
OCFEM_ALWAYS_INLINE bool small_element_lanes(int N, const double* x, double* A, double* B,
                                             bool& proven) {
  constexpr int kLanes = kBlocks * kSmallLanes;
  double node[kLanes];
  for (int t = 0; t < kLanes; ++t)
    node[t] = x[t < N ? t : N - 1];
  SmallLanes xi[kBlocks], q0[kBlocks], q1[kBlocks], q2[kBlocks], q3[kBlocks];
  // S of each row, as magnitude bits less one, offset by 2^63 so that the vectors' signed
  // comparisons order them as unsigned integers (0 then comes above every nonzero magnitude).
  SmallMask smallest_sum[kBlocks];
  std::memcpy(xi, node, sizeof xi);
  const SmallBits magnitude = SmallBits{} + 0x7fffffffffffffffu;
  const SmallBits less_one_offset = SmallBits{} + 0x7fffffffffffffffu;  // -1 + 2^63
  for (int b = 0; b < kBlocks; ++b) {
    q0[b] = SmallLanes{} + 1.0;
    q1[b] = q2[b] = q3[b] = SmallLanes{};
    smallest_sum[b] = SmallMask{} + std::numeric_limits<std::int64_t>::max();
  }
  for (int j = 0; j < N; ++j) {
    const double xj = node[j];
    for (int b = 0; b < kBlocks; ++b) {
      const SmallLanes d = xi[b] - xj;
      q3[b] = d * q3[b] + 3.0 * q2[b];
      q2[b] = d * q2[b] + 2.0 * q1[b];
      q1[b] = d * q1[b] + q0[b];
      q0[b] = d * q0[b];
      if (kProve) {
        const SmallMask b1 = (SmallMask)(((SmallBits)q1[b] & magnitude) + less_one_offset);
        const SmallMask b2 = (SmallMask)(((SmallBits)q2[b] & magnitude) + less_one_offset);
        const SmallMask b3 = (SmallMask)(((SmallBits)q3[b] & magnitude) + less_one_offset);
        const SmallMask b12 = b1 < b2 ? b1 : b2;
        const SmallMask b123 = b12 < b3 ? b12 : b3;
        smallest_sum[b] = b123 < smallest_sum[b] ? b123 : smallest_sum[b];
      }
    }
  }
  SmallMask large = ~SmallMask{};
  for (int b = 0; b < kBlocks; ++b)
    large &= (SmallLanes)((SmallBits)q1[b] & magnitude) >= kSmallestSmallDerivative;
  if (!(large[0] & large[1] & large[2] & large[3])) return false;

  SmallLanes diagonal_a[kBlocks], diagonal_b[kBlocks];
  SmallMask normal = ~SmallMask{};
  for (int b = 0; b < kBlocks; ++b) {
    const SmallLanes two_q1 = 2.0 * q1[b];
    const SmallLanes three_q1 = 3.0 * q1[b];
    diagonal_a[b] = q2[b] / two_q1;
    diagonal_b[b] = q3[b] / three_q1;
    if (kProve) {
      // scaled::NormalRange(0).holds, lane by lane: 0 or normal (none of these is NaN).
      const SmallLanes values[] = {two_q1, three_q1, diagonal_a[b], diagonal_b[b]};
      for (const SmallLanes& v : values) {
        const SmallLanes a = (SmallLanes)((SmallBits)v & magnitude);
        normal &= (a == 0.0) | ((a >= std::numeric_limits<double>::min()) &
                                (a <= std::numeric_limits<double>::max()));
      }
      const std::uint64_t threshold = magnitude_bits_less_one(kSmallestProvenSum) ^ (1ull << 63);
      normal &= smallest_sum[b] >= static_cast<std::int64_t>(threshold);
    }
  }
  if (kProve) proven = normal[0] & normal[1] & normal[2] & normal[3];

  // Column j whole, lanes past N included: all but the last column may spill into the start of
  // the next one, which is written after it.
  double derivative[kLanes];
  std::memcpy(derivative, q1, sizeof derivative);
  SmallMask lane[kBlocks];
  for (int b = 0; b < kBlocks; ++b)
    lane[b] = SmallMask{0, 1, 2, 3} + kSmallLanes * b;
  const size_t n = static_cast<size_t>(N);
  for (int j = 0; j < N; ++j) {
    const double xj = node[j];
    const double cj = derivative[j];
    SmallLanes column_a[kBlocks], column_b[kBlocks];
    for (int b = 0; b < kBlocks; ++b) {
      const SmallLanes difference = xi[b] - xj;
      const SmallLanes d = difference == 0.0 ? SmallLanes{} + 1.0 : difference;
      const SmallLanes a = q1[b] / (d * cj);
      const SmallLanes entry_b = (2.0 * a) * (diagonal_a[b] - 1.0 / d);
      const SmallMask own = lane[b] == j;
      column_a[b] = own ? diagonal_a[b] : a;
      column_b[b] = own ? diagonal_b[b] : entry_b;
    }
    double* to_a = A + static_cast<size_t>(j) * n;
    double* to_b = B + static_cast<size_t>(j) * n;
    if (kLanes == N || j + 1 < N) {
      std::memcpy(to_a, column_a, sizeof column_a);
      std::memcpy(to_b, column_b, sizeof column_b);
    } else {
      std::memcpy(to_a, column_a, n * sizeof(double));
      std::memcpy(to_b, column_b, n * sizeof(double));
    }
  }
  return true;
}

template <bool kProve>
OCFEM_WIDE_TARGET bool small_element_wide(int N, const double* x, double* A, double* B,
                                          bool& proven) {
  static_assert(kSmallNodes == 4 * kSmallLanes, "one case for each count of vectors");
  switch ((N + kSmallLanes - 1) / kSmallLanes) {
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
                                            bool& proven) {
  // Both forms need every node in [0, 1] (quiet comparisons: a NaN node fails).
  for (int i = 0; i < N; ++i) {
    if (!(std::isgreaterequal(x[i], 0.0) && std::islessequal(x[i], 1.0))) return false;
  }
#if OCFEM_HAVE_WIDE
  if (wide_vectors_supported()) return small_element_wide<kProve>(N, x, A, B, proven);
#endif
  return small_element_rows<kProve>(N, x, A, B, proven);
}

bool small_element(int N, const double* x, double* A, double* B) {
  bool unused = true;
  return small_element_body<false>(N, x, A, B, unused);
}

// The checked small element: true where the bound proves the fixed order valid, which is then
// the whole report (the entries are normal by the premises, as above; the diagonal is tested
// value by value). Elsewhere false, and the caller runs the tracked general path, which decides
// exactly and writes the matrices again.
bool small_element_proven(int N, const double* x, double* A, double* B) {
  bool proven = false;
  return small_element_body<true>(N, x, A, B, proven) && proven;
}

// Scratch from a fixed stack block up to kCollocationStackNodes nodes, from the heap above.
template <bool kTrackRange>
bool with_own_scratch(int N, const double* x, double* A, double* B) {
  if (N <= kCollocationStackNodes) {
    double derivative[kCollocationStackNodes];
    double diagonal_a[kCollocationStackNodes];
    int exponent[kCollocationStackNodes];
    return compute_matrices<kTrackRange>(N, x, A, B, Scratch{derivative, diagonal_a, exponent});
  }
  const size_t n = static_cast<size_t>(N);
  std::unique_ptr<double[]> doubles(new (std::nothrow) double[2 * n]);
  std::unique_ptr<int[]> ints(new (std::nothrow) int[n]);
  if (!doubles || !ints) {
    for (size_t k = 0; k < n * n; ++k)
      A[k] = B[k] = kNaN;
    return false;
  }
  return compute_matrices<kTrackRange>(N, x, A, B,
                                       Scratch{doubles.get(), doubles.get() + n, ints.get()});
}

}  // namespace

void collocation_matrices(const int* N, const double* roots, double* matrixA, double* matrixB) {
  if (*N <= 0) return;
  if (*N <= kSmallNodes && small_element(*N, roots, matrixA, matrixB)) return;
  with_own_scratch<false>(*N, roots, matrixA, matrixB);
}

void collocation_matrices(const int* N, const double* roots, double* matrixA, double* matrixB,
                          double* scratch, int* exponent_scratch) {
  if (*N <= 0) return;
  if (*N <= kSmallNodes && small_element(*N, roots, matrixA, matrixB)) return;
  const size_t n = static_cast<size_t>(*N);
  compute_matrices<false>(*N, roots, matrixA, matrixB,
                          Scratch{scratch, scratch + n, exponent_scratch});
}

bool collocation_matrices_checked(const int* N, const double* roots, double* A, double* B) {
  if (*N <= 0) return false;
  if (*N <= kSmallNodes && small_element_proven(*N, roots, A, B)) return true;
  return with_own_scratch<true>(*N, roots, A, B);
}

bool collocation_matrices_checked(const int* N, const double* roots, double* A, double* B,
                                  double* scratch, int* exponent_scratch) {
  if (*N <= 0) return false;
  if (*N <= kSmallNodes && small_element_proven(*N, roots, A, B)) return true;
  const size_t n = static_cast<size_t>(*N);
  return compute_matrices<true>(*N, roots, A, B, Scratch{scratch, scratch + n, exponent_scratch});
}

}  // namespace ocfem
