// The first and second derivative matrices of the Lagrange basis at the collocation nodes, in
// the library's fixed order of operations: the small elements unscaled (small_matrices.cpp),
// the others by the scaled product recurrence (product_recurrence.cpp) and columns that are
// plain where range_proof.hpp proves them normal and guarded elsewhere.
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

#include "core/cpu_variants.hpp"
#include "core/scaled.hpp"
#include "fixed_order/fixed_order.hpp"
#include "fixed_order/matrix_entries.hpp"
#include "fixed_order/paths.hpp"
#include "fixed_order/product_recurrence.hpp"
#include "fixed_order/range_proof.hpp"
#include "fixed_order/small_matrices.hpp"

namespace ocfem {
namespace fixed_order {
namespace {

// Nodes beyond this size are refused (every entry NaN): it keeps each difference x_i - x_j, and
// each step of the product recurrence, far from overflow.
constexpr double kLargestNode = 0x1p+400;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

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

// The per-node values the columns need: P'(x_i) after one common power of two, and A_ii.
struct Scratch {
  double* derivative;  // P'(x_i), first as a mantissa, then scaled by the common power
  double* diagonal_a;  // A_ii
  int* exponent;       // the mantissa's own power of two, until the common one is chosen
};

// Where the nodes lie: all finite and at most kLargestNode in size (else the matrices are
// refused), their spread, which picks the check interval of the products, and whether they lie
// in [0, 1], which allows the bounds of the plain columns.
struct NodeSpread {
  bool computable = true;
  bool in_unit_interval = true;
  int check_every = scaled::kCheckEvery;
};

NodeSpread spread_of(int N, const double* x) {
  NodeSpread spread;
  double smallest = 0.0, largest = 0.0;
  for (int i = 0; i < N; ++i) {
    const double v = x[i];
    if (!std::islessequal(std::fabs(v), kLargestNode)) {
      spread.computable = false;
      return spread;
    }
    smallest = i == 0 || v < smallest ? v : smallest;
    largest = i == 0 || v > largest ? v : largest;
    spread.in_unit_interval = spread.in_unit_interval && v >= 0.0 && v <= 1.0;
  }
  spread.check_every = largest - smallest <= kWidestSpreadForBlockChecks ? scaled::kCheckEvery : 1;
  return spread;
}

// Derivatives of the node polynomial and the diagonal entries
//   A_ii = P''(x_i) / (2 P'(x_i)),   B_ii = P'''(x_i) / (3 P'(x_i)),
// whose common power of two cancels, into the diagonals of A and B and the scratch. Returns
// whether every value stayed in the normal range (tracked only with kTrackRange: the bound of
// range_proof.hpp first, the exact test where it proves nothing and for every block after it).
template <bool kTrackRange>
bool derivatives_and_diagonal(int N, const double* x, const NodeSpread& spread, bool prove,
                              double* A, double* B, const Scratch& s) {
  const size_t n = static_cast<size_t>(N);
  bool valid = true;
  const scaled::NormalRange unscaled(0);
  for (int i0 = 0; i0 < N; i0 += kRowBlock) {
    const int len = N - i0 < kRowBlock ? N - i0 : kRowBlock;
    RowBlock r;
    bool row_valid[kRowBlock];
    if (kTrackRange) {
      for (int t = 0; t < len; ++t)
        row_valid[t] = true;
      bool proven = false;
      if (prove) {
        std::uint64_t smallest[kRowBlock];
        node_derivatives_proving(N, x, i0, len, spread.check_every, r, smallest);
        proven = prove_block_normal(spread.in_unit_interval, len, r.exponent, r.q1, smallest);
        // Where one block's derivatives fall past the bound, those of the others do too as a
        // rule (large elements, nodes close together): they go to the exact test at once.
        prove = proven;
      }
      if (!proven) {
        node_derivatives_tracked(N, x, i0, len, spread.check_every, r, row_valid);  // same bits
      }
    } else {
      node_derivatives(N, x, i0, len, spread.check_every, r);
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
  return valid;
}

// What the common power of two leaves of the derivatives.
struct DerivativeRange {
  bool all_nonzero = true;  // every P'(x_i) nonzero and finite
  bool all_normal = true;   // ... and every true value normal (then no power was taken out)
  double c_min = std::numeric_limits<double>::infinity();
  double c_max = 0.0;
};

// One common power of two for all P'(x_i): none where their true values are all normal, so
// that the columns divide exactly the unscaled values; otherwise the middle of their
// exponents, which keeps every quotient P'(x_i) / P'(x_j) up to 2^2045 apart finite.
DerivativeRange apply_common_power(int N, const Scratch& s) {
  DerivativeRange range;
  int lowest = INT_MAX, highest = INT_MIN;
  for (int i = 0; i < N; ++i) {
    const double m = s.derivative[i];
    if (m == 0.0 || !std::isfinite(m)) {
      range.all_nonzero = false;
      continue;
    }
    const int e = s.exponent[i] + std::ilogb(m);
    lowest = e < lowest ? e : lowest;
    highest = e > highest ? e : highest;
  }
  range.all_normal = lowest >= scaled::kMinExponent && highest <= scaled::kMaxExponent;
  const int common = lowest > highest || range.all_normal ? 0 : lowest + (highest - lowest) / 2;
  for (int i = 0; i < N; ++i) {
    const double c = scaled::value_of(s.derivative[i], s.exponent[i] - common);
    s.derivative[i] = c;
    range.c_min = std::fmin(range.c_min, std::fabs(c));
    range.c_max = std::fmax(range.c_max, std::fabs(c));
  }
  return range;
}

// The plain columns where they provably stay normal: first with the distance bound that the
// derivatives themselves give (|x_i - x_j| >= |P'(x_j)| for nodes in [0, 1], up to rounding),
// then, for large elements, with the closest distance found by one pass over the pairs.
bool plain_columns_normal(int N, const double* x, bool in_unit_interval, const DerivativeRange& c) {
  if (!(in_unit_interval && c.all_nonzero && c.all_normal && N >= 2)) return false;
  if (plain_entries_are_normal(N, 0.5 * c.c_min, c.c_min, c.c_max)) return true;
  double closest = std::numeric_limits<double>::infinity();
  for (int i = 0; i < N; ++i) {
    for (int j = i + 1; j < N; ++j)
      closest = std::fmin(closest, std::fabs(x[i] - x[j]));
  }
  return plain_entries_are_normal(N, closest, c.c_min, c.c_max);
}

// The off-diagonal entries, column by column.
template <bool kTrackRange>
void off_diagonal(int N, const double* x, bool plain, double* A, double* B, const Scratch& s,
                  bool& valid) {
  const size_t n = static_cast<size_t>(N);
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
}

void refuse(int N, double* A, double* B) {
  const size_t n = static_cast<size_t>(N);
  for (size_t k = 0; k < n * n; ++k)
    A[k] = B[k] = kNaN;
}

// What the general path may use: the bound on the products (else the exact test alone), and the
// plain columns where they are proven normal (else guarded columns throughout).
struct GeneralChoice {
  bool prove = true;
  bool plain_columns = true;
};

// The whole general path; returns whether the fixed order stayed in the normal range (tracked
// only with kTrackRange).
template <bool kTrackRange>
bool compute_matrices(int N, const double* x, double* A, double* B, const Scratch& s,
                      GeneralChoice choice) {
  const NodeSpread spread = spread_of(N, x);
  if (!spread.computable) {
    refuse(N, A, B);
    return false;
  }
  bool valid = derivatives_and_diagonal<kTrackRange>(N, x, spread, choice.prove, A, B, s);
  const DerivativeRange c = apply_common_power(N, s);
  const bool plain = choice.plain_columns && plain_columns_normal(N, x, spread.in_unit_interval, c);
  off_diagonal<kTrackRange>(N, x, plain, A, B, s, valid);
  return valid && c.all_normal;
}

// Scratch from a fixed stack block up to kCollocationStackNodes nodes, from the heap above.
template <bool kTrackRange>
bool with_own_scratch(int N, const double* x, double* A, double* B, GeneralChoice choice) {
  if (N <= kCollocationStackNodes) {
    double derivative[kCollocationStackNodes];
    double diagonal_a[kCollocationStackNodes];
    int exponent[kCollocationStackNodes];
    return compute_matrices<kTrackRange>(N, x, A, B, Scratch{derivative, diagonal_a, exponent},
                                         choice);
  }
  const size_t n = static_cast<size_t>(N);
  std::unique_ptr<double[]> doubles(new (std::nothrow) double[2 * n]);
  std::unique_ptr<int[]> ints(new (std::nothrow) int[n]);
  if (!doubles || !ints) {
    refuse(N, A, B);
    return false;
  }
  return compute_matrices<kTrackRange>(
      N, x, A, B, Scratch{doubles.get(), doubles.get() + n, ints.get()}, choice);
}

// The small element where the path allows it and it serves, else the general path.
template <bool kTrackRange>
bool matrices(MatrixPath path, int N, const double* x, double* A, double* B, double* scratch,
              int* exponent_scratch, ProofPath proof = ProofPath::kAutomatic) {
  if (N <= 0) return false;
  const bool general = path == MatrixPath::kGeneral || path == MatrixPath::kGeneralGuarded ||
                       (kTrackRange && proof == ProofPath::kExactOnly);
  if (N <= kSmallNodes && !general) {
    const SmallForm form = path == MatrixPath::kSmallRows   ? SmallForm::kRows
                           : path == MatrixPath::kSmallWide ? SmallForm::kWide
                                                            : SmallForm::kAutomatic;
    if (kTrackRange ? small_element_proven(N, x, A, B, form) : small_element(N, x, A, B, form))
      return true;
  }
  GeneralChoice choice;
  choice.prove = proof == ProofPath::kAutomatic;
  choice.plain_columns = path != MatrixPath::kGeneralGuarded;
  if (scratch == nullptr) return with_own_scratch<kTrackRange>(N, x, A, B, choice);
  const size_t n = static_cast<size_t>(N);
  return compute_matrices<kTrackRange>(N, x, A, B, Scratch{scratch, scratch + n, exponent_scratch},
                                       choice);
}

}  // namespace

bool collocation_matrices_on(MatrixPath path, bool checked, int N, const double* roots, double* A,
                             double* B, ProofPath proof) {
  return checked ? matrices<true>(path, N, roots, A, B, nullptr, nullptr, proof)
                 : matrices<false>(path, N, roots, A, B, nullptr, nullptr, proof);
}

}  // namespace fixed_order

using fixed_order::MatrixPath;

void collocation_matrices(const int* N, const double* roots, double* matrixA, double* matrixB) {
  fixed_order::matrices<false>(MatrixPath::kAutomatic, *N, roots, matrixA, matrixB, nullptr,
                               nullptr);
}

void collocation_matrices(const int* N, const double* roots, double* matrixA, double* matrixB,
                          double* scratch, int* exponent_scratch) {
  fixed_order::matrices<false>(MatrixPath::kAutomatic, *N, roots, matrixA, matrixB, scratch,
                               exponent_scratch);
}

bool collocation_matrices_checked(const int* N, const double* roots, double* A, double* B) {
  return fixed_order::matrices<true>(MatrixPath::kAutomatic, *N, roots, A, B, nullptr, nullptr);
}

bool collocation_matrices_checked(const int* N, const double* roots, double* A, double* B,
                                  double* scratch, int* exponent_scratch) {
  return fixed_order::matrices<true>(MatrixPath::kAutomatic, *N, roots, A, B, scratch,
                                     exponent_scratch);
}

}  // namespace ocfem
