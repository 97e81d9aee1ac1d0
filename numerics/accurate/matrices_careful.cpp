// The careful kernel of the derivative matrices: every entry formed in wide arithmetic
// (core/wide.hpp, core/wide_pair.hpp) and stored by to_double, so that entries beyond the range
// of doubles become infinities of the right sign and no operation overflows. The diagonals are
// the exact ones, from compensated wide sums [ORO] of the reciprocals of the differences, each
// to second order (reciprocal_wide):
//   A_ii = S = sum_{k != i} 1 / (x_i - x_k),  B_ii = S^2 - sum_{k != i} 1 / (x_i - x_k)^2
// [BT (9.4)], [We], [SW]. The off-diagonal entries are formed in mantissa pairs:
//   A_ij = ((w_j + wl_j) / (w_i + wl_i)) / (x_i - x_j),  B_ij = 2 A_ij (A_ii - 1 / (x_i - x_j)),
// the difference exact (TwoSum [Kn]), each quotient to second order [De], and B's factor from
// the sum with the term of j removed (sum_minus_pair), so that it keeps its accuracy however
// much it cancels: every entry within about half an ulp of the exact one.
//  [BT]  J.-P. Berrut, L. N. Trefethen, Barycentric Lagrange interpolation, SIAM Review 46
//        (2004) 501-517.
//  [We]  B. D. Welfert, Generation of pseudospectral differentiation matrices I, SIAM J. Numer.
//        Anal. 34 (1997) 1640-1657.
//  [SW]  C. Schneider, W. Werner, Some new aspects of rational interpolation, Math. Comp. 47
//        (1986) 285-299.
//  [Kn]  D. E. Knuth, The Art of Computer Programming 2, 3rd ed. (1998), 4.2.2 (TwoSum).
//  [De]  T. J. Dekker, A floating-point technique for extending the available precision,
//        Numer. Math. 18 (1971) 224-242 (TwoProduct, the double-length quotient).
//  [ORO] T. Ogita, S. M. Rump, S. Oishi, Accurate sum and dot product, SIAM J. Sci. Comput. 26
//        (2005) 1955-1988 (Sum2).
#include <cmath>
#include <cstddef>

#include "accurate/matrix_kernels.hpp"
#include "core/wide_pair.hpp"

namespace ocfem {
namespace bary {
namespace {

using std::size_t;

// One row i of the careful kernel: its node data and its compensated wide sums of 1 / d and
// 1 / d^2 over the columns, d = x_i - x_j.
struct CarefulRow {
  int N;
  const double* x;
  const double* w;
  const double* w_low;
  bool halve;
  int i;
  WidePair wi;
  WideSum recip;
  WideSum recip2;
  bool finite = true;

  WidePair weight(int j) const { return wide_pair(w[j], w_low ? w_low[j] : 0.0, 0); }

  // A_ij as a pair, or an infinity of its sign where w_i underflowed to zero.
  WidePair entry_a(int j) const {
    Wide dh;
    Wide dl;
    exact_difference(x[i], x[j], halve, dh, dl);
    if (wi.m == 0.0) {
      const double sign =
          std::copysign(1.0, w[j]) * std::copysign(1.0, w[i]) * std::copysign(1.0, dh.m);
      return WidePair{w[j] == 0.0 ? 0.0 : std::copysign(kInf, sign), 0.0, 0};
    }
    Wide rh;
    Wide rl;
    quotient_pair(weight(j), wi, rh, rl);
    Wide qh;
    Wide ql;
    quotient_pair(pair_of(rh, rl), pair_of(dh, dl), qh, ql);
    return pair_of(qh, ql);
  }
};

// Row i of A off the diagonal into A, and the row's sums for the diagonals.
void row_a(CarefulRow& row, double* A) {
  const size_t n = static_cast<size_t>(row.N);
  for (int j = 0; j < row.N; ++j) {
    if (j == row.i) continue;
    const WidePair a = row.entry_a(j);
    const double stored = std::isinf(a.m) ? a.m : pair_to_double(a);
    A[static_cast<size_t>(row.i) + n * static_cast<size_t>(j)] = stored;
    if (std::isinf(stored)) row.finite = false;
    Wide r;
    Wide r_low;
    Wide sq;
    Wide sq_low;
    reciprocal_wide(row.x[row.i], row.x[j], row.halve, r, r_low, sq, sq_low);
    wide_add(row.recip, r);
    wide_add(row.recip, r_low);
    wide_add(row.recip2, sq);
    wide_add(row.recip2, sq_low);
  }
}

// Row i of B off the diagonal into B, from the row's sums.
void row_b(CarefulRow& row, double* B) {
  const size_t n = static_cast<size_t>(row.N);
  for (int j = 0; j < row.N; ++j) {
    if (j == row.i) continue;
    const size_t at = static_cast<size_t>(row.i) + n * static_cast<size_t>(j);
    Wide r;
    Wide r_low;
    Wide sq;
    Wide sq_low;
    reciprocal_wide(row.x[row.i], row.x[j], row.halve, r, r_low, sq, sq_low);
    const WidePair factor = sum_minus_pair(row.recip, r, r_low);
    const WidePair a = row.entry_a(j);
    double b;
    if (std::isinf(a.m)) {
      b = factor.m == 0.0 ? 0.0 : std::copysign(kInf, a.m) * std::copysign(1.0, factor.m);
      row.finite = false;
    } else {
      WidePair twice = a;
      twice.e += 1;
      b = pair_to_double(pair_product(twice, factor));
      if (std::isinf(b)) row.finite = false;
    }
    B[at] = b;
  }
}

}  // namespace

bool matrices_careful(int N, const double* x, const double* w, const double* w_low, double* A,
                      double* B, bool halve) {
  const size_t n = static_cast<size_t>(N);
  bool all_finite = true;
  for (int i = 0; i < N; ++i) {
    const size_t ii = static_cast<size_t>(i) * (n + 1);
    CarefulRow row{N, x, w, w_low, halve, i, wide_pair(w[i], w_low ? w_low[i] : 0.0, 0), {}, {}};
    row_a(row, A);
    A[ii] = as_double(wide_total(row.recip));
    if (B == nullptr) {
      all_finite = all_finite && row.finite && std::isfinite(A[ii]);
      continue;
    }
    row_b(row, B);
    B[ii] = as_double(square_minus(row.recip, row.recip2));
    all_finite = all_finite && row.finite && std::isfinite(A[ii]) && std::isfinite(B[ii]);
  }
  return all_finite;
}

}  // namespace bary
}  // namespace ocfem
