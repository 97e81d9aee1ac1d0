// "Symmetry": symmetric collocation for a slab, a cylinder and a sphere, through the plug-in as a
// host meets it.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "bits.hpp"
#include "host.hpp"
#include "symmetric_references.hpp"

#if defined(__GLIBC__) && !defined(_WIN32)
#define OCFEM_TRAPS 1
#endif

namespace {

using host::Element;
using host::plugin;

constexpr double kEps = 0x1p-52;
const char* const kShapes[] = {"NONE", "PLANAR", "CYLINDRICAL", "SPHERICAL"};

double ulps(double a, double b) {
  return std::fabs(a - b) / (std::nextafter(std::fabs(b), INFINITY) - std::fabs(b));
}

void symmetric(Element& e, int a, int n, const char* boundary, double alfa, double beta,
               const char* accuracy) {
  e.set_text("Accuracy", accuracy);
  e.element(n, boundary, alfa, beta);
  ASSERT_TRUE(e.set_text("Symmetry", kShapes[a]).untouched());
}

// The one-point sets of the classical tables (alfa = 1, beta = 0, the centre free, the surface
// a node): the sphere's x_1 = sqrt(3/7), its Laplacian [[-10.5, 10.5], [-10.5, 10.5]] and its
// weights 7/30 and 1/10; the slab's and the cylinder's x_1 = sqrt(1/5) and sqrt(1/3).
TEST(Symmetric, OnePointTables) {
  const double node[] = {0, 0.4472135954999579392818347337462552470881,
                         0.5773502691896257645091487805019574556476,
                         0.6546536707079771437982924850842296028367};
  for (const char* accuracy : {"STANDARD", "FULL"}) {
    SCOPED_TRACE(accuracy);
    for (int a = 1; a <= 3; ++a) {
      SCOPED_TRACE(a);
      Element e(plugin());
      symmetric(e, a, 1, "RIGHT", 1.0, 0.0, accuracy);
      const std::vector<double> x = e.result(host::kRoots);
      ASSERT_EQ(x.size(), 2u);
      EXPECT_LE(ulps(x[0], node[a]), 2.0);
      EXPECT_EQ(x[1], 1.0);
    }
    Element sphere(plugin());
    symmetric(sphere, 3, 1, "RIGHT", 1.0, 0.0, accuracy);
    const std::vector<double> B = sphere.result(host::kMatrixB);
    const double table[] = {-10.5, -10.5, 10.5, 10.5};  // column by column
    for (int k = 0; k < 4; ++k)
      EXPECT_LE(ulps(B[k], table[k]), 2.0) << k;
    const std::vector<double> w = sphere.result(host::kWeights);
    EXPECT_LE(ulps(w[0], 7.0 / 30.0), 2.0);
    EXPECT_LE(ulps(w[1], 0.1), 2.0);
  }
}

// "FULL" nodes against the true ones of 50-digit references: within 4 eps of the largest.
// (The matrices and the weights are measured in symmetric_kernels_test.cpp, on the same double
// nodes as their references.)
TEST(Symmetric, FullNodesAgainstReferences) {
  const std::vector<symmetric_references::Case> cases = symmetric_references::read();
  ASSERT_EQ(cases.size(), 480u);
  double worst = 0.0;
  for (const symmetric_references::Case& r : cases) {
    SCOPED_TRACE(testing::Message() << "a = " << r.a << " alfa = " << r.alfa << " beta = " << r.beta
                                    << " " << r.boundary << " n = " << r.n);
    Element e(plugin());
    symmetric(e, r.a, r.n, r.boundary.c_str(), r.alfa, r.beta, "FULL");
    const std::vector<double> x = e.result(host::kRoots);
    ASSERT_EQ(static_cast<int>(x.size()), r.N);
    const double error = symmetric_references::row_error(x, r.x);
    EXPECT_LE(error, 4.0);
    worst = std::fmax(worst, error);
  }
  std::printf("largest node error: %.2f eps\n", worst);
}

// Symmetric collocation is the unsymmetric one in u, transformed: the nodes are the square roots
// of those of the weight exponent beta + (a - 2) / 2, d/dx = 2 x d/du and the Laplacian
// 4 u d^2/du^2 + 2 a d/du, each entry rounded as written, bit for bit in both modes.
TEST(Symmetric, IsTheCollocationInUTransformed) {
  const struct {
    int a, n;
    const char* boundary;
    double alfa, beta;
  } cases[] = {{1, 3, "RIGHT", 1, 0},  {2, 4, "BOTH", 0, 0},   {3, 5, "LOWER", 2.5, 1.5},
               {1, 6, "NONE", 0.5, 0}, {3, 20, "RIGHT", 1, 0}, {2, 2, "UPPER", 1, 1}};
  for (const char* accuracy : {"STANDARD", "FULL"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << accuracy << " a = " << c.a << " " << c.boundary);
      Element sym(plugin());
      symmetric(sym, c.a, c.n, c.boundary, c.alfa, c.beta, accuracy);
      Element inU(plugin());
      inU.set_text("Accuracy", accuracy);
      inU.element(c.n, c.boundary, c.alfa, c.beta + 0.5 * (c.a - 2));
      const std::vector<double> u = inU.result(host::kRoots);
      const std::vector<double> x = sym.result(host::kRoots);
      const int N = static_cast<int>(u.size());
      ASSERT_EQ(static_cast<int>(x.size()), N);
      const std::vector<double> Au = inU.result(host::kMatrixA);
      const std::vector<double> Bu = inU.result(host::kMatrixB);
      std::vector<double> A(N * N), B(N * N);
      for (int j = 0; j < N; ++j) {
        for (int i = 0; i < N; ++i) {
          const int k = i + j * N;
          A[k] = 2.0 * (x[i] * Au[k]);
          B[k] = 4.0 * (u[i] * Bu[k]) + (2.0 * c.a) * Au[k];
        }
        EXPECT_EQ(bits(x[j]), bits(std::sqrt(u[j])));
      }
      EXPECT_TRUE(same_bits(sym.result(host::kMatrixA), A));
      EXPECT_TRUE(same_bits(sym.result(host::kMatrixB), B));
      // The basis at x is the basis in u at x^2.
      EXPECT_TRUE(same_bits(sym.result(host::kLagrange, 0.3), inU.result(host::kLagrange, 0.09)));
    }
  }
}

