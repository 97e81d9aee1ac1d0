// The derivative matrices of the Lagrange basis [BT (9.4)], [We], [SW]:
//   A_ij = (w_j / w_i) / (x_i - x_j),  B_ij = 2 A_ij (A_ii - 1 / (x_i - x_j))  (i != j),
//   A_ii = sum_{k != i} 1 / (x_i - x_k),  B_ii = A_ii^2 - sum_{k != i} 1 / (x_i - x_k)^2,
// by one of two kernels (accurate/matrix_kernels.hpp). The fast one, in doubles, is taken when
// an a-priori bound shows that no entry nor any intermediate leaves the range of doubles: with
// the |w| ratio below 2^rho and the smallest node gap at least 2^g,
//   |A_ij| <= 2^(rho - g),  |A_ii| <= N 2^(rho - g),  |B_ij| <= 2 (N + 1) 2^(2 (rho - g)),
// which rho - g <= 490 and g >= -490 keep far inside the range. Otherwise the careful kernel
// forms every entry by exponent arithmetic. The fast kernel takes its exact product errors from
// fma (where usable) only when the bounds also keep every one of them a double (w_j c_i for a
// weight ratio below 2^900, v v for gaps below 2^480): then both ways give the same bits.
//  [BT]  J.-P. Berrut, L. N. Trefethen, Barycentric Lagrange interpolation, SIAM Review 46
//        (2004) 501-517.
//  [We]  B. D. Welfert, Generation of pseudospectral differentiation matrices I, SIAM J. Numer.
//        Anal. 34 (1997) 1640-1657.
//  [SW]  C. Schneider, W. Werner, Some new aspects of rational interpolation, Math. Comp. 47
//        (1986) 285-299.
#include "accurate/derivative_matrices.hpp"

#include <cmath>

#include "accurate/matrix_kernels.hpp"
#include "core/node_scans.hpp"
#include "core/wide.hpp"

namespace ocfem {
namespace {

using namespace bary;  // NOLINT(google-build-using-namespace): the kernels' own helpers

// Whether the fast kernel may take the nodes and weights, and whether its fused products may.
bool fast_bounds(int N, const double* x, double wmax, double wmin, double xmax, bool& fused) {
  bool fast = std::isfinite(wmax) && wmin > 0.0 && std::islessequal(xmax, 0x1p+500);
  if (!fast) return false;
  const double gap = smallest_gap(N, x);
  fast = gap > 0.0 && std::isfinite(gap);
  if (!fast) return false;
  const int rho = exponent_of(wmax) - exponent_of(wmin) + 1;
  const int g = exponent_of(gap);
  fused = fused && rho <= 900 && g <= 480;
  return rho - g <= 490 && g >= -490;
}

// part says what is formed (Part); the careful kernel forms A alone for kA and kAKeep, and both
// (A once more, with the same bits) for kBFromA.
bool matrices_with(Part part, int N, const double* x, const double* w, double* A, double* B,
                   double* kept_rows, const double* w_low, ExactProducts products,
                   MatrixPath path) {
  if (N <= 0) return true;
  const bool formsB = part == Part::kBoth || part == Part::kBFromA;
  if (N == 1) {
    A[0] = 0.0;
    if (formsB) B[0] = 0.0;
    return true;
  }
  double wmax = 0.0;
  double wmin = kInf;
  double xmax = 0.0;
  for (int k = 0; k < N; ++k) {
    const double a = std::fabs(w[k]);
    wmax = larger_of(wmax, a);
    wmin = smaller_of(wmin, a);
    xmax = larger_of(xmax, std::fabs(x[k]));
  }
  const bool halve = std::isgreater(xmax, kHalveAbove);
  bool fused = products == ExactProducts::kFused;
  if (path == MatrixPath::kAutomatic && fast_bounds(N, x, wmax, wmin, xmax, fused)) {
    KeptRows kept;
    if (kept_rows != nullptr) {
      kept.diag = kept_rows;
      kept.diag_l = kept_rows + N;
    }
    matrices_fast(part, N, x, w, w_low, -exponent_of(wmax), A, B, kept,
                  fused ? ExactProducts::kFused : ExactProducts::kSplitting);
    return true;
  }
  return matrices_careful(N, x, w, w_low, A, formsB ? B : nullptr, halve);
}

}  // namespace

bool barycentric_matrices(int N, const double* x, const double* w, double* A, double* B,
                          const double* w_low) {
  return matrices_with(B != nullptr ? Part::kBoth : Part::kA, N, x, w, A, B, nullptr, w_low,
                       usable_products(), MatrixPath::kAutomatic);
}

bool barycentric_matrix_a(int N, const double* x, const double* w, double* A, double* B,
                          double* kept_rows, const double* w_low) {
  return matrices_with(Part::kAKeep, N, x, w, A, B, kept_rows, w_low, usable_products(),
                       MatrixPath::kAutomatic);
}

bool barycentric_matrix_b(int N, const double* x, const double* w, double* A, double* B,
                          double* kept_rows, const double* w_low) {
  return matrices_with(Part::kBFromA, N, x, w, A, B, kept_rows, w_low, usable_products(),
                       MatrixPath::kAutomatic);
}

bool barycentric_matrices(ExactProducts products, MatrixPath path, int N, const double* x,
                          const double* w, double* A, double* B, const double* w_low) {
  return matrices_with(B != nullptr ? Part::kBoth : Part::kA, N, x, w, A, B, nullptr, w_low,
                       usable_products(products), path);
}

bool barycentric_matrix_a(ExactProducts products, MatrixPath path, int N, const double* x,
                          const double* w, double* A, double* B, double* kept_rows,
                          const double* w_low) {
  return matrices_with(Part::kAKeep, N, x, w, A, B, kept_rows, w_low, usable_products(products),
                       path);
}

bool barycentric_matrix_b(ExactProducts products, MatrixPath path, int N, const double* x,
                          const double* w, double* A, double* B, double* kept_rows,
                          const double* w_low) {
  return matrices_with(Part::kBFromA, N, x, w, A, B, kept_rows, w_low, usable_products(products),
                       path);
}

}  // namespace ocfem
