// Symmetric collocation's kernels on given double nodes against the exact results of those
// nodes, and the plug-in's symmetric element as those kernels on its own nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "accurate/derivative_matrices.hpp"
#include "accurate/gauss_jacobi.hpp"
#include "accurate/legendre_rule.hpp"
#include "bits.hpp"
#include "core/barycentric_weights.hpp"
#include "core/interpolatory_weights.hpp"
#include "core/parallel.hpp"
#include "core/symmetric.hpp"
#include "host.hpp"
#include "symmetric_references.hpp"

namespace {

using symmetric_references::Case;
using symmetric_references::row_error;

struct Element {
  std::vector<double> x, A, B, w;  // the matrices column by column
};

// "FULL"'s way from the nodes in u to what a host reads: barycentric weights and matrices in u,
// the transform, the rule in u for the volume element and the interpolatory weights.
Element full_element(int a, const std::vector<double>& u) {
  const int N = static_cast<int>(u.size());
  Element e;
  std::vector<double> bw(N), low(N);
  int shift = 0;
  ocfem::barycentric_weights(N, u.data(), bw.data(), &shift, low.data());
  e.A.resize(static_cast<size_t>(N) * N);
  e.B.resize(static_cast<size_t>(N) * N);
  ocfem::barycentric_matrices(N, u.data(), bw.data(), e.A.data(), e.B.data(), low.data());
  e.x.resize(N);
  ocfem::symmetric_nodes(N, u.data(), e.x.data());
  ocfem::symmetric_matrices(N, a, u.data(), e.x.data(), e.A.data(), e.B.data());
  const int M = ocfem::symmetric_rule_source(N, a);
  std::vector<double> t(M), tl(M), W(M), Wl(M), ru(M), rl(M), rw(M), rwl(M);
  EXPECT_TRUE(ocfem::gauss_legendre_rule(M, t.data(), tl.data(), W.data(), Wl.data()));
  const int count = ocfem::symmetric_rule(a, M, t.data(), tl.data(), W.data(), Wl.data(), ru.data(),
                                          rl.data(), rw.data(), rwl.data());
  e.w.resize(N);
  ocfem::interpolatory_weights(N, u.data(), bw.data(), shift, count, ru.data(), rl.data(),
                               rw.data(), e.w.data(), rwl.data());
  return e;
}

std::vector<double> row(const std::vector<double>& M, int N, int i) {
  std::vector<double> r(N);
  for (int j = 0; j < N; ++j)
    r[j] = M[static_cast<size_t>(i + j * N)];
  return r;
}

// Both matrices and the weights within 4 eps of each row's largest exact entry.
TEST(SymmetricKernels, AgainstReferences) {
  const std::vector<Case> cases = symmetric_references::read();
  ASSERT_EQ(cases.size(), 480u);
  double worst[3] = {0, 0, 0};
  for (const Case& r : cases) {
    SCOPED_TRACE(testing::Message() << "a = " << r.a << " alfa = " << r.alfa << " beta = " << r.beta
                                    << " " << r.boundary << " n = " << r.n);
    const Element e = full_element(r.a, r.u);
    const double ew = row_error(e.w, r.w);
    EXPECT_LE(ew, 4.0);
    worst[0] = std::fmax(worst[0], ew);
    for (int i = 0; r.matrices && i < r.N; ++i) {
      const double ea = row_error(row(e.A, r.N, i), r.A[i]);
      const double eb = row_error(row(e.B, r.N, i), r.B[i]);
      EXPECT_LE(ea, 4.0) << "row " << i;
      EXPECT_LE(eb, 4.0) << "row " << i;
      worst[1] = std::fmax(worst[1], ea);
      worst[2] = std::fmax(worst[2], eb);
    }
  }
  std::printf("largest errors in eps of the row's largest entry: weights %.2f, A %.2f, B %.2f\n",
              worst[0], worst[1], worst[2]);
}

// The transform split over threads gives the bits of one thread.
TEST(SymmetricKernels, AnyNumberOfThreadsGivesTheBitsOfOne) {
  const int N = 301;
  std::vector<double> u(N), x(N), A(static_cast<size_t>(N) * N), B(A.size());
  for (int i = 0; i < N; ++i) {
    u[i] = (i + 0.5) / N;
    x[i] = std::sqrt(u[i]);
  }
  for (size_t k = 0; k < A.size(); ++k) {
    A[k] = std::sin(0.37 * static_cast<double>(k)) * 1e3;
    B[k] = std::cos(0.11 * static_cast<double>(k)) * 1e6;
  }
  std::vector<double> A1 = A, B1 = B;
  const int limit = ocfem::parallel::thread_limit();
  ocfem::parallel::set_thread_limit(1);
  EXPECT_TRUE(ocfem::symmetric_matrices(N, 3, u.data(), x.data(), A1.data(), B1.data()));
  ocfem::parallel::set_threaded_nanoseconds(0.0);
  for (int threads : {2, 3, 7}) {
    std::vector<double> At = A, Bt = B;
    ocfem::parallel::set_thread_limit(threads);
    EXPECT_TRUE(ocfem::symmetric_matrices(N, 3, u.data(), x.data(), At.data(), Bt.data()));
    EXPECT_TRUE(same_bits(At, A1)) << threads;
    EXPECT_TRUE(same_bits(Bt, B1)) << threads;
  }
  // An entry beyond the doubles is reported, whichever thread meets it.
  std::vector<double> At = A, Bt = B;
  Bt[static_cast<size_t>(N) * N - 1] = 1.7e308;
  EXPECT_FALSE(ocfem::symmetric_matrices(N, 3, u.data(), x.data(), At.data(), Bt.data()));
  ocfem::parallel::set_threaded_nanoseconds(ocfem::parallel::kThreadedNanoseconds);
  ocfem::parallel::set_thread_limit(limit);
}

// The plug-in's "FULL" symmetric element is exactly those kernels on its own nodes in u (those
// of the element without "Symmetry" and the weight exponent beta + (a - 2) / 2).
TEST(SymmetricKernels, ThePlugInRunsThem) {
  const char* const shapes[] = {"NONE", "PLANAR", "CYLINDRICAL", "SPHERICAL"};
  const struct {
    int a, n;
    const char* boundary;
    double alfa, beta;
  } cases[] = {{1, 1, "RIGHT", 1, 0},  {3, 1, "RIGHT", 1, 0},   {2, 7, "BOTH", 0, 0},
               {3, 16, "LOWER", 2, 1}, {1, 17, "NONE", 0.5, 0}, {3, 40, "RIGHT", 1, 0},
               {1, 60, "RIGHT", 1, 0}, {2, 120, "RIGHT", 1, 0}, {3, 300, "BOTH", 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "a = " << c.a << " " << c.boundary << " n = " << c.n);
    host::Element sym(host::plugin());
    sym.set_text("Accuracy", "FULL");
    sym.element(c.n, c.boundary, c.alfa, c.beta);
    ASSERT_TRUE(sym.set_text("Symmetry", shapes[c.a]).untouched());
    host::Element inU(host::plugin());
    inU.set_text("Accuracy", "FULL");
    inU.element(c.n, c.boundary, c.alfa, c.beta + 0.5 * (c.a - 2));
    const Element e = full_element(c.a, inU.result(host::kRoots));
    EXPECT_TRUE(same_bits(sym.result(host::kRoots), e.x));
    EXPECT_TRUE(same_bits(sym.result(host::kMatrixA), e.A));
    EXPECT_TRUE(same_bits(sym.result(host::kMatrixB), e.B));
    EXPECT_TRUE(same_bits(sym.result(host::kWeights), e.w));
  }
}

}  // namespace