// What the operators do to the even powers x^(2k), k <= N - 1 (polynomials of degree N - 1 in
// u, which they reproduce): A gives 2k x^(2k-1), B the Laplacian 2k (2k + a - 2) x^(2k-2), the
// weights the integral over the volume element, 1 / (2k + a). The point methods do the same at
// any x, and at x = +-x_i they are row i of the matrices (the first derivative with the sign of
// x), bit for bit; the basis and the Laplacian are even and the first derivative odd, bit for
// bit.
TEST(Symmetric, OperatorsOnEvenPowers) {
  for (const char* accuracy : {"STANDARD", "FULL"}) {
    for (int a = 1; a <= 3; ++a) {
      for (const char* boundary : {"RIGHT", "BOTH", "NONE"}) {
        SCOPED_TRACE(testing::Message() << accuracy << " a = " << a << " " << boundary);
        Element e(plugin());
        symmetric(e, a, 6, boundary, 1.0, 0.0, accuracy);
        const std::vector<double> x = e.result(host::kRoots);
        const std::vector<double> A = e.result(host::kMatrixA);
        const std::vector<double> B = e.result(host::kMatrixB);
        const std::vector<double> w = e.result(host::kWeights);
        const int N = static_cast<int>(x.size());
        const auto apply = [&](const std::vector<double>& row, int k) {
          long double s = 0.0L;
          for (int j = 0; j < N; ++j)
            s += static_cast<long double>(row[j]) * std::pow(static_cast<long double>(x[j]), 2 * k);
          return static_cast<double>(s);
        };
        for (int k = 0; k < N; ++k) {
          EXPECT_NEAR(apply(w, k), 1.0 / (2 * k + a), 4 * kEps) << k;
          const double points[] = {x[0], x[N / 2], -x[N - 1], 0.3, 0.77, -0.41, 1.2};
          for (double t : points) {
            const std::vector<double> d1 = e.result(host::kLagrangeDerivative, t);
            const std::vector<double> d2 = e.result(host::kLagrangeSecondDerivative, t);
            const double scale = std::pow(2.0, 2 * k) * 4 * N * N;
            EXPECT_NEAR(apply(d1, k), k ? 2 * k * std::pow(t, 2 * k - 1) : 0.0, 1e-12 * scale);
            EXPECT_NEAR(apply(d2, k), k ? 2 * k * (2 * k + a - 2) * std::pow(t, 2 * k - 2) : 0.0,
                        1e-11 * scale);
            const std::vector<double> l = e.result(host::kLagrange, t);
            EXPECT_NEAR(apply(l, k), std::pow(t, 2 * k), 1e-13 * scale);
          }
        }
        for (double t : {0.3, 0.77, 1.2, 1e-9, 30.0}) {
          std::vector<double> odd = e.result(host::kLagrangeDerivative, -t);
          for (double& v : odd)
            v = -v;
          EXPECT_TRUE(same_bits(e.result(host::kLagrange, -t), e.result(host::kLagrange, t)));
          EXPECT_TRUE(same_bits(odd, e.result(host::kLagrangeDerivative, t)));
          EXPECT_TRUE(same_bits(e.result(host::kLagrangeSecondDerivative, -t),
                                e.result(host::kLagrangeSecondDerivative, t)));
        }
        for (int i = 0; i < N; ++i) {
          for (double sign : {1.0, -1.0}) {
            const std::vector<double> d1 = e.result(host::kLagrangeDerivative, sign * x[i]);
            const std::vector<double> d2 = e.result(host::kLagrangeSecondDerivative, sign * x[i]);
            const std::vector<double> l = e.result(host::kLagrange, sign * x[i]);
            for (int j = 0; j < N; ++j) {
              EXPECT_EQ(bits(d1[j]), bits(sign > 0 ? A[i + j * N] : -A[i + j * N]));
              EXPECT_EQ(bits(d2[j]), bits(B[i + j * N]));
              EXPECT_EQ(l[j], i == j ? 1.0 : 0.0);
            }
          }
        }
      }
    }
  }
}

