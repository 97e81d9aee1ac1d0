// The fast kernel of the derivative matrices [BT (9.4)], [We], [SW], in doubles:
//   A_ij = w_j / (w_i d_ij),  B_ij = 2 A_ij (A_ii - 1 / d_ij),  d_ij = x_i - x_j,
// one division an entry (formed in the sweep for the diagonal sums and kept in A and B for the
// sweep that writes the entries), each quotient corrected once by Newton with its exact
// residual (TwoProduct [De]), and the exact diagonals
//   A_ii = sum_{k != i} 1 / d_ik,  B_ii = A_ii^2 - sum_{k != i} 1 / d_ik^2
// from sums compensated by Sum2 [ORO] of reciprocals formed to second order (exact_diagonals):
// every entry within about half an ulp of the exact matrices of the double nodes. The diagonal
// is this exact one, not minus the sum of the row's other entries (the negative-sum trick
// [BTr]), which carries the roundings of all of them: each row then sums to zero within the
// roundings of its entries, about an ulp of its largest one.
// Rows run in blocks of kRows, column by column, so that the diagonal sums stay in registers
// and cache and each column is written in runs of kRows. The weights come scaled so that the
// largest lies in [1, 2); the caller's a-priori bound keeps every entry and intermediate inside
// the range of doubles.
//  [BT]  J.-P. Berrut, L. N. Trefethen, Barycentric Lagrange interpolation, SIAM Review 46
//        (2004) 501-517.
//  [BTr] R. Baltensperger, M. R. Trummer, Spectral differencing with a twist, SIAM J. Sci.
//        Comput. 24 (2003) 1465-1487.
//  [We]  B. D. Welfert, Generation of pseudospectral differentiation matrices I, SIAM J. Numer.
//        Anal. 34 (1997) 1640-1657.
//  [SW]  C. Schneider, W. Werner, Some new aspects of rational interpolation, Math. Comp. 47
//        (1986) 285-299.
//  [Kn]  D. E. Knuth, The Art of Computer Programming 2, 3rd ed. (1998), 4.2.2 (TwoSum).
//  [De]  T. J. Dekker, A floating-point technique for extending the available precision,
//        Numer. Math. 18 (1971) 224-242 (TwoProduct).
//  [ORO] T. Ogita, S. M. Rump, S. Oishi, Accurate sum and dot product, SIAM J. Sci. Comput. 26
//        (2005) 1955-1988 (Sum2).
#include <cmath>
#include <cstddef>

#include "accurate/matrix_kernels.hpp"
#include "core/error_free.hpp"
#include "core/node_scans.hpp"
#include "core/parallel.hpp"
#include "core/scaled.hpp"
#include "core/wide.hpp"

