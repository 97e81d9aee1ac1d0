// "Symmetry": the object's side of symmetric collocation. The node set, the matrices, the
// weights and the basis are built on the nodes u = x^2 (symmetricNodes()); the node array the
// host reads holds x, and the point methods take their x through u.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "core/symmetric.hpp"
#include "fixed_order/fixed_order.hpp"
#include "ocfem_object.hpp"

namespace ocfem {

// The node array in x: the square roots of the nodes in u, in slots of their own beside those of
// u (the end points 0 and 1 are their own roots). Distinct nodes in u may share their square
// root in doubles: the node set then has two coinciding nodes.
void OcfemObject::symmetric_node_array() {
  const int N = params.nodalPoints;
  const int first = params.lower_end() ? 0 : 1;
  double* x = symmetricNodes() + first;
  symmetric_nodes(N, buffers_.nodeSlots + first, x);
  buffers_.roots = x;
  for (int i = 1; i < N; ++i) {
    if (!(x[i - 1] < x[i])) state_.nodes.fault = Fault::kCoincide;
  }
}

// The matrices in u, both computed, become d/dx and the Laplacian in place; each is judged on
// its own entries, and B, which is formed from A, only with A.
void OcfemObject::symmetric_matrices_from_u() {
  const int N = params.nodalPoints;
  if (N <= 0) return;
  if (!state_.matrixA.ready()) {
    state_.matrixB.fault = state_.matrixA.fault;
    return;
  }
  double* A = buffers_.matrixA;
  double* B = buffers_.matrixB;
  if (symmetric_matrices(N, params.shape, basisNodes(), buffers_.roots, A, B)) return;
  const std::size_t square = static_cast<std::size_t>(N) * static_cast<std::size_t>(N);
  const auto finite = [square](const double* M) {
    for (std::size_t k = 0; k < square; ++k) {
      if (!std::isfinite(M[k])) return false;
    }
    return true;
  };
  if (!finite(A)) state_.matrixA.fault = Fault::kRange;
  if (state_.matrixB.ready() && !finite(B)) state_.matrixB.fault = Fault::kRange;
}

// The u at which the basis is taken for the point x: the node's own u where |x| is a node, so
// that the basis there is the unit vector; x^2 elsewhere (the largest double beyond its range).
double OcfemObject::symmetric_point(double x) const {
  if (std::isnan(x)) return x;
  const double ax = std::fabs(x);
  const int N = params.nodalPoints;
  const double* nodes = buffers_.roots;
  const double* candidate = std::lower_bound(nodes, nodes + N, ax);
  if (candidate != nodes + N && *candidate == ax) return basisNodes()[candidate - nodes];
  return std::fmin(scaled::product(ax, ax), std::numeric_limits<double>::max());
}

// Row `row` of the stored matrixA (negated when asked) or matrixB, into out.
void OcfemObject::matrix_row(int row, bool negate, bool second, double* out) const {
  const int N = params.nodalPoints;
  const double* matrix = second ? buffers_.matrixB : buffers_.matrixA;
  const std::size_t stride = static_cast<std::size_t>(N);
  for (int j = 0; j < N; ++j) {
    const double v = matrix[static_cast<std::size_t>(row) + static_cast<std::size_t>(j) * stride];
    out[j] = negate ? -v : v;
  }
}

// d/dx or the Laplacian of the basis at the finite point x. The basis is even in x: its first
// derivative odd, its Laplacian even, and so are these values, bit for bit. At a node (|x| one
// of the nodes, or x^2 rounding to one of the nodes in u) they are that node's row of the
// stored matrix, the first derivative with the sign of x; elsewhere the derivatives in u at
// u = x^2 turned into those in x by the same operations as the matrices' entries. False, with
// out untouched, where a value lies beyond the range of doubles or the matrices cannot be had.
bool OcfemObject::symmetric_derivatives_at(double x, bool second, double* out) {
  const int N = params.nodalPoints;
  const bool negate = !second && std::signbit(x);
  const double u = symmetric_point(x);
  const double* nodes = basisNodes();
  const double* candidate = std::lower_bound(nodes, nodes + N, u);
  if (candidate != nodes + N && *candidate == u) {
    if (!ensure_matrix(second)) return false;
    matrix_row(static_cast<int>(candidate - nodes), negate, second, out);
    return true;
  }
  // In place over the derivatives in u; out is written only once every value is finite.
  if (!derivatives_off_nodes(u, true, second)) return false;
  double* d1 = firstDerivatives();
  double* d2 = secondDerivatives();
  double* d = second ? d2 : d1;
  const int a = params.shape;
  bool finite = true;
  for (int j = 0; j < N; ++j) {
    d[j] = second ? symmetric_laplacian(u, a, d1[j], d2[j]) : symmetric_first(x, d1[j]);
    finite &= std::isfinite(d[j]);
  }
  if (!finite) return false;
  std::memcpy(out, d, static_cast<std::size_t>(N) * sizeof(double));
  return true;
}

}  // namespace ocfem
