// The pellet's collocation system on E equal elements of width h = 1/E, each with the plug-in's
// N nodes ("BOTH": both end points and n zeros), and its solution.
//
// Unknowns: y at the E (N - 1) + 1 distinct nodes, element e's node i at e (N - 1) + i, so that
// neighbours share their joint. Rows:
//   - y'(0) = 0 with element 0's first row of A / h;
//   - at each joint, y' from the left element minus y' from the right one, = 0;
//   - at each interior node of each element, (B / h^2) y - phi^2 y = 0;
//   - y(1) = 1.
// Every row touches at most 2 N - 1 unknowns of one or two neighbouring elements: the matrix is
// block-banded with about E N^2 non-zeros, stored as such (Eigen's SparseMatrix) and factorised
// by Eigen's SparseLU (supernodal LU with partial pivoting, column order by COLAMD). Time and
// memory grow with E N^2 instead of the dense (E N)^2 and (E N)^3; the indices are 64-bit, so
// memory is the only limit on the size.
#ifndef OCFEM_EXAMPLES_PELLET_SYSTEM_HPP
#define OCFEM_EXAMPLES_PELLET_SYSTEM_HPP

#include <Eigen/SparseCore>
#include <Eigen/SparseLU>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pellet {

struct Collocation {
  std::vector<double> x, A, B, w;  // nodes on [0, 1]; matrices column by column; weights
};

struct Outcome {
  bool solved = false;      // false: the factorisation found the matrix singular
  double nodeError = 0.0;   // largest error at the nodes
  double etaFlux = 0.0;     // effectiveness factor from y'(1)
  double etaWeights = 0.0;  // effectiveness factor by quadrature
};

using Index = std::int64_t;
using SparseMatrix = Eigen::SparseMatrix<double, Eigen::ColMajor, Index>;

// The exact profile cosh(phi x) / cosh(phi), written so that it neither overflows nor loses
// digits at a large phi: exp(-phi (1 - x)) (1 + exp(-2 phi x)) / (1 + exp(-2 phi)).
inline double exact_profile(double phi, double x) {
  return std::exp(-phi * (1.0 - x)) * (1.0 + std::exp(-2.0 * phi * x)) /
         (1.0 + std::exp(-2.0 * phi));
}

// Non-zeros the matrix holds: per element n collocation rows of N entries and one joint (or
// y'(0)) row of up to 2 N - 1, and the row y(1) = 1.
inline double matrix_entries(long elements, Index N) {
  return static_cast<double>(elements) * static_cast<double>((N - 2) * N + 2 * N - 1) + 1.0;
}

// The assembled matrix; may throw std::bad_alloc.
inline SparseMatrix assemble(const Collocation& c, long elements, double phi) {
  const Index N = static_cast<Index>(c.x.size());
  const Index unknowns = static_cast<Index>(elements) * (N - 1) + 1;
  const double h = 1.0 / static_cast<double>(elements);
  auto A = [&](Index i, Index j) { return c.A[static_cast<size_t>(i + j * N)] / h; };
  auto B = [&](Index i, Index j) { return c.B[static_cast<size_t>(i + j * N)] / (h * h); };
  std::vector<Eigen::Triplet<double, Index>> entries;
  entries.reserve(static_cast<size_t>(matrix_entries(elements, N)));
  for (Index e = 0; e < elements; ++e) {
    const Index first = e * (N - 1);  // global index of the element's node 0
    for (Index i = 1; i < N - 1; ++i)
      for (Index j = 0; j < N; ++j)
        entries.emplace_back(first + i, first + j, B(i, j) - (i == j ? phi * phi : 0.0));
    // Row `first`: y'(0) = 0 for element 0, else the joint with the element on the left.
    for (Index j = 0; j < N; ++j)
      entries.emplace_back(first, first + j, -A(0, j));
    if (e > 0)
      for (Index j = 0; j < N; ++j)
        entries.emplace_back(first, first - (N - 1) + j, A(N - 1, j));
  }
  entries.emplace_back(unknowns - 1, unknowns - 1, 1.0);  // y(1) = 1
  SparseMatrix M(unknowns, unknowns);
  M.setFromTriplets(entries.begin(), entries.end());  // sums the joint's shared column
  return M;
}

// Solves the system and compares with the exact solution; may throw std::bad_alloc.
inline Outcome solve(const Collocation& c, long elements, double phi) {
  Outcome out;
  const Index N = static_cast<Index>(c.x.size());
  const double h = 1.0 / static_cast<double>(elements);
  Eigen::VectorXd y;
  {
    const SparseMatrix M = assemble(c, elements, phi);
    Eigen::SparseLU<SparseMatrix, Eigen::COLAMDOrdering<Index>> lu;
    lu.compute(M);
    if (lu.info() != Eigen::Success) return out;
    Eigen::VectorXd rhs = Eigen::VectorXd::Zero(M.rows());
    rhs(M.rows() - 1) = 1.0;
    y = lu.solve(rhs);
    if (lu.info() != Eigen::Success) return out;
  }
  out.solved = true;
  for (Index e = 0; e < elements; ++e) {
    double integral = 0.0;  // of y over the element, mapped to [0, 1]
    for (Index i = 0; i < N; ++i) {
      const double x = (static_cast<double>(e) + c.x[static_cast<size_t>(i)]) * h;
      const double value = y(e * (N - 1) + i);
      const double error = std::fabs(value - exact_profile(phi, x));
      if (!(error <= out.nodeError)) out.nodeError = error;  // a NaN stays
      integral += c.w[static_cast<size_t>(i)] * value;
    }
    out.etaWeights += h * integral;
  }
  double slope = 0.0;  // y'(1) from the last element
  const Index last = static_cast<Index>(elements - 1) * (N - 1);
  for (Index j = 0; j < N; ++j)
    slope += c.A[static_cast<size_t>(N - 1 + j * N)] / h * y(last + j);
  out.etaFlux = slope / (phi * phi);
  return out;
}

}  // namespace pellet

#endif