namespace ocfem {
namespace bary {
namespace {

using error_free::product_error;
using std::size_t;

constexpr int kRows = 128;

// Per-row data of a row block: the node, 1 / w_i as a pair (c + cl) with c split into halves
// for TwoProduct [De], and the row's accumulators.
struct RowBlock {
  double x[kRows];
  double c[kRows];
  double c_hi[kRows];
  double c_lo[kRows];
  double cl[kRows];
  // the sums of 1/d and 1/d^2 (compensated)
  double inv[kRows], inv_c[kRows];
  double inv2[kRows], inv2_c[kRows];
  // exact diagonal of A as a pair, for B
  double diag[kRows], diag_l[kRows];
};

// 1 / (x_i - x_j) as v + ev to second order.
struct Reciprocal {
  double v;
  double ev;
};

// x_i - x_j = dh + dl exactly (TwoSum [Kn]); v = fl(1 / dh) and the correction ev that makes
// v + ev = 1 / (dh + dl) to second order: tv + tve = v dh exactly (product_error), and
//   ev = v ((1 - tv) - tve - v dl).
template <bool kFused>
OCFEM_ALWAYS_INLINE Reciprocal reciprocal_difference(double xi, double xj) {
  const double dh = xi - xj;
  const double bd = dh - xi;
  const double dl = (xi - (dh - bd)) + (-xj - bd);
  const double v = 1.0 / dh;
  const double tv = v * dh;
  const double tve = product_error<kFused>(v, dh, tv);
  return {v, v * (((1.0 - tv) - tve) - v * dl)};
}

// Adds 1 / d^2 = v2 + (v2e + 2 v ev), with v2 + v2e = v v exactly, to row t's compensated sum
// [ORO] of 1 / d^2, 1 / d = v + ev.
template <bool kFused>
OCFEM_ALWAYS_INLINE void add_inverse_square(RowBlock& __restrict rb, int t, double v, double ev) {
  const double v2 = v * v;
  const double v2e = product_error<kFused>(v, v, v2);
  const double s3 = rb.inv2[t] + v2;
  const double b3 = s3 - rb.inv2[t];
  rb.inv2_c[t] += ((rb.inv2[t] - (s3 - b3)) + (v2 - b3)) + (v2e + 2.0 * v * ev);
  rb.inv2[t] = s3;
}

// The compensated sums [ORO] of 1 / d and 1 / d^2 over the columns of a row block, d = x_i - x_j,
// for the rows from .. to - 1 and column j: 1 / d = v + ev (reciprocal_difference) and
// 1 / d^2 = v2 + (v2e + 2 v ev) with v2 + v2e = v v exactly. Each entry's v and ev are kept in
// its slots of A and B (v_out, ev_out) for the second sweep, which overwrites them: one division
// per entry instead of two. Without kB (A alone) only the sums of 1 / d and v are kept.
template <bool kFused, bool kB>
OCFEM_ALWAYS_INLINE void sums_column_body(RowBlock& __restrict rb, double xj,
                                          double* __restrict v_out, double* __restrict ev_out,
                                          int from, int to) {
  for (int t = from; t < to; ++t) {
    const Reciprocal r = reciprocal_difference<kFused>(rb.x[t], xj);
    const double v = r.v;
    const double ev = r.ev;
    v_out[t] = v;
    const double s2 = rb.inv[t] + v;
    const double b2 = s2 - rb.inv[t];
    rb.inv_c[t] += ((rb.inv[t] - (s2 - b2)) + (v - b2)) + ev;
    rb.inv[t] = s2;
    if constexpr (!kB) continue;
    ev_out[t] = ev;
    add_inverse_square<kFused>(rb, t, v, ev);
  }
}

// B_ij from A_ij + al and 1 / d = v + ev, as entries_column_body describes, into b_out[t].
template <bool kFused>
OCFEM_ALWAYS_INLINE void b_entry(RowBlock& __restrict rb, int t, double a, double al, double v,
                                 double ev, double* __restrict b_out) {
  const double sh = rb.diag[t] - v;
  const double bs = sh - rb.diag[t];
  const double sl = (rb.diag[t] - (sh - bs)) + (-v - bs);
  const double f_rest = sl + (rb.diag_l[t] - ev);
  const double fh = sh + f_rest;
  const double fl = f_rest - (fh - sh);
  const double pb = a * fh;
  // A select of constants rather than of pbe itself, so that the loop stays free of branches.
  const double keep = std::isgreaterequal(std::fabs(pb), 0x1p-900) ? 1.0 : 0.0;
  const double pbe = product_error<kFused>(a, fh, pb) * keep;
  b_out[t] = 2.0 * (pb + (pbe + (a * fl + al * fh)));
}

// Off-diagonal A_ij and B_ij for the rows from .. to - 1 of a block and column j, with weight
// wj + wl (wj split into halves), each to within about half an ulp:
//   d = dh + dl = x_i - x_j exactly (TwoSum [Kn]), 1 / d = v + ev (reciprocal_difference, read
//   from the slots of A_ij and B_ij, where sums_column_body left them),
//   rho = ph + pl = (w_j + wl_j)(c_i + cl_i) = w_j / w_i, ph + pe = w_j c_i exactly [De],
//   q = fl(ph v), tp + te = q dh exactly, r = ((ph - tp) - te) + (pl - q dl),
//   A_ij = q + r v  (one Newton correction of the quotient rho / d), and al the part of q + r v
//   that the rounding of A_ij drops;
//   B_ij = 2 A_ij (A_ii - 1 / d) with A_ii the exact diagonal as a pair (diag + diag_l): the
//   factor f = fh + fl = (diag - v) + (diag_l - ev) as a pair (TwoSum [Kn]), which keeps its
//   accuracy when it cancels, and (A_ij + al)(fh + fl) with A_ij fh formed exactly [De].
// The error of A_ij fh is dropped when |A_ij fh| < 2^-900 (then it might not be a double, and
// the two ways of product_error could differ): such an entry keeps an ulp's accuracy.
// With kPart kA, A_ij alone, with the same bits; with kAKeep, al in B_ij's place.
template <bool kFused, Part kPart>
OCFEM_ALWAYS_INLINE void entries_column_body(RowBlock& __restrict rb, double xj, double wj,
                                             double wj_hi, double wj_lo, double wl,
                                             double* __restrict a_out, double* __restrict b_out,
                                             int from, int to) {
  for (int t = from; t < to; ++t) {
    const double xi = rb.x[t];
    const double dh = xi - xj;
    const double bd = dh - xi;
    const double dl = (xi - (dh - bd)) + (-xj - bd);
    const double v = a_out[t];
    const double ph = wj * rb.c[t];
    double pe;
    if constexpr (kFused) {
      pe = std::fma(wj, rb.c[t], -ph);
    } else {  // product_error<false> of the factors split once (the "+ 0.0" as there)
      pe = error_free::split_product_error(wj_hi, wj_lo, rb.c_hi[t], rb.c_lo[t], ph) + 0.0;
    }
    const double pl = pe + (wj * rb.cl[t] + wl * rb.c[t]);
    const double q = ph * v;
    const double tp = q * dh;
    const double te = product_error<kFused>(q, dh, tp);
    const double r = ((ph - tp) - te) + (pl - q * dl);
    const double rv = r * v;
    const double a = q + rv;
    const double al = (q - a) + rv;
    a_out[t] = a;
    if constexpr (kPart == Part::kA) continue;
    if constexpr (kPart == Part::kAKeep) {
      b_out[t] = al;
      continue;
    }
    const double ev = b_out[t];
    b_entry<kFused>(rb, t, a, al, v, ev, b_out);
  }
}

// The diagonal entries of row i from its compensated sums [ORO] of 1 / d_k and 1 / d_k^2,
// d_k = x_i - x_k over k != i, each term 1 / d_k itself to second order (reciprocal_difference),
// as pairs S = s + sl and Q = q + ql [BT (9.4)], [We], [SW]:
//   A_ii = l_i'(x_i) = S,   B_ii = l_i''(x_i) = S^2 - Q,
// S^2 formed exactly (TwoProduct [De]) and the difference by TwoSum [Kn], so that both are the
// exact diagonals of the double nodes to within about half an ulp (the pairs carry some 100 bits;
// only a sum that cancels to below 2^-45 of its terms could lose that).
inline void exact_diagonals(double s, double sl, double q_sum, double q_comp, double& a,
                            double& b) {
  a = s + sl;
  double p;
  double pe;
  two_product(s, s, p, pe);
  const double q = q_sum + q_comp;
  const double ql = q_comp - (q - q_sum);
  double eh;
  double el;
  two_sum(p, -q, eh, el);
  el += (pe + 2.0 * s * sl) - ql;
  b = eh + el;
}

// Smallest |x_i - x_j| over distinct i, j: from neighbours when the nodes are monotone, else
}  // namespace

OCFEM_CLONES
double smallest_gap(int N, const double* x) {
  bool ascending = true;
  bool descending = true;
  for (int i = 1; i < N; ++i) {
    ascending = ascending && std::isless(x[i - 1], x[i]);
    descending = descending && std::isgreater(x[i - 1], x[i]);
  }
  double gap = kInf;
  if (ascending || descending) {
    for (int i = 1; i < N; ++i)
      gap = smaller_of(gap, std::fabs(x[i] - x[i - 1]));
    return gap;
  }
  for (int j = 0; j < N; ++j) {
    const double xj = x[j];
    for (int i = j + 1; i < N; ++i)
      gap = smaller_of(gap, std::fabs(x[i] - xj));
  }
  return gap;
}

namespace {

// The rows of a block of len rows but row own (column j's own row, own = j - i0, when it lies
// in the block): [0, end1) and [start2, len), the second empty when own lies outside.
struct RowRuns {
  int end1;
  int start2;
};

inline RowRuns rows_but_own(int own, int len) {
  const bool inside = own >= 0 && own < len;
  return {inside ? own : len, inside ? own + 1 : len};
}

// B's diagonal for the rows of a block, as exact_diagonals forms it.
inline void b_diagonals(const RowBlock& rb, int i0, int len, size_t n, double* B) {
  for (int t = 0; t < len; ++t) {
    double a;
    exact_diagonals(rb.diag[t], rb.diag_l[t], rb.inv2[t], rb.inv2_c[t], a,
                    B[static_cast<size_t>(i0 + t) * (n + 1)]);
  }
}

// One row block of kRows rows (or fewer: len from row i0): one sweep over the columns forms the
// exact diagonal sums (sums_column_body) and leaves each entry's reciprocal pair in A and B, a
// second writes A and B column by column (entries_column_body), each column's run of kRows entries
// of A and of B once, while the row block's data stay in the first-level cache. The column loops
// are inlined, so that small elements pay no calls. Row blocks share nothing (each writes only its
// own rows' entries): any split of them between threads gives the same bits. With kPart kA, A alone
// (B is not touched); with kAKeep, A and, in B's entries and in kept, what b_block needs; the same
// bits of A either way.
template <bool kFused, Part kPart>
OCFEM_ALWAYS_INLINE void matrices_block(int N, const double* x, const double* w,
                                        const double* w_low, int wscale, double* A, double* B,
                                        KeptRows kept, RowBlock& rb, int i0, int len) {
  constexpr bool kB = kPart == Part::kBoth;
  const size_t n = static_cast<size_t>(N);
  for (int t = 0; t < len; ++t) {
    const int i = i0 + t;
    rb.x[t] = x[i];
    // 1 / w_i as a pair [De]: c = fl(1 / w), c + cl = 1 / (w + wl) to second order.
    const double wi = times_two_to(w[i], wscale);
    const double wli = w_low != nullptr ? times_two_to(w_low[i], wscale) : 0.0;
    const double c = 1.0 / wi;
    double h;
    double l;
    two_product(c, wi, h, l);
    rb.c[t] = c;
    rb.cl[t] = c * (((1.0 - h) - l) - c * wli);
    error_free::split(c, rb.c_hi[t], rb.c_lo[t]);
    rb.inv[t] = rb.inv_c[t] = rb.inv2[t] = rb.inv2_c[t] = 0.0;
  }
  for (int j = 0; j < N; ++j) {
    const size_t at = n * static_cast<size_t>(j) + static_cast<size_t>(i0);
    double* const b_at = kB ? B + at : nullptr;
    const RowRuns runs = rows_but_own(j - i0, len);
    sums_column_body<kFused, kB>(rb, x[j], A + at, b_at, 0, runs.end1);
    sums_column_body<kFused, kB>(rb, x[j], A + at, b_at, runs.start2, len);
  }
  for (int t = 0; t < len; ++t)
    two_sum(rb.inv[t], rb.inv_c[t], rb.diag[t], rb.diag_l[t]);
  if constexpr (kPart == Part::kAKeep) {
    for (int t = 0; t < len; ++t) {
      kept.diag[i0 + t] = rb.diag[t];
      kept.diag_l[i0 + t] = rb.diag_l[t];
    }
  }
  for (int j = 0; j < N; ++j) {
    const size_t at = n * static_cast<size_t>(j) + static_cast<size_t>(i0);
    const double wj = times_two_to(w[j], wscale);
    const double wl = w_low != nullptr ? times_two_to(w_low[j], wscale) : 0.0;
    double wj_hi;
    double wj_lo;
    error_free::split(wj, wj_hi, wj_lo);
    double* const b_at = kPart != Part::kA ? B + at : nullptr;
    const RowRuns runs = rows_but_own(j - i0, len);
    entries_column_body<kFused, kPart>(rb, x[j], wj, wj_hi, wj_lo, wl, A + at, b_at, 0, runs.end1);
    entries_column_body<kFused, kPart>(rb, x[j], wj, wj_hi, wj_lo, wl, A + at, b_at, runs.start2,
                                       len);
  }
  for (int t = 0; t < len; ++t) {
    const size_t ii = static_cast<size_t>(i0 + t) * (n + 1);
    if constexpr (kB) {
      exact_diagonals(rb.diag[t], rb.diag_l[t], rb.inv2[t], rb.inv2_c[t], A[ii], B[ii]);
    } else {
      A[ii] = rb.diag[t] + rb.diag_l[t];  // exact_diagonals' A_ii
    }
  }
}

// B of column j for the rows from .. to - 1 from A_ij (a_in) and the al a kAKeep pass left in
// B_ij (b_io), with 1 / d and its correction formed again as sums_column_body forms them, and
// the sums of 1 / d^2 for the diagonal: the operations of the kBoth pass on the same values.
template <bool kFused>
OCFEM_ALWAYS_INLINE void b_column_body(RowBlock& __restrict rb, double xj,
                                       const double* __restrict a_in, double* __restrict b_io,
                                       int from, int to) {
  for (int t = from; t < to; ++t) {
    const Reciprocal r = reciprocal_difference<kFused>(rb.x[t], xj);
    const double v = r.v;
    const double ev = r.ev;
    add_inverse_square<kFused>(rb, t, v, ev);
    b_entry<kFused>(rb, t, a_in[t], b_io[t], v, ev, b_io);
  }
}

// The kBFromA pass on one row block: B, after a kAKeep pass on the same nodes and weights.
template <bool kFused>
OCFEM_ALWAYS_INLINE void b_block(int N, const double* x, const double* A, double* B, KeptRows kept,
                                 RowBlock& rb, int i0, int len) {
  const size_t n = static_cast<size_t>(N);
  for (int t = 0; t < len; ++t) {
    rb.x[t] = x[i0 + t];
    rb.diag[t] = kept.diag[i0 + t];
    rb.diag_l[t] = kept.diag_l[i0 + t];
    rb.inv2[t] = rb.inv2_c[t] = 0.0;
  }
  for (int j = 0; j < N; ++j) {
    const size_t at = n * static_cast<size_t>(j) + static_cast<size_t>(i0);
    const RowRuns runs = rows_but_own(j - i0, len);
    b_column_body<kFused>(rb, x[j], A + at, B + at, 0, runs.end1);
    b_column_body<kFused>(rb, x[j], A + at, B + at, runs.start2, len);
  }
  b_diagonals(rb, i0, len, n, B);
}

// The row blocks first_block up to last_block of the pass part.
template <bool kFused>
OCFEM_ALWAYS_INLINE void fast_part(Part part, int N, const double* x, const double* w,
                                   const double* w_low, int wscale, double* A, double* B,
                                   KeptRows kept, int first_block, int last_block) {
  RowBlock rb;
  const int end = last_block * kRows < N ? last_block * kRows : N;
  for (int i0 = first_block * kRows; i0 < end; i0 += kRows) {
    const int len = N - i0 < kRows ? N - i0 : kRows;
    switch (part) {
      case Part::kBoth:
        matrices_block<kFused, Part::kBoth>(N, x, w, w_low, wscale, A, B, kept, rb, i0, len);
        break;
      case Part::kA:
        matrices_block<kFused, Part::kA>(N, x, w, w_low, wscale, A, B, kept, rb, i0, len);
        break;
      case Part::kAKeep:
        matrices_block<kFused, Part::kAKeep>(N, x, w, w_low, wscale, A, B, kept, rb, i0, len);
        break;
      case Part::kBFromA:
        b_block<kFused>(N, x, A, B, kept, rb, i0, len);
        break;
    }
  }
}

OCFEM_PRODUCT_KERNEL(void, fast_kernel, fast_part,
                     (Part part, int N, const double* x, const double* w, const double* w_low,
                      int wscale, double* A, double* B, KeptRows kept, int first_block,
                      int last_block),
                     (part, N, x, w, w_low, wscale, A, B, kept, first_block, last_block))

// (with or without what B needs kept), B from A.
constexpr double kEntryNanoseconds = 7.0;
constexpr double kEntryANanoseconds = 3.5;
constexpr double kEntryBNanoseconds = 4.0;

}  // namespace

void matrices_fast(Part part, int N, const double* x, const double* w, const double* w_low,
                   int wscale, double* A, double* B, KeptRows kept, ExactProducts products) {
  const int blocks = (N + kRows - 1) / kRows;
  const double entry = part == Part::kBoth     ? kEntryNanoseconds
                       : part == Part::kBFromA ? kEntryBNanoseconds
                                               : kEntryANanoseconds;
  const int threads = parallel::threads_for(entry * N * N, blocks);
  parallel::for_ranges(blocks, threads, [=](int first, int last) {
    fast_kernel(products, part, N, x, w, w_low, wscale, A, B, kept, first, last);
  });
}

}  // namespace bary
}  // namespace ocfem