// The weight exponent beta + (a - 2) / 2 must stay above -1, whichever of "beta" and
// "Symmetry" comes last; a refusal keeps every parameter and result.
TEST(Symmetric, RefusesAWeightThatDoesNotExist) {
  const char kRefused[] = "invalid parameter for OCFEM Object";
  Element e(plugin());
  e.element(3, "RIGHT", 1.0, -0.6);
  const std::vector<double> before = e.result(host::kRoots);
  EXPECT_TRUE(e.set_text("Symmetry", "PLANAR").failed(kRefused));
  EXPECT_TRUE(same_bits(e.result(host::kRoots), before));
  EXPECT_TRUE(e.set_text("Symmetry", "CYLINDRICAL").untouched());
  EXPECT_TRUE(e.set_text("Symmetry", "PLANAR").failed(kRefused));
  EXPECT_TRUE(e.set("beta", -0.4).untouched());
  EXPECT_TRUE(e.set_text("Symmetry", "PLANAR").untouched());
  const std::vector<double> slab = e.result(host::kRoots);
  EXPECT_TRUE(e.set("beta", -0.5).failed(kRefused));
  EXPECT_TRUE(same_bits(e.result(host::kRoots), slab));
  EXPECT_TRUE(e.set("beta", -0.6).failed(kRefused));
  // The sphere takes what the slab refuses.
  EXPECT_TRUE(e.set_text("Symmetry", "SPHERICAL").untouched());
  EXPECT_TRUE(e.set("beta", -0.9).untouched());
  // -1.2 + 1/2 lies above -1, but "beta" itself refuses it.
  EXPECT_TRUE(e.set("beta", -1.2).failed(kRefused));
  for (const char* text : {"spherical", "SPHERE", "", "NONE "})
    EXPECT_TRUE(e.set_text("Symmetry", text).failed(kRefused)) << text;
  Element f(plugin());
  double value = 1.0;
  host::Answer answer;
  plugin().set_parameter(&f.handle, "Symmetry", host::kJunk, host::kJunk, &value, nullptr,
                         &answer.status, answer.message);
  EXPECT_TRUE(answer.failed(kRefused));
}

