// "Boundary" "RIGHT": the zeros and the end point 1, through the plug-in as a host meets it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bits.hpp"
#include "host.hpp"
#include "plain_order.hpp"

namespace {

using host::Element;
using host::plugin;

// |a - b| in units in the last place of b.
double ulps(double a, double b) {
  return std::fabs(a - b) / (std::nextafter(std::fabs(b), INFINITY) - std::fabs(b));
}

void radau(Element& e, int n, const char* accuracy) {
  e.set_text("Accuracy", accuracy);
  e.element(n, "RIGHT", 1.0, 0.0);
}

// The right-hand Radau set of three nodes, (4 -+ sqrt 6) / 10 and 1, and its weights
// (16 -+ sqrt 6) / 36 and 1/9, from 40 digits.
TEST(RightBoundary, RadauOfThreeNodes) {
  const double nodes[] = {0.1550510257216821901802715925294108608034,
                          0.6449489742783178098197284074705891391966, 1.0};
  const double weights[] = {0.3764030627004672683525036923078277307148,
                            0.5124858261884216205363852965810611581741, 1.0 / 9.0};
  for (const char* accuracy : {"STANDARD", "FULL"}) {
    SCOPED_TRACE(accuracy);
    Element e(plugin());
    radau(e, 2, accuracy);
    EXPECT_EQ(e.result(host::kNodalPoints)[0], 3.0);
    const std::vector<double> x = e.result(host::kRoots);
    const std::vector<double> w = e.result(host::kWeights);
    ASSERT_EQ(x.size(), 3u);
    ASSERT_EQ(w.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_LE(ulps(x[i], nodes[i]), 1.0) << i;
      // The weights are the integrals of the basis through the double nodes, whose roundings
      // move the end point's weight by a few of its own ulps: each lies within an ulp of the
      // largest weight.
      EXPECT_LE(std::fabs(w[i] - weights[i]), std::nextafter(weights[1], 1.0) - weights[1]) << i;
    }
    EXPECT_EQ(x[2], 1.0);
  }
}

// The Radau weights integrate x^k exactly up to k = 2n: sum_j w_j x_j^k = 1 / (k + 1).
TEST(RightBoundary, WeightsAreExactToDegreeTwoN) {
  double overall = 0.0;
  for (int n = 1; n <= 100; n += (n < 20 || n >= 95 ? 1 : 5)) {
    Element e(plugin());
    radau(e, n, "FULL");
    const std::vector<double> x = e.result(host::kRoots);
    const std::vector<double> w = e.result(host::kWeights);
    ASSERT_EQ(static_cast<int>(x.size()), n + 1);
    double worst = 0.0;
    for (int k = 0; k <= 2 * n; ++k) {
      long double sum = 0.0L;
      for (int j = 0; j <= n; ++j)
        sum += static_cast<long double>(w[j]) * std::pow(static_cast<long double>(x[j]), k);
      const double exact = 1.0 / (k + 1.0);
      worst = std::fmax(worst, static_cast<double>(std::fabs(sum - exact)) / exact);
    }
    EXPECT_LE(worst, 2 * 0x1p-52) << "n = " << n;
    overall = std::fmax(overall, worst);
  }
  std::printf("largest relative error of the integrals of x^k: %.2f eps\n", overall / 0x1p-52);
}

// "STANDARD" keeps the fixed order: the zeros are those of "NONE" bit for bit, 1 follows, and the
// matrices and the basis are the fixed order's on that node array.
TEST(RightBoundary, StandardIsTheFixedOrderOnTheZerosAndOne) {
  const struct {
    int n;
    double alfa, beta;
  } cases[] = {{1, 1, 0}, {2, 1, 0}, {5, 0, 0}, {7, 2.5, -0.25}, {16, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    Element right(plugin());
    right.element(c.n, "RIGHT", c.alfa, c.beta);
    Element none(plugin());
    none.element(c.n, "NONE", c.alfa, c.beta);
    std::vector<double> zeros = none.result(host::kRoots);
    zeros.push_back(1.0);
    const std::vector<double> x = right.result(host::kRoots);
    EXPECT_TRUE(same_bits(x, zeros));
    const int N = c.n + 1;
    std::vector<double> A(N * N), B(N * N), L(N);
    plain::matrices(N, x.data(), A.data(), B.data());
    plain::lagrange(N, x.data(), 0.3, L.data());
    EXPECT_TRUE(same_bits(right.result(host::kMatrixA), A));
    EXPECT_TRUE(same_bits(right.result(host::kMatrixB), B));
    EXPECT_TRUE(same_bits(right.result(host::kLagrange, 0.3), L));
  }
}

// Large elements: where the fixed order leaves its range, "STANDARD" hands out the "FULL" set;
// either way the zeros ascend below 1 and the weights sum to 1.
TEST(RightBoundary, LargeElements) {
  for (const char* accuracy : {"STANDARD", "FULL"}) {
    for (int n : {300, 700}) {
      SCOPED_TRACE(testing::Message() << accuracy << " n = " << n);
      Element e(plugin());
      e.set_text("Accuracy", accuracy);
      e.element(n, "RIGHT", 0.0, 0.0);
      const std::vector<double> x = e.result(host::kRoots);
      const std::vector<double> w = e.result(host::kWeights);
      ASSERT_EQ(static_cast<int>(x.size()), n + 1);
      for (int i = 1; i <= n; ++i)
        ASSERT_LT(x[i - 1], x[i]) << i;
      EXPECT_GT(x[0], 0.0);
      EXPECT_EQ(x[n], 1.0);
      long double sum = 0.0L;
      for (double v : w)
        sum += v;
      EXPECT_NEAR(static_cast<double>(sum), 1.0, 1e-13);
      EXPECT_EQ(e.result(host::kMatrixA).size(), static_cast<size_t>((n + 1) * (n + 1)));
    }
  }
}

// Every method serves the set: N = n + 1, the basis is the unit vector at each node, the point
// derivatives there are the matrices' rows, and a change from "LOWER" (the same N) to "RIGHT"
// and back gives each set's own results.
TEST(RightBoundary, EveryMethodServesTheSet) {
  for (const char* accuracy : {"STANDARD", "FULL"}) {
    SCOPED_TRACE(accuracy);
    Element e(plugin());
    e.set_text("Accuracy", accuracy);
    e.element(4, "LOWER", 1.0, 0.0);
    const std::vector<double> lower = e.result(host::kRoots);
    EXPECT_EQ(lower.front(), 0.0);
    EXPECT_TRUE(e.set_text("Boundary", "RIGHT").untouched());
    EXPECT_EQ(e.details(host::kMatrixA).outputLength, 25);
    const std::vector<double> x = e.result(host::kRoots);
    ASSERT_EQ(x.size(), 5u);
    EXPECT_GT(x.front(), 0.0);
    EXPECT_EQ(x.back(), 1.0);
    const std::vector<double> A = e.result(host::kMatrixA);
    const std::vector<double> B = e.result(host::kMatrixB);
    for (int i = 0; i < 5; ++i) {
      const std::vector<double> l = e.result(host::kLagrange, x[i]);
      const std::vector<double> d1 = e.result(host::kLagrangeDerivative, x[i]);
      const std::vector<double> d2 = e.result(host::kLagrangeSecondDerivative, x[i]);
      for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(l[j], i == j ? 1.0 : 0.0);
        EXPECT_EQ(bits(d1[j]), bits(A[i + 5 * j]));
        EXPECT_EQ(bits(d2[j]), bits(B[i + 5 * j]));
      }
    }
    // The first derivative of x^4 at the nodes, the second of x^4: exact for degree N - 1.
    for (int i = 0; i < 5; ++i) {
      double a = 0.0, b = 0.0;
      for (int j = 0; j < 5; ++j) {
        a += A[i + 5 * j] * std::pow(x[j], 4);
        b += B[i + 5 * j] * std::pow(x[j], 4);
      }
      EXPECT_NEAR(a, 4 * std::pow(x[i], 3), 1e-12);
      EXPECT_NEAR(b, 12 * x[i] * x[i], 1e-11);
    }
    EXPECT_TRUE(e.set_text("Boundary", "UPPER").untouched());
    EXPECT_TRUE(same_bits(e.result(host::kRoots), lower));
  }
}

// "UPPER" still gives 0, as "LOWER" does; "RIGHT" alone gives 1; n = 0 gives the end point.
TEST(RightBoundary, LayoutsOfEveryOption) {
  const struct {
    const char* boundary;
    int N;
    double first, last;
  } cases[] = {{"NONE", 3, NAN, NAN},
               {"LOWER", 4, 0.0, NAN},
               {"UPPER", 4, 0.0, NAN},
               {"RIGHT", 4, NAN, 1.0},
               {"BOTH", 5, 0.0, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.boundary);
    Element e(plugin());
    e.element(3, c.boundary, 0.0, 0.0);
    const std::vector<double> x = e.result(host::kRoots);
    ASSERT_EQ(static_cast<int>(x.size()), c.N);
    if (std::isnan(c.first))
      EXPECT_GT(x.front(), 0.0);
    else
      EXPECT_EQ(x.front(), c.first);
    if (std::isnan(c.last))
      EXPECT_LT(x.back(), 1.0);
    else
      EXPECT_EQ(x.back(), c.last);
  }
  for (const char* accuracy : {"STANDARD", "FULL"}) {
    Element e(plugin());
    e.set_text("Accuracy", accuracy);
    e.element(0, "RIGHT", 0.0, 0.0);
    EXPECT_EQ(e.result(host::kRoots), std::vector<double>{1.0});
    EXPECT_EQ(e.result(host::kWeights), std::vector<double>{1.0});
    EXPECT_EQ(e.result(host::kMatrixA), std::vector<double>{0.0});
    EXPECT_EQ(e.result(host::kLagrange, 0.3), std::vector<double>{1.0});
  }
  // Lower case is refused like any other text that is no option.
  Element e(plugin());
  EXPECT_TRUE(e.set_text("Boundary", "right").failed("invalid parameter for OCFEM Object"));
}

}  // namespace
