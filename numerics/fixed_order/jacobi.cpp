// The node layout of the fixed order: the end points and the zeros of the monic Jacobi polynomial
// on [0, 1], searched (maehly_newton.hpp), sorted and, for the checked form, proven
// (zeros_check.cpp).
#include <cmath>
#include <limits>

#include "fixed_order/coefficients.hpp"
#include "fixed_order/fixed_order.hpp"
#include "fixed_order/maehly_newton.hpp"
#include "fixed_order/newton_ratio.hpp"
#include "fixed_order/paths.hpp"
#include "fixed_order/zeros_check.hpp"

namespace ocfem {
namespace {

using namespace fixed_order;

// Insertion sort: the search leaves the zeros ascending or nearly so. A NaN stays where it is
// relative to the numbers it meets (quiet comparison).
void sort_ascending(double* z, int m) {
  for (int i = 1; i < m; ++i) {
    const double v = z[i];
    int j = i;
    while (j > 0 && std::isgreater(z[j - 1], v)) {
      z[j] = z[j - 1];
      --j;
    }
    z[j] = v;
  }
}

// True when the sorted zeros lie strictly inside (0, 1) and no two are equal.
bool strictly_inside_and_distinct(const double* z, int m) {
  for (int i = 0; i < m; ++i) {
    if (!(std::isgreater(z[i], 0.0) && std::isless(z[i], 1.0))) return false;
    if (i > 0 && !std::isless(z[i - 1], z[i])) return false;
  }
  return true;
}

// The node layout and the search, shared by jacobi_roots and jacobi_roots_checked. Returns the
// validity of the fixed order (meaningful only with kTrackRange).
template <bool kTrackRange>
bool fill_roots(int n, int total, double alfa, double beta, double* roots,
                ProofPath proof = ProofPath::kAutomatic) {
  if (total <= 0) return false;
  // Index 0 holds the end point 0 whenever there is room for more than the n zeros.
  const int lead = total > n ? 1 : 0;
  const int zeros = n > 0 ? (n < total - lead ? n : total - lead) : 0;
  if (lead) roots[0] = 0.0;
  for (int k = lead + zeros; k < total; ++k)
    roots[k] = 1.0;
  if (zeros <= 0) return true;
  double* z = roots + lead;
  bool valid = false;
  if (parameters_computable(alfa, beta) &&
      maehly_zeros<kTrackRange>(n, alfa, beta, zeros, proof, z, valid)) {
    sort_ascending(z, zeros);
    return kTrackRange && valid && std::isgreater(alfa, -1.0) && std::isgreater(beta, -1.0) &&
           strictly_inside_and_distinct(z, zeros) && zeros_proven(n, alfa, beta, z, zeros);
  }
  // Refused: no number to search for.
  for (int i = 0; i < zeros; ++i)
    z[i] = std::numeric_limits<double>::quiet_NaN();
  return false;
}

}  // namespace

double jacobi_newton_ratio(const int* n, const double* alfa, const double* beta, const double* x) {
  const double a = *alfa;
  const double b = *beta;
  const double at = *x;
  bool unused = true;
  if (!parameters_computable(a, b) || !first_degree_defined(a, b)) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  if (*n > 1 && !sane_iterate(at, far_iterate_of(*n))) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return scaled_newton_ratio<Tracking::kNone>(*n, first_zero(a, b), at, OnTheSpot{a, b}, unused);
}

void jacobi_roots(const int* n, const int* N, const double* alfa, const double* beta,
                  double* roots) {
  fill_roots<false>(*n, *N, *alfa, *beta, roots);
}

bool jacobi_roots_checked(const int* n, const int* N, const double* alfa, const double* beta,
                          double* roots) {
  return fill_roots<true>(*n, *N, *alfa, *beta, roots);
}

namespace fixed_order {

bool jacobi_roots_checked_on(ProofPath proof, int n, int N, double alfa, double beta,
                             double* roots) {
  return fill_roots<true>(n, N, alfa, beta, roots, proof);
}

}  // namespace fixed_order
}  // namespace ocfem