// "NONE" is everything as without the parameter, bit for bit, also after another symmetry; the
// results follow each change of "Symmetry" alone.
TEST(Symmetric, NoneIsTheUnsymmetricElement) {
  for (const char* accuracy : {"STANDARD", "FULL"}) {
    Element plain(plugin());
    plain.set_text("Accuracy", accuracy);
    plain.element(5, "BOTH", 1.0, 0.0);
    Element e(plugin());
    e.set_text("Accuracy", accuracy);
    e.element(5, "BOTH", 1.0, 0.0);
    std::vector<std::vector<double>> shapes;
    for (const char* shape : {"NONE", "PLANAR", "CYLINDRICAL", "SPHERICAL", "NONE"}) {
      ASSERT_TRUE(e.set_text("Symmetry", shape).untouched());
      shapes.push_back(e.result(host::kRoots));
      shapes.back().push_back(e.result(host::kWeights)[0]);
    }
    EXPECT_TRUE(same_bits(shapes[0], shapes[4]));
    for (int k = 1; k < 4; ++k)
      EXPECT_FALSE(same_bits(shapes[k], shapes[k - 1])) << k;
    EXPECT_TRUE(same_bits(plain.everything()[2], e.everything()[2]));
    EXPECT_TRUE(same_bits(plain.result(host::kMatrixB), e.result(host::kMatrixB)));
  }
}

// The results are the same, bit for bit, whatever the order in which a host reads them.
TEST(Symmetric, ReadOrderDoesNotMatter) {
  const int orders[][7] = {
      {host::kRoots, host::kMatrixA, host::kMatrixB, host::kWeights, host::kLagrange,
       host::kLagrangeDerivative, host::kLagrangeSecondDerivative},
      {host::kLagrangeSecondDerivative, host::kWeights, host::kLagrange, host::kMatrixB,
       host::kLagrangeDerivative, host::kRoots, host::kMatrixA},
      {host::kWeights, host::kLagrangeDerivative, host::kMatrixA, host::kLagrangeSecondDerivative,
       host::kMatrixB, host::kLagrange, host::kRoots}};
  for (const char* accuracy : {"STANDARD", "FULL"}) {
    for (int a = 1; a <= 3; ++a) {
      for (double at : {0.0, 0.35, 1.0}) {
        std::vector<std::vector<std::vector<double>>> seen;
        for (const auto& order : orders) {
          Element e(plugin());
          symmetric(e, a, 9, "BOTH", 1.5, 0.25, accuracy);
          std::vector<std::vector<double>> results(9);
          for (int method : order)
            results[method] = e.result(method, at);
          seen.push_back(results);
        }
        for (size_t k = 1; k < seen.size(); ++k) {
          for (int method = 0; method < 9; ++method)
            EXPECT_TRUE(same_bits(seen[k][method], seen[0][method]))
                << accuracy << " a = " << a << " at " << at << " method " << method;
        }
      }
    }
  }
}

// The weights sum to 1 / a, and a large element keeps them exact for u^k up to k = 2 n (the
// Radau rule in u), also where "STANDARD" leaves the fixed order's range (n = 600) and hands
// out the "FULL" element.
TEST(Symmetric, LargeElementsIntegrateEvenPowers) {
  for (const char* accuracy : {"STANDARD", "FULL"}) {
    for (int a = 1; a <= 3; ++a) {
      for (int n : {60, 150, 600}) {
        SCOPED_TRACE(testing::Message() << accuracy << " a = " << a << " n = " << n);
        Element e(plugin());
        symmetric(e, a, n, "RIGHT", 1.0, 0.0, accuracy);
        const std::vector<double> x = e.result(host::kRoots);
        const std::vector<double> w = e.result(host::kWeights);
        for (int k : {0, 1, n / 2, n, 2 * n}) {
          long double s = 0.0L;
          for (size_t j = 0; j < x.size(); ++j)
            s += static_cast<long double>(w[j]) * std::pow(static_cast<long double>(x[j]), 2 * k);
          EXPECT_NEAR(static_cast<double>(s), 1.0 / (2 * k + a), 4 * kEps) << k;
        }
      }
    }
  }
}

// Symmetric and "RIGHT" elements over a grid of weights, read at points up to the largest
// doubles, with the invalid, divide-by-zero and overflow traps enabled: no trap, and every
// answer either results (finite nodes, matrices and weights) or the failure.
bool no_trap_anywhere() {
  const double big = std::numeric_limits<double>::max();
  const double points[] = {0.0,   -0.0,  1e-300, 0.5, 1.0,  -1.0, 3.0,      1e150,
                           1e160, 1e300, -1e300, big, -big, NAN,  0x1p-1074};
  const double weights[] = {-0.999999, -0.45, 0.0, 1.0, 30.0, 1e4};
  bool ok = true;
  for (const char* accuracy : {"STANDARD", "FULL"}) {
    for (int a = 0; a <= 3; ++a) {
      for (const char* boundary : {"RIGHT", "BOTH", "NONE", "LOWER"}) {
        for (int n : {0, 1, 4, 25}) {
          for (double alfa : weights) {
            for (double beta : weights) {
              Element e(plugin());
#ifdef OCFEM_TRAPS
              std::feclearexcept(FE_ALL_EXCEPT);
              feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
#endif
              e.set_text("Accuracy", accuracy);
              e.element(n, boundary, alfa, beta);
              e.set_text("Symmetry", kShapes[a]);
              std::vector<host::Element::Result> reads;
              for (int method : {host::kRoots, host::kMatrixA, host::kMatrixB, host::kWeights})
                reads.push_back(e.calc(method));
              for (double t : points) {
                for (int method :
                     {host::kLagrange, host::kLagrangeDerivative, host::kLagrangeSecondDerivative})
                  reads.push_back(e.calc(method, nullptr, t));
              }
#ifdef OCFEM_TRAPS
              fedisableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
#endif
              for (size_t k = 0; k < 4; ++k) {
                const host::Element::Result& r = reads[k];
                bool finite = true;
                for (double v : r.out)
                  finite &= std::isfinite(v);
                if (r.answer.untouched() && !finite) {
                  std::fprintf(stderr, "%s a=%d %s n=%d alfa=%g beta=%g: method %zu not finite\n",
                               accuracy, a, boundary, n, alfa, beta, k);
                  ok = false;
                }
              }
            }
          }
        }
      }
    }
  }
  return ok;
}

TEST(Symmetric, NoTrapAnywhere) {
#ifdef OCFEM_TRAPS
  EXPECT_EXIT(
      {
        std::signal(SIGFPE, [](int) { std::_Exit(3); });
        std::exit(no_trap_anywhere() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
#else
  EXPECT_TRUE(no_trap_anywhere());
#endif
}

}  // namespace
