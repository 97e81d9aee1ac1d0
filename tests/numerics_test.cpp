#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "bits.hpp"
#include "core/scaled.hpp"
#include "fixed_order/coefficients.hpp"
#include "fixed_order/fixed_order.hpp"
#include "fixed_order/newton_ratio.hpp"
#include "fixed_order/paths.hpp"
#include "fixed_order/product_recurrence.hpp"
#include "fixed_order/range_proof.hpp"
#include "fixed_order/small_matrices.hpp"
#include "hex.hpp"
#include "plain_order.hpp"

namespace {

constexpr double kGuard = -12345.678;

std::vector<double> nodes(int n, int N, double alfa, double beta) {
  std::vector<double> out(N > 0 ? N : 0);
  ocfem::jacobi_roots(&n, &N, &alfa, &beta, out.data());
  return out;
}

double ratio(int n, double alfa, double beta, double x) {
  return ocfem::jacobi_newton_ratio(&n, &alfa, &beta, &x);
}

struct Matrices {
  std::vector<double> A, B;
};

Matrices matrices(const std::vector<double>& x) {
  const int N = static_cast<int>(x.size());
  Matrices m{std::vector<double>(x.size() * x.size()), std::vector<double>(x.size() * x.size())};
  ocfem::collocation_matrices(&N, x.data(), m.A.data(), m.B.data());
  return m;
}

std::vector<double> lagrange(const std::vector<double>& node, double x) {
  const int N = static_cast<int>(node.size());
  std::vector<double> value(node.size());
  ocfem::lagrange_basis(&N, node.data(), &x, value.data());
  return value;
}

// ---------------------------------------------------------------------------------------------
// Node sets

struct NodeCase {
  int n, N;
  double alfa, beta;
  std::vector<double> expected;
};

TEST(JacobiRoots, KnownNodeSets) {
  const std::vector<NodeCase> cases = {
      {1, 3, 0, 0, {0, 0.5, 1}},
      {1, 3, 1, 0, {0, 0.3333333333, 1}},
      {1, 3, 0, 1, {0, 0.6666666667, 1}},
      {2, 4, 0, 0, {0, 0.2113248654, 0.7886751346, 1}},
      {2, 4, 1, 0, {0, 0.1550510257, 0.6449489743, 1}},
      {2, 4, 0, 1, {0, 0.3550510257, 0.8449489743, 1}},
      {3, 4, 0, 0, {0, 0.1127016654, 0.5, 0.8872983346}},
      {3, 5, 1, 1, {0, 0.1726731646, 0.5, 0.8273268354, 1}},
      {4, 6, 0.5, 0.5, {0, 0.0954915028, 0.3454915028, 0.6545084972, 0.9045084972, 1}},
      {5, 7, 0, 0, {0, 0.0469100770, 0.2307653449, 0.5, 0.7692346551, 0.9530899230, 1}},
      // No end point: the n zeros alone.
      {3, 3, 0, 0, {0.1127016654, 0.5, 0.8872983346}},
      // Chebyshev points (1 - cos((2k - 1) pi / 2n)) / 2, through the cancelled h(2).
      {3, 5, -0.5, -0.5, {0, 0.0669872981, 0.5, 0.9330127019, 1}},
      // No zeros to search for.
      {0, 2, 0, 0, {0, 1}},
      {0, 1, 0, 0, {0}},
      {-4, 2, 0, 0, {0, 1}},
  };
  for (const NodeCase& c : cases) {
    const std::vector<double> got = nodes(c.n, c.N, c.alfa, c.beta);
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i], c.expected[i], 6e-11) << "n=" << c.n << " N=" << c.N << " alfa=" << c.alfa
                                                << " beta=" << c.beta << " index " << i;
    }
    if (c.N > c.n) {
      EXPECT_EQ(got.front(), 0.0);
    }
    if (c.N >= c.n + 2) {
      EXPECT_EQ(got.back(), 1.0);
    }
  }
}

TEST(JacobiRoots, NewtonRatio) {
  EXPECT_NEAR(ratio(2, 0, 0, 0.3), 0.1083333333, 5e-11);
  for (int n : {1, 0, -3})
    EXPECT_NEAR(ratio(n, 1, 0, 0.3), 0.3 - 1.0 / 3.0, 1e-15) << n;
}

// Every layout of n and N writes exactly the N entries, each of them, deterministically.
TEST(JacobiRoots, WritesExactlyNEntriesForAnyLayout) {
  for (int n = -2; n <= 7; ++n) {
    for (int N = -1; N <= 11; ++N) {
      std::vector<double> first;
      for (double fill : {kGuard, 7.0}) {
        std::vector<double> buffer(16, fill);
        double alfa = 0.5, beta = 1.5;
        ocfem::jacobi_roots(&n, &N, &alfa, &beta, buffer.data() + 2);
        for (int i = 0; i < 2; ++i)
          EXPECT_EQ(buffer[i], fill);
        for (int i = 2 + (N > 0 ? N : 0); i < 16; ++i)
          EXPECT_EQ(buffer[i], fill) << n << " " << N;
        std::vector<double> written(buffer.begin() + 2, buffer.begin() + 2 + (N > 0 ? N : 0));
        for (double v : written) {
          EXPECT_TRUE(v >= 0.0 && v <= 1.0) << "n=" << n << " N=" << N << " v=" << v;
        }
        if (fill == kGuard) {
          first = written;
        } else {
          EXPECT_EQ(first_difference(first, written), -1) << "n=" << n << " N=" << N;
        }
      }
    }
  }
}

// Ascending for every n, also where the search finds them out of order (from n = 31), and
// symmetric about 0.5 for symmetric weights.
TEST(JacobiRoots, ZerosAscendAndAreSymmetricForEqualExponents) {
  for (double w : {0.0, -0.5, 0.7, 2.5}) {
    for (int n = 1; n <= 60; ++n) {
      const std::vector<double> x = nodes(n, n + 2, w, w);
      for (size_t i = 1; i < x.size(); ++i) {
        ASSERT_LT(x[i - 1], x[i]) << "alfa=beta=" << w << " n=" << n << " i=" << i;
      }
      for (int i = 1; i <= n; ++i) {
        // Each search stops after its first step below 1e-8, which leaves a few 1e-14.
        EXPECT_NEAR(x[i] + x[n + 1 - i], 1.0, 6e-14) << "alfa=beta=" << w << " n=" << n;
      }
    }
  }
}

// Parameters for which the recurrence gives no number, or steps that never settle, still end.
TEST(JacobiRoots, SearchesAreBounded) {
  const double nan = std::nan("");
  const std::vector<std::pair<double, double>> weights = {
      {nan, 0.0}, {0.0, nan}, {-3.0, -3.0}, {-1.0, -1.0}, {-2.5, 0.5}, {1e308, -1e308}};
  for (const auto& w : weights) {
    for (int n : {1, 2, 5, 20}) {
      std::vector<double> buffer(n + 4, kGuard);
      int N = n + 2;
      ocfem::jacobi_roots(&n, &N, &w.first, &w.second, buffer.data());
      EXPECT_EQ(buffer[n + 2], kGuard);
      EXPECT_EQ(buffer[n + 3], kGuard);
      EXPECT_EQ(buffer[0], 0.0);
      EXPECT_EQ(buffer[n + 1], 1.0);
    }
  }
}

// alfa + beta = -1 in general, not only for the Chebyshev weight: symmetric weights give zeros
// symmetric about 0.5, and every zero is a zero of the polynomial.
TEST(JacobiRoots, CancelledCoefficientForWeightsSummingToMinusOne) {
  for (double alfa : {-0.5, -0.25, -0.75, -0.3, -0.9, -0.1}) {
    const double beta = -1.0 - alfa;
    for (int n : {2, 3, 8, 20}) {
      const std::vector<double> x = nodes(n, n + 2, alfa, beta);
      for (int i = 1; i <= n; ++i) {
        ASSERT_TRUE(std::isfinite(x[i])) << alfa << " " << n;
        EXPECT_GT(x[i], x[i - 1]);
        EXPECT_LT(std::fabs(ratio(n, alfa, beta, x[i])), 1e-12) << alfa << " " << n << " " << i;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// High-precision zeros

// The search stops after the first step below 1e-8; near the clustered zeros at an end of the
// interval that leaves an error of order step^2 * P'' / P', which reaches 68 epsilons once
// (alfa = 1, beta = 0, n = 29).
constexpr double kNodeTolerance = 72.0;

TEST(JacobiRoots, AgreeWithSixtyDigitZeros) {
  const ZeroTable table = zero_table("jacobi_zeros.txt");
  ASSERT_EQ(table.size(), 6u * 30u);
  double worst = 0.0;
  std::string where;
  for (const auto& [key, zeros] : table) {
    const auto& [a, b, n] = key;
    ASSERT_EQ(zeros.size(), static_cast<size_t>(n));
    const std::vector<double> x = nodes(n, n + 2, std::stod(a), std::stod(b));
    for (int i = 1; i <= n; ++i) {
      const double err =
          static_cast<double>(std::fabs(static_cast<long double>(x[i]) - zeros[i - 1].value)) /
          DBL_EPSILON;
      EXPECT_LE(err, kNodeTolerance) << "alfa=" << a << " beta=" << b << " n=" << n << " i=" << i;
      if (err > worst) {
        worst = err;
        where = "alfa=" + a + " beta=" + b + " n=" + std::to_string(n) + " i=" + std::to_string(i);
      }
    }
  }
  std::cout << "largest node error: " << worst << " machine epsilons (" << where << ")\n";
  RecordProperty("largest_node_error_eps", std::to_string(worst));
}

// ---------------------------------------------------------------------------------------------
// Derivative matrices

TEST(CollocationMatrices, ThreeNodesExactWithNegativeZero) {
  const Matrices m = matrices({0, 0.5, 1});
  const std::vector<double> A = {-3, -1, 1, 4, -0.0, -4, -1, 1, 3};
  const std::vector<double> B = {4, 4, 4, -8, -8, -8, 4, 4, 4};
  EXPECT_EQ(first_difference(m.A, A), -1);
  EXPECT_EQ(first_difference(m.B, B), -1);
  EXPECT_TRUE(std::signbit(m.A[4]));
}

TEST(CollocationMatrices, FourNodes) {
  const double r3 = std::sqrt(3.0);
  const Matrices m = matrices({0, 0.5 - r3 / 6, 0.5 + r3 / 6, 1});
  // Rows by evaluation node.
  const double A[4][4] = {{-7, 3 + 3 * r3, 3 - 3 * r3, 1},
                          {-1 - r3, r3, r3, 1 - r3},
                          {r3 - 1, -r3, -r3, 1 + r3},
                          {-1, 3 * r3 - 3, -3 - 3 * r3, 7}};
  const double B[4][4] = {{24, -6 - 18 * r3, 18 * r3 - 6, -12},
                          {6 + 6 * r3, -24, 12, 6 - 6 * r3},
                          {6 - 6 * r3, 12, -24, 6 + 6 * r3},
                          {-12, 18 * r3 - 6, -6 - 18 * r3, 24}};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      EXPECT_NEAR(m.A[i + 4 * j], A[i][j], 1e-13) << i << "," << j;
      EXPECT_NEAR(m.B[i + 4 * j], B[i][j], 1e-13) << i << "," << j;
    }
  }
}

TEST(CollocationMatrices, SmallAndEmpty) {
  const Matrices two = matrices({0, 1});
  EXPECT_EQ(two.A, (std::vector<double>{-1, -1, 1, 1}));
  EXPECT_EQ(two.B, (std::vector<double>{0, 0, 0, 0}));
  const Matrices one = matrices({0.3});
  EXPECT_EQ(one.A, std::vector<double>{0.0});
  EXPECT_EQ(one.B, std::vector<double>{0.0});
  for (int N : {0, -5}) {
    double x = 0.5, a = kGuard, b = kGuard;
    ocfem::collocation_matrices(&N, &x, &a, &b);
    EXPECT_EQ(a, kGuard);
    EXPECT_EQ(b, kGuard);
  }
}

// Equal nodes give IEEE infinities or NaN, as the plain order does, and nothing traps.
TEST(CollocationMatrices, EqualNodesMatchPlainOrder) {
  const std::vector<double> x = {0, 0.25, 0.25, 1};
  const Matrices m = matrices(x);
  std::vector<double> A(16), B(16);
  plain::matrices(4, x.data(), A.data(), B.data());
  EXPECT_EQ(first_difference(m.A, A), -1);
  EXPECT_EQ(first_difference(m.B, B), -1);
  EXPECT_FALSE(std::isfinite(m.A[1 + 4 * 1]));
}

// Sums of A and B against x^k reproduce the derivatives for k < N, on random distinct nodes.
TEST(CollocationMatrices, ReproduceDerivativesOfPowers) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 40; ++trial) {
    const int N = 2 + trial % 7;
    std::vector<double> x(N);
    for (int i = 0; i < N; ++i)
      x[i] = (i + 0.1 + 0.8 * unit(rng)) / N;  // distinct, any order
    std::shuffle(x.begin(), x.end(), rng);
    const Matrices m = matrices(x);
    for (int k = 0; k < N; ++k) {
      for (int i = 0; i < N; ++i) {
        double d1 = 0, d2 = 0;
        for (int j = 0; j < N; ++j) {
          d1 += m.A[i + N * j] * std::pow(x[j], k);
          d2 += m.B[i + N * j] * std::pow(x[j], k);
        }
        EXPECT_NEAR(d1, k * std::pow(x[i], k - 1), 1e-9) << N << " " << k;
        EXPECT_NEAR(d2, k * (k - 1) * std::pow(x[i], k - 2), 1e-7) << N << " " << k;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Lagrange basis

TEST(LagrangeBasis, ValuesAndExtrapolation) {
  EXPECT_EQ(lagrange({0, 0.5, 1}, 0.25), (std::vector<double>{0.375, 0.75, -0.125}));
  EXPECT_EQ(lagrange({0, 0.5, 1}, 2.0), (std::vector<double>{3, -8, 6}));
  EXPECT_EQ(lagrange({0.7}, 123.0), std::vector<double>{1.0});
  const std::vector<double> at_node = lagrange({0, 0.5, 1}, 0.5);
  EXPECT_EQ(first_difference(at_node, {-0.0, 1.0, 0.0}), -1);
  for (int N : {0, -1}) {
    double node = 0.5, x = 0.5, value = kGuard;
    ocfem::lagrange_basis(&N, &node, &x, &value);
    EXPECT_EQ(value, kGuard);
  }
}

TEST(LagrangeBasis, UnitVectorAtEveryNodeOfRandomSets) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> unit(-1.0, 2.0);
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<double> x(1 + trial % 12);
    for (double& v : x)
      v = unit(rng);
    for (size_t k = 0; k < x.size(); ++k) {
      const std::vector<double> value = lagrange(x, x[k]);
      for (size_t i = 0; i < x.size(); ++i) {
        EXPECT_EQ(std::fabs(value[i]), i == k ? 1.0 : 0.0);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The kernels against the plain order, bit for bit

TEST(PlainOrder, RandomParameterSetsBitForBit) {
  std::mt19937_64 rng(2024);
  std::uniform_int_distribution<int> degree(0, 60);
  std::uniform_int_distribution<int> layout(0, 2);
  std::uniform_real_distribution<double> exponent(-1.0, 4.0);
  std::uniform_real_distribution<double> point(-0.5, 1.5);
  int checked = 0;
  for (int trial = 0; trial < 1200; ++trial) {
    const int n = degree(rng);
    const int N = n + layout(rng);
    double alfa = exponent(rng), beta = exponent(rng);
    if (alfa == -1.0 || beta == -1.0) continue;
    if (trial % 50 == 0) beta = -1.0 - alfa;  // the cancelled coefficient
    if (trial % 37 == 0) beta = alfa;
    const double x = point(rng);
    SCOPED_TRACE("n=" + std::to_string(n) + " N=" + std::to_string(N) +
                 " alfa=" + std::to_string(alfa) + " beta=" + std::to_string(beta));

    EXPECT_EQ(bits(ratio(n, alfa, beta, x)), bits(plain::newton_ratio(n, alfa, beta, x)));
    const std::vector<double> got = nodes(n, N, alfa, beta);
    std::vector<double> want(N > 0 ? N : 0);
    plain::roots(n, N, alfa, beta, want.data());
    ASSERT_EQ(first_difference(got, want), -1);

    const Matrices m = matrices(got);
    std::vector<double> A(got.size() * got.size()), B(A.size());
    plain::matrices(N, want.data(), A.data(), B.data());
    ASSERT_EQ(first_difference(m.A, A), -1);
    ASSERT_EQ(first_difference(m.B, B), -1);

    std::vector<double> value(got.size());
    plain::lagrange(N, want.data(), x, value.data());
    ASSERT_EQ(first_difference(lagrange(got, x), value), -1);
    ++checked;
  }
  EXPECT_GT(checked, 1000);
}

// Node sets other than Jacobi zeros, with sizes that leave partial vector blocks.
TEST(PlainOrder, RandomNodeSetsBitForBit) {
  std::mt19937_64 rng(99);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int N = 1; N <= 140; N += 3) {
    std::vector<double> x(N);
    for (double& v : x)
      v = unit(rng);
    const Matrices m = matrices(x);
    std::vector<double> A(x.size() * x.size()), B(A.size());
    plain::matrices(N, x.data(), A.data(), B.data());
    EXPECT_EQ(first_difference(m.A, A), -1) << N;
    EXPECT_EQ(first_difference(m.B, B), -1) << N;
  }
}

}  // namespace

namespace {

// Large elements, still in the range of the plain order: the same bits.
TEST(PlainOrder, LargeElementsBitForBit) {
  for (int N : {100, 250, 400, 480}) {
    for (double alfa : {0.0, 1.0, 3.5}) {
      const std::vector<double> got = nodes(N - 2, N, alfa, 0.5);
      std::vector<double> want(static_cast<size_t>(N));
      plain::roots(N - 2, N, alfa, 0.5, want.data());
      ASSERT_EQ(first_difference(got, want), -1) << N << " " << alfa;
      const Matrices m = matrices(got);
      std::vector<double> A(m.A.size()), B(m.B.size());
      plain::matrices(N, want.data(), A.data(), B.data());
      EXPECT_EQ(first_difference(m.A, A), -1) << N << " " << alfa;
      EXPECT_EQ(first_difference(m.B, B), -1) << N << " " << alfa;
      std::vector<double> value(want.size());
      plain::lagrange(N, want.data(), 0.29, value.data());
      EXPECT_EQ(first_difference(lagrange(got, 0.29), value), -1) << N << " " << alfa;
    }
  }
}

// Past the plain order's range (about 500 nodes) the results stay finite and accurate.
TEST(Range, TwoThousandNodes) {
  const int N = 2000;
  const std::vector<double> x = nodes(N - 2, N, 0.0, 0.0);
  for (int i = 1; i < N; ++i)
    ASSERT_LT(x[i - 1], x[i]) << i;
  const Matrices m = matrices(x);
  double worst = 0.0;
  for (int i = 0; i < N; ++i) {
    double d = 0.0;
    for (int j = 0; j < N; ++j) {
      const double a = m.A[i + static_cast<size_t>(N) * j];
      const double b = m.B[i + static_cast<size_t>(N) * j];
      ASSERT_TRUE(std::isfinite(a) && std::isfinite(b)) << i << "," << j;
      d += a * x[j] * x[j] * x[j];
    }
    worst = std::fmax(worst, std::fabs(d - 3.0 * x[i] * x[i]));
  }
  EXPECT_LT(worst, 1e-6);
  std::cout << "N = 2000: largest error of d/dx x^3 at the nodes " << worst << "\n";

  // The Lagrange basis there sums to 1 and reproduces x.
  for (double at : {0.0005, 0.01, 0.37, 0.5, 0.93}) {
    const std::vector<double> value = lagrange(x, at);
    double one = 0.0, same = 0.0;
    for (int i = 0; i < N; ++i) {
      ASSERT_TRUE(std::isfinite(value[i])) << at << " " << i;
      one += value[i];
      same += value[i] * x[i];
    }
    EXPECT_NEAR(one, 1.0, 1e-12) << at;
    EXPECT_NEAR(same, at, 1e-12) << at;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Validity reports and floating-point exceptions

#ifdef __GLIBC__
#include <fenv.h>
#endif

namespace {

// Invalid, divide-by-zero and overflow trap while an object lives (glibc only; elsewhere the
// tests still run, without traps). Flags raised before are cleared, so that a trap can only
// come from the calls inside.
class TrapsEnabled {
 public:
  TrapsEnabled() {
#ifdef __GLIBC__
    feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
#endif
  }
  ~TrapsEnabled() {
#ifdef __GLIBC__
    fedisableexcept(FE_ALL_EXCEPT);
    feclearexcept(FE_ALL_EXCEPT);
#endif
  }
  TrapsEnabled(const TrapsEnabled&) = delete;
  TrapsEnabled& operator=(const TrapsEnabled&) = delete;
};

// An independent judgement of a node set, in long double with coefficients free of
// cancellation (a1 = 1 + alfa, b1 = 1 + beta, u = a1 + b1, s = 2k - 2 + u):
//   g_k = (4(k-1)(k-2) + 4(k-1) a1 + 4(k-2) b1 + 2 b1 u) / (2 s (s-2)),
//   h_k = (k-1)(k-2+a1)(k-2+b1)(k-3+u) / ((s-3)(s-2)^2(s-1)),  h_2 = a1 b1 / (u^2 (1+u)).
// The n zeros must ascend strictly inside (0, 1); P_n must change sign between 0, the midpoints
// of consecutive zeros and 1 (one zero in each interval, so each is found once); and each
// Newton correction |P_n / P_n'| at a zero must be at most 1e-8, the search's own tolerance.
class LongDoubleJacobi {
 public:
  LongDoubleJacobi(int n, long double a1, long double b1) : n_(n), b1_(b1), u_(a1 + b1) {
    for (int k = 2; k <= n; ++k) {
      const long double s = 2.0L * k - 2 + u_;
      const long double g =
          (4.0L * (k - 1) * (k - 2) + 4.0L * (k - 1) * a1 + 4.0L * (k - 2) * b1 + 2 * b1 * u_) /
          (2 * s * (s - 2));
      const long double h = k == 2 ? a1 * b1 / (u_ * u_ * (1 + u_))
                                   : (k - 1) * (k - 2 + a1) * (k - 2 + b1) * (k - 3 + u_) /
                                         ((s - 3) * (s - 2) * (s - 2) * (s - 1));
      g_.push_back(g);
      h_.push_back(h);
    }
  }

  // P_n(x) and P_n'(x); long double holds every value of these degrees unscaled.
  std::pair<long double, long double> at(long double x) const {
    long double p_before = 1, d_before = 0, p = x - b1_ / u_, d = 1;
    for (int k = 2; k <= n_; ++k) {
      const long double x_minus_g = x - g_[k - 2];
      const long double p_next = x_minus_g * p - h_[k - 2] * p_before;
      const long double d_next = x_minus_g * d + p - h_[k - 2] * d_before;
      p_before = p;
      d_before = d;
      p = p_next;
      d = d_next;
    }
    return {p, d};
  }

 private:
  int n_;
  long double b1_, u_;
  std::vector<long double> g_, h_;
};

bool nodes_are_the_zeros(int n, double alfa, double beta, const double* z) {
  const LongDoubleJacobi P(n, 1.0L + alfa, 1.0L + beta);
  for (int i = 0; i < n; ++i) {
    if (!(z[i] > 0.0 && z[i] < 1.0)) return false;
    if (i > 0 && !(z[i - 1] < z[i])) return false;
    const auto [p, d] = P.at(z[i]);
    if (!(std::fabs(p / d) <= 1e-8L)) return false;
  }
  // Signs at 0, the midpoints and 1 alternate.
  long double previous_sign = P.at(0.0L).first < 0 ? -1 : 1;
  for (int i = 0; i < n; ++i) {
    const long double point = i + 1 < n ? (static_cast<long double>(z[i]) + z[i + 1]) / 2 : 1.0L;
    const long double value = P.at(point).first;
    const long double sign = value < 0 ? -1 : 1;
    if (value == 0 || sign == previous_sign) return false;
    previous_sign = sign;
  }
  return true;
}

// The three kernels on one parameter set with traps enabled, then the plain order's verdict.
struct CheckedRun {
  std::vector<double> x, A, B;
  bool roots_valid = false, matrices_valid = false;
};

CheckedRun run_checked(int n, double alfa, double beta) {
  const int N = n + 2;
  CheckedRun run;
  run.x.resize(N);
  run.A.resize(static_cast<size_t>(N) * N);
  run.B.resize(run.A.size());
  std::vector<double> value(N);
  const TrapsEnabled traps;
  run.roots_valid = ocfem::jacobi_roots_checked(&n, &N, &alfa, &beta, run.x.data());
  run.matrices_valid =
      ocfem::collocation_matrices_checked(&N, run.x.data(), run.A.data(), run.B.data());
  for (double at : {0.3, std::nan("")})
    ocfem::lagrange_basis(&N, run.x.data(), &at, value.data());
  return run;
}

// A true report must mean the right zeros with the plain order's bits (so the plain order's set
// is right too), and matrices with the plain order's bits; a wrong node set must never be
// reported true. Returns the verdict on the library's array.
bool expect_honest_report(int n, double alfa, double beta, const CheckedRun& run) {
  const int N = n + 2;
  const bool right = alfa > -1 && beta > -1 && alfa < 1e75 && beta < 1e75 &&
                     nodes_are_the_zeros(n, alfa, beta, run.x.data() + 1);
  if (run.roots_valid) {
    EXPECT_TRUE(right);
    std::vector<double> want(N);
    plain::roots(n, N, alfa, beta, want.data());
    EXPECT_EQ(first_difference(run.x, want), -1);
  }
  if (!right) {
    EXPECT_FALSE(run.roots_valid);
  }
  if (run.matrices_valid) {
    std::vector<double> A(run.A.size()), B(run.B.size());
    plain::matrices(N, run.x.data(), A.data(), B.data());
    EXPECT_EQ(first_difference(run.A, A), -1);
    EXPECT_EQ(first_difference(run.B, B), -1);
  }
  return right;
}

// Alfa and beta from just above -1 to far beyond the refusal at 2^250, degrees 1 to 400, under
// traps. Near -1 the fixed order's coefficients cancel and its zeros are wrong without leaving
// the range; at 1e6 and n = 100 searches hit the step bound; from 1e78 on the parameters are
// refused. At n = 400 only the pairs with alfa = 0, beta = 0 or alfa = beta run, and not 1e6,
// whose 1000-step searches take most of a second each there.
TEST(ValidityReports, ExtremeParametersRaiseNothingAndNeverCallAWrongSetValid) {
  const std::vector<double> exponents = {-1 + 1e-16, -1 + 1e-13, -1 + 1e-10, 0.0,  1e3,
                                         1e6,        1e78,       1e153,      1e300};
  std::vector<std::string> valid;
  for (int n : {1, 5, 100, 400}) {
    for (double alfa : exponents) {
      for (double beta : exponents) {
        if (n == 400 && ((alfa != 0 && beta != 0 && alfa != beta) || alfa == 1e6 || beta == 1e6))
          continue;
        std::ostringstream label;
        label << n << "/" << std::setprecision(17) << alfa << "/" << beta;
        const std::string name = label.str();
        SCOPED_TRACE(name);
        const CheckedRun run = run_checked(n, alfa, beta);
        expect_honest_report(n, alfa, beta, run);
        // Where the order is valid the checked search is the unchecked one; where it is not,
        // the checked one stops early.
        if (n <= 100 && run.roots_valid) {
          EXPECT_EQ(first_difference(run.x, nodes(n, n + 2, alfa, beta)), -1)
              << "checked and unchecked arrays differ";
        }
        if (run.roots_valid) valid.push_back(name);
      }
    }
  }
  // Moderate parameters, and beta near -1 with alfa = 0, are valid at every degree here.
  for (const char* expected : {"1/0/0", "5/1000/0", "100/0/1000", "100/1000000/1000000", "400/0/0",
                               "400/0/-0.99999999999999989"}) {
    EXPECT_NE(std::find(valid.begin(), valid.end(), expected), valid.end()) << expected;
  }
  std::cout << valid.size() << " sets reported valid\n";
}

// Legendre and Chebyshev weights from n = 290 to 420: the search ends on a zero twice at
// n = 396 (Legendre) and n = 318, 333, 346 (Chebyshev), and the plain order's sets are wrong;
// the report is false exactly there (at 346 the library's guards keep its own array right, but
// the fixed order left the range) and true at their neighbours and at every tenth degree.
TEST(ValidityReports, SearchesEndingOnAZeroTwiceAreReported) {
  for (double w : {0.0, -0.5}) {
    std::vector<int> degrees = {290, 300, 310, 320, 330, 340, 350,
                                360, 370, 380, 390, 400, 410, 420};
    for (int failing : w == 0.0 ? std::vector<int>{396} : std::vector<int>{318, 333, 346}) {
      degrees.insert(degrees.end(), {failing - 1, failing, failing + 1});
    }
    for (int n : degrees) {
      SCOPED_TRACE("n=" + std::to_string(n) + " alfa=beta=" + std::to_string(w));
      const CheckedRun run = run_checked(n, w, w);
      expect_honest_report(n, w, w, run);
      const bool known_failure =
          n == 396 ? w == 0.0 : (w != 0.0 && (n == 318 || n == 333 || n == 346));
      EXPECT_EQ(run.roots_valid, !known_failure);
      if (known_failure) {
        // The plain order's own set is wrong there: the false report is the right one.
        std::vector<double> plain_nodes(n + 2);
        plain::roots(n, n + 2, w, w, plain_nodes.data());
        EXPECT_FALSE(nodes_are_the_zeros(n, w, w, plain_nodes.data() + 1));
      }
    }
  }
}

// The plain order of the zeros with every value of the recurrence and of the Newton steps
// watched: true when each was zero or a normal double (the coefficients themselves are not
// watched, as the library does not watch them either).
class WatchedPlainOrder {
 public:
  WatchedPlainOrder(int n, double alfa, double beta) : n_(n), alfa_(alfa), beta_(beta) {}

  bool stays_normal() {
    std::vector<double> z(static_cast<size_t>(n_));
    for (int i = 0; i < n_ && normal_; ++i) {
      double x = i == 0 ? 0.0 : z[i - 1] + 0.01;
      for (int step = 1; step <= 1000; ++step) {
        double S = 0.0;
        for (int j = 0; j < i; ++j)
          S = S + 1.0 / (x - z[j]);
        const double x_old = x;
        const double r = ratio(x_old);
        if (i == 0) {
          x = x_old - r;
        } else {
          const double rS = r * S, deflation = 1.0 - rS, correction = r / deflation;
          watch({S, rS, deflation, correction});
          x = x_old - correction;
        }
        const double diff = std::fabs(x - x_old);
        if (diff < 1e-8 || diff != diff) break;
      }
      z[i] = x;
    }
    return normal_;
  }

 private:
  void watch(std::initializer_list<double> values) {
    for (double v : values) {
      const double a = std::fabs(v);
      normal_ = normal_ && (a == 0.0 || (a >= DBL_MIN && a <= DBL_MAX));
    }
  }

  double ratio(double x) {
    const double alfa = alfa_, beta = beta_;
    double P_prev = 1.0, D_prev = 0.0, P = x - (beta + 1.0) / (alfa + beta + 2.0), D = 1.0;
    watch({P});
    for (int kk = 2; kk <= n_; ++kk) {
      const double k = kk, s = 2.0 * k + alfa + beta;
      const double g = (1.0 - (alfa * alfa - beta * beta) / ((s - 1.0) * (s - 1.0) - 1.0)) * 0.5;
      const double h = kk == 2 && (k + alfa + beta - 1.0 == 0.0 || s - 3.0 == 0.0)
                           ? (1.0 + alfa) * (1.0 + beta) / ((s - 2.0) * (s - 2.0) * (s - 1.0))
                           : (k - 1.0) * (k + alfa - 1.0) * (k + beta - 1.0) *
                                 (k + alfa + beta - 1.0) /
                                 ((s - 3.0) * ((s - 2.0) * (s - 2.0)) * (s - 1.0));
      const double x_minus_g = x - g, p_lead = x_minus_g * P, p_tail = h * P_prev;
      const double P_next = p_lead - p_tail;
      const double d_lead = x_minus_g * D, d_lead_plus_p = d_lead + P, d_tail = h * D_prev;
      const double D_next = d_lead_plus_p - d_tail;
      watch({x_minus_g, p_lead, p_tail, P_next, d_lead, d_lead_plus_p, d_tail, D_next});
      P_prev = P;
      D_prev = D;
      P = P_next;
      D = D_next;
    }
    const double r = P / D;
    watch({r});
    return r;
  }

  int n_;
  double alfa_, beta_;
  bool normal_ = true;
};

// The report of the zeros where the range decides it: exactly the watched plain order's verdict
// (with right zeros), on both sides of the degrees where its values first leave the normal range
// (the border is ragged: Legendre 493 leaves it, 494 does not), and at odd degrees of symmetric
// weights, where the middle zero 0.5 makes x - g_k and P_k exact zeros that the checked search
// must accept.
TEST(ValidityReports, ZerosReportFollowsTheWatchedPlainOrder) {
  const std::vector<std::pair<double, std::vector<int>>> cases = {
      {0.0, {3, 5, 21, 41, 492, 493, 494}},
      {1.5, {7, 9, 33}},
      {2.5, {485, 486}},
      {-0.5, {444, 445}}};
  for (const auto& [w, degrees] : cases) {
    for (int n : degrees) {
      SCOPED_TRACE("n=" + std::to_string(n) + " alfa=beta=" + std::to_string(w));
      const CheckedRun run = run_checked(n, w, w);
      const bool right = expect_honest_report(n, w, w, run);
      std::vector<double> plain_nodes(static_cast<size_t>(n) + 2);
      plain::roots(n, n + 2, w, w, plain_nodes.data());
      const bool expected = WatchedPlainOrder(n, w, w).stays_normal() &&
                            nodes_are_the_zeros(n, w, w, plain_nodes.data() + 1);
      EXPECT_EQ(run.roots_valid, expected) << "right zeros: " << right;
    }
  }
}

// alfa = 1e6 and n = 100 put the true entries near 1e449, beyond the range of doubles: they come
// out as infinities of the sign of the long-double entries, the finite ones close to them, the
// report false, and no overflow trap fires. The zeros themselves are valid.
TEST(ValidityReports, MatricesBeyondTheRangeAreSignedInfinities) {
  const int n = 100, N = n + 2;
  const std::vector<double> x = nodes(n, N, 1e6, 0.0);
  std::vector<double> A(static_cast<size_t>(N) * N), B(A.size());
  bool valid = true;
  {
    const TrapsEnabled traps;
    valid = ocfem::collocation_matrices_checked(&N, x.data(), A.data(), B.data());
  }
  EXPECT_FALSE(valid);
  using ld = long double;
  std::vector<ld> c(N);
  for (int i = 0; i < N; ++i) {
    c[i] = 1;
    for (int j = 0; j < N; ++j) {
      if (j != i) c[i] *= static_cast<ld>(x[i]) - x[j];
    }
  }
  int infinite = 0;
  ld worst = 0;
  for (int j = 0; j < N; ++j) {
    for (int i = 0; i < N; ++i) {
      if (i == j) continue;
      const ld exact = c[i] / ((static_cast<ld>(x[i]) - x[j]) * c[j]);
      const double got = A[i + static_cast<size_t>(N) * j];
      if (std::fabs(exact) > static_cast<ld>(DBL_MAX)) {
        ++infinite;
        ASSERT_TRUE(std::isinf(got)) << i << "," << j;
        ASSERT_EQ(std::signbit(got), exact < 0) << i << "," << j;
        ASSERT_TRUE(std::isinf(B[i + static_cast<size_t>(N) * j]) ||
                    std::isnan(B[i + static_cast<size_t>(N) * j]) ||
                    B[i + static_cast<size_t>(N) * j] == 0.0);
      } else if (std::fabs(exact) > static_cast<ld>(DBL_MIN)) {
        worst = std::max(worst, std::fabs((got - exact) / exact));
      }
    }
  }
  EXPECT_GT(infinite, 0);
  EXPECT_LT(worst, 1e-9L);
}

// Node sets on which some intermediate leaves the normal range, or the nodes repeat: the report
// is false and nothing traps. A valid set with exact zeros of d = x_i - x_j on the diagonal
// products is true.
TEST(ValidityReports, MatricesReportIntermediatesOutsideTheNormalRange) {
  std::vector<double> legendre_600 = nodes(598, 600, 0.0, 0.0);  // P'(x_i) near 4^-600
  std::vector<double> close_pair = {0.0, 0.5, 0.5 + 0x1p-1000, 1.0};
  std::vector<double> repeated = {0.0, 0.25, 0.25, 1.0};
  std::vector<double> far_apart = {-0x1p+390, 0.0, 0x1p+390, 0x1p+391};  // q3 near 2^1170
  std::vector<double> with_nan = {0.0, std::nan(""), 1.0};
  const std::vector<std::pair<const char*, std::vector<double>*>> cases = {
      {"600 Legendre nodes", &legendre_600},
      {"nodes 2^-1000 apart", &close_pair},
      {"repeated node", &repeated},
      {"nodes 2^390 apart", &far_apart},
      {"NaN node", &with_nan}};
  for (const auto& [name, x] : cases) {
    const int N = static_cast<int>(x->size());
    std::vector<double> A(static_cast<size_t>(N) * N), B(A.size());
    bool valid = true;
    {
      const TrapsEnabled traps;
      valid = ocfem::collocation_matrices_checked(&N, x->data(), A.data(), B.data());
    }
    EXPECT_FALSE(valid) << name;
  }
  const std::vector<double> ordinary = nodes(10, 12, 0.5, 1.5);
  const Matrices m = matrices(ordinary);
  std::vector<double> A(m.A.size()), B(m.B.size());
  const int N = 12;
  EXPECT_TRUE(ocfem::collocation_matrices_checked(&N, ordinary.data(), A.data(), B.data()));
  EXPECT_EQ(first_difference(A, m.A), -1);
  EXPECT_EQ(first_difference(B, m.B), -1);
}

// The plain order of the matrices with every value watched, as the report means it: each
// product and sum of the product recurrence, each diagonal quotient and its divisor, and each
// value of the off-diagonal entries, zero or normal (the exact zeros of a node's own factor
// included).
bool plain_matrices_stay_normal(const std::vector<double>& x) {
  const int N = static_cast<int>(x.size());
  bool normal = true;
  auto watch = [&normal](std::initializer_list<double> values) {
    for (double v : values) {
      const double a = std::fabs(v);
      normal = normal && (a == 0.0 || (a >= DBL_MIN && a <= DBL_MAX));
    }
  };
  std::vector<double> first(N), diagonal(N);
  for (int i = 0; i < N; ++i) {
    double q0 = 1.0, q1 = 0.0, q2 = 0.0, q3 = 0.0;
    for (int j = 0; j < N; ++j) {
      const double d = x[i] - x[j];
      const double d_q3 = d * q3, three_q2 = 3.0 * q2, d_q2 = d * q2, two_q1 = 2.0 * q1;
      const double d_q1 = d * q1, d_q0 = d * q0;
      q3 = d_q3 + three_q2;
      q2 = d_q2 + two_q1;
      q1 = d_q1 + q0;
      q0 = d_q0;
      watch({d, d_q3, three_q2, d_q2, two_q1, d_q1, d_q0, q3, q2, q1});
    }
    const double two_q1 = 2.0 * q1, three_q1 = 3.0 * q1;
    first[i] = q1;
    diagonal[i] = q2 / two_q1;
    watch({two_q1, three_q1, diagonal[i], q3 / three_q1});
  }
  for (int j = 0; j < N; ++j) {
    for (int i = 0; i < N; ++i) {
      if (i == j) continue;
      const double d = x[i] - x[j], denominator = d * first[j], a = first[i] / denominator;
      const double two_a = 2.0 * a, inverse_d = 1.0 / d, bracket = diagonal[i] - inverse_d;
      watch({d, denominator, a, two_a, inverse_d, bracket, two_a * bracket});
    }
  }
  return normal;
}

// The report of the matrices is exactly the watched plain order's verdict, with the plain
// order's bits where it is true, on node sets below and above the small-element size and the
// vector block: Jacobi nodes (odd sizes have the middle node 0.5, whose diagonal entry of A is
// an exact zero), and the same with one node moved next to another, 2^-60 to 2^-1000 apart, so
// that the derivatives fall past the bounds of the fast reports (2^-300) and the range itself.
TEST(ValidityReports, MatricesReportFollowsTheWatchedPlainOrder) {
  int reported_valid = 0, reported_invalid = 0;
  for (int N : {2, 3, 7, 12, 16, 17, 31, 32, 33, 60}) {
    for (double gap : {0.0, 0x1p-60, 0x1p-250, 0x1p-299, 0x1p-302, 0x1p-500, 0x1p-1000}) {
      std::vector<double> x = nodes(N - 2, N, 0.0, 0.0);
      if (gap > 0.0) x[N / 2] = x[N / 2 - 1] + gap;
      SCOPED_TRACE("N=" + std::to_string(N) + " gap=" + std::to_string(std::log2(gap)));
      std::vector<double> A(static_cast<size_t>(N) * N), B(A.size());
      bool valid = false;
      {
        const TrapsEnabled traps;
        valid = ocfem::collocation_matrices_checked(&N, x.data(), A.data(), B.data());
      }
      EXPECT_EQ(valid, plain_matrices_stay_normal(x));
      if (valid) {
        std::vector<double> A0(A.size()), B0(B.size());
        plain::matrices(N, x.data(), A0.data(), B0.data());
        EXPECT_EQ(first_difference(A, A0), -1);
        EXPECT_EQ(first_difference(B, B0), -1);
      }
      ++(valid ? reported_valid : reported_invalid);
    }
  }
  // Both verdicts occur, so that each side of the comparison was exercised.
  EXPECT_GT(reported_valid, 10);
  EXPECT_GT(reported_invalid, 10);
}

// Every small-element size, each with its own count of padding lanes and its own last column
// (the one that must not spill): both entry points write the plain order's bits into exactly
// N^2 entries, on Jacobi nodes and with one node moved to either side of the proof's bound on
// the derivatives (2^-299 and 2^-302 from its neighbour), and the report follows the watched
// plain order.
TEST(ValidityReports, SmallElementsOfEverySizeKeepTheirBitsAndBounds) {
  constexpr size_t kGuard = 8;
  const double guard = -0x1.5p+77;
  for (int N = 1; N <= 16; ++N) {
    for (double gap : {0.0, 0x1p-299, 0x1p-302}) {
      if (N == 1 && gap > 0.0) continue;
      std::vector<double> x = N == 1 ? std::vector<double>{0.3} : nodes(N - 2, N, 0.0, 0.0);
      if (gap > 0.0) x[N / 2] = x[N / 2 - 1] + gap;
      SCOPED_TRACE("N=" + std::to_string(N) + " gap=" + std::to_string(std::log2(gap)));
      const size_t size = static_cast<size_t>(N) * N;
      std::vector<double> A(size + kGuard, guard), B(A), A1(A), B1(A);
      bool valid = false;
      {
        const TrapsEnabled traps;
        valid = ocfem::collocation_matrices_checked(&N, x.data(), A.data(), B.data());
        ocfem::collocation_matrices(&N, x.data(), A1.data(), B1.data());
      }
      EXPECT_EQ(valid, plain_matrices_stay_normal(x));
      std::vector<double> A0(A), B0(A);
      plain::matrices(N, x.data(), A0.data(), B0.data());
      if (valid) {
        EXPECT_EQ(first_difference(A, A0), -1);
        EXPECT_EQ(first_difference(B, B0), -1);
        EXPECT_EQ(first_difference(A1, A0), -1);
        EXPECT_EQ(first_difference(B1, B0), -1);
      }
      for (size_t k = size; k < size + kGuard; ++k) {
        EXPECT_EQ(bits(A[k]), bits(guard)) << k;
        EXPECT_EQ(bits(B[k]), bits(guard)) << k;
        EXPECT_EQ(bits(A1[k]), bits(guard)) << k;
        EXPECT_EQ(bits(B1[k]), bits(guard)) << k;
      }
    }
  }
}

// The scratch overloads give the same bits as the ones that find their own scratch, below and
// above the stack block.
TEST(CollocationMatrices, CallerScratchGivesTheSameBits) {
  for (int N : {5, ocfem::kCollocationStackNodes + 9}) {
    const std::vector<double> x = nodes(N - 2, N, 0.0, 1.0);
    const Matrices own = matrices(x);
    std::vector<double> A(own.A.size(), kGuard), B(own.B.size(), kGuard);
    std::vector<double> scratch(2 * static_cast<size_t>(N));
    std::vector<int> exponents(static_cast<size_t>(N));
    ocfem::collocation_matrices(&N, x.data(), A.data(), B.data(), scratch.data(), exponents.data());
    EXPECT_EQ(first_difference(A, own.A), -1) << N;
    EXPECT_EQ(first_difference(B, own.B), -1) << N;
    std::fill(A.begin(), A.end(), kGuard);
    EXPECT_TRUE(ocfem::collocation_matrices_checked(&N, x.data(), A.data(), B.data(),
                                                    scratch.data(), exponents.data()));
    EXPECT_EQ(first_difference(A, own.A), -1) << N;
  }
}

// Lagrange values at a NaN point are NaN (one node: 1, as the empty product), far outside the
// nodes they are infinities of the sign (-1)^(number of nodes above x_i), and repeated nodes give
// the plain order's infinities and NaNs; none of it traps. Sizes below and above the unscaled
// small-element path.
TEST(LagrangeBasis, NaNFarPointsAndRepeatedNodesRaiseNothing) {
  for (int N : {1, 3, 12, 40}) {
    const std::vector<double> x = nodes(N - 2 > 0 ? N - 2 : 0, N, 0.0, 0.0);
    std::vector<double> at_nan, far;
    {
      const TrapsEnabled traps;
      at_nan = lagrange(x, std::nan(""));
      far = lagrange(x, 1e300);
    }
    for (int i = 0; i < N; ++i) {
      if (N == 1) {
        EXPECT_EQ(at_nan[i], 1.0);
        EXPECT_EQ(far[i], 1.0);
        continue;
      }
      EXPECT_TRUE(std::isnan(at_nan[i])) << N << " " << i;
      EXPECT_TRUE(std::isinf(far[i])) << N << " " << i;
      EXPECT_EQ(std::signbit(far[i]), (N - 1 - i) % 2 == 1) << N << " " << i;
    }
  }
  for (int N : {4, 20}) {
    std::vector<double> x = nodes(N - 2, N, 0.0, 0.0);
    x[2] = x[1];
    std::vector<double> got;
    {
      const TrapsEnabled traps;
      got = lagrange(x, 0.3);
    }
    std::vector<double> want(N);
    plain::lagrange(N, x.data(), 0.3, want.data());
    EXPECT_EQ(first_difference(got, want), -1) << N;
  }
}

// Every size of the scalar and vector small-element paths (with partial vector groups), signed
// zeros among the nodes and the points, points at every node, far points that fail the factor
// test, and a repeated node at every position: nothing traps, and wherever the plain order's
// values are all finite the bits are the same.
TEST(LagrangeBasis, SmallElementsEverySizeBitForBitWithoutTraps) {
  for (int N = 1; N <= 17; ++N) {
    const std::vector<double> base = nodes(N - 2 > 0 ? N - 2 : 0, N, 0.0, 0.0);
    std::vector<std::vector<double>> sets = {base, base};
    sets[1][0] = -0.0;
    for (int r = 1; r < N; ++r) {
      sets.push_back(base);
      sets.back()[r] = base[r - 1];
    }
    for (const std::vector<double>& x : sets) {
      std::vector<double> points = {-0.0, 0.0, 0.37, -0x1p+70, 1e300};
      points.insert(points.end(), x.begin(), x.end());
      for (double at : points) {
        std::vector<double> got;
        {
          const TrapsEnabled traps;
          got = lagrange(x, at);
        }
        std::vector<double> want(N);
        plain::lagrange(N, x.data(), at, want.data());
        bool finite = true;
        for (double v : want)
          finite = finite && std::isfinite(v);
        if (finite) {
          EXPECT_EQ(first_difference(got, want), -1) << N << " " << at;
        }
      }
    }
  }
}

// The guarded operations of scaled.hpp give the IEEE result bit for bit, NaN bits included,
// wherever the IEEE operation raises nothing, and the IEEE value (infinity, NaN) without the
// exception elsewhere: every pair of a table of edge values, with traps enabled around them.
TEST(ScaledOperations, MatchIeeeBitsAndRaiseNothing) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> values = {0.0,          -0.0,     1.0,         -3.0,         0x1p-1074,
                                      DBL_MIN,      0x1p-600, 0x1p+511,    0x1p+512,     -0x1p+1000,
                                      0x1p+1022,    DBL_MAX,  -DBL_MAX,    inf,          -inf,
                                      std::nan(""), 0.1,      0x1.8p+1023, 0x1p-1022 * 3};
  auto ieee = [](char op, double u, double v) {
    switch (op) {
      case '/':
        return u / v;
      case '*':
        return u * v;
      default:
        return u - v;
    }
  };
  // The IEEE results first, and the guarded ones into memory inside the scope: the compiler may
  // move arithmetic on local values across the calls that switch the traps.
  for (char op : {'/', '*', '-'}) {
    std::vector<double> want, got(values.size() * values.size());
    for (double u : values) {
      for (double v : values)
        want.push_back(ieee(op, u, v));
    }
    {
      const TrapsEnabled traps;
      size_t k = 0;
      for (double u : values) {
        for (double v : values) {
          got[k++] = op == '/'   ? ocfem::scaled::quotient(u, v)
                     : op == '*' ? ocfem::scaled::product(u, v)
                                 : ocfem::scaled::difference(u, v);
        }
      }
    }
    for (size_t k = 0; k < want.size(); ++k) {
      EXPECT_EQ(bits(got[k]), bits(want[k]))
          << values[k / values.size()] << " " << op << " " << values[k % values.size()];
    }
  }
  // value_of: m 2^e, an infinity of the sign of m beyond the range, without the exception.
  const TrapsEnabled traps;
  EXPECT_EQ(ocfem::scaled::value_of(1.5, 1023), -(-1.5 * 0x1p+1023));
  EXPECT_EQ(ocfem::scaled::value_of(-1.0, 1024), -inf);
  EXPECT_EQ(ocfem::scaled::value_of(0x1p-600, 1600), 0x1p+1000);
  EXPECT_EQ(ocfem::scaled::value_of(1.0, -1074), 0x1p-1074);
  EXPECT_EQ(ocfem::scaled::value_of(1.0, -1100), 0.0);
}

// Node sets on which the small-element and vector fast paths must hand over to the guarded
// ones (nodes 0 and 2^-70 or 2^-400 make factors beyond 2^60 and derivatives below 2^-300)
// while the plain order stays in range: the same bits, and a true report for the matrices.
TEST(PlainOrder, FallbacksFromTheFastPathsKeepTheBits) {
  const std::vector<double> spacings = {0x1p-70, 0x1p-400};
  for (double spacing : spacings) {
    for (int N : {4, 12, 40}) {
      std::vector<double> x = nodes(N - 2, N, 0.0, 0.0);
      x[1] = spacing;  // next to the node 0
      SCOPED_TRACE("N=" + std::to_string(N) + " spacing 2^" + std::to_string(std::ilogb(spacing)));
      std::vector<double> A(static_cast<size_t>(N) * N), B(A.size()), A0(A.size()), B0(A.size());
      bool valid = false;
      std::vector<double> got;
      {
        const TrapsEnabled traps;
        valid = ocfem::collocation_matrices_checked(&N, x.data(), A.data(), B.data());
        got = lagrange(x, 0.3);
      }
      plain::matrices(N, x.data(), A0.data(), B0.data());
      EXPECT_TRUE(valid);
      EXPECT_EQ(first_difference(A, A0), -1);
      EXPECT_EQ(first_difference(B, B0), -1);
      const Matrices m = matrices(x);
      EXPECT_EQ(first_difference(m.A, A0), -1);
      EXPECT_EQ(first_difference(m.B, B0), -1);
      std::vector<double> want(N);
      plain::lagrange(N, x.data(), 0.3, want.data());
      EXPECT_EQ(first_difference(got, want), -1);
    }
  }
}

// The Newton ratio at points far outside [0, 1], NaN, and for refused parameters: no trap; NaN
// where the parameters are refused or the point is beyond 2^400 (degree >= 3; 2^510 below);
// elsewhere the plain order's bits wherever its values stay finite.
TEST(JacobiRoots, NewtonRatioRaisesNothing) {
  const double nan = std::nan("");
  const std::vector<double> points = {0.3, -7.0, 1e100, -0x1p+450, 1e300, nan};
  const std::vector<std::pair<double, double>> weights = {{0.0, 0.0}, {1e6, 0.5}, {1e300, 0.0}};
  for (int n : {1, 2, 5, 400}) {
    for (const auto& [alfa, beta] : weights) {
      std::vector<double> got;
      {
        const TrapsEnabled traps;
        for (double x : points)
          got.push_back(ratio(n, alfa, beta, x));
      }
      for (size_t k = 0; k < points.size(); ++k) {
        const double x = points[k];
        SCOPED_TRACE("n=" + std::to_string(n) + " alfa=" + std::to_string(alfa) +
                     " x=" + std::to_string(x));
        const double far = n <= 2 ? 0x1p+510 : 0x1p+400;
        if (alfa > 0x1p+250 || std::isnan(x) || (n >= 2 && std::fabs(x) > far)) {
          EXPECT_TRUE(std::isnan(got[k]));
        } else {
          const double want = plain::newton_ratio(n, alfa, beta, x);
          if (std::isfinite(want)) {
            EXPECT_EQ(bits(got[k]), bits(want));
          }
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Range proofs: each bound at its edge, where one step further must turn "proven" into "not
// proven", and each sound against the exact test that it stands in for.

double below(double v) {
  return std::nextafter(v, 0.0);
}

std::string hexfloat(double v) {
  std::ostringstream out;
  out << std::hexfloat << v;
  return out.str();
}

struct NewtonBoundCase {
  const char* what;
  double h, state, x_minus_g;  // H, one state entered into S, one |x - g_k| entered into X
  int exponent;
  bool proven;
};

// Tracking::kBound's test at the end of the steps of one exponent. The sum term
// min(fl(X S), S) 2^-53 >= 2^(-1022 - e) stands for the smaller unit in the last place of the
// two terms: a lower bound of that unit, so that S = 2^-969 passes at e = 0 while just below
// 2^-970, where the unit is 2^-1023, it must fail (a factor 2^-52 would pass it). The products
// are bounded after rounding, which is monotone: fl(H S) = 2^-1022 passes even where H S is a
// little less. The test on S alone is implied by the sum term.
TEST(RangeProof, NewtonRatioBoundAtItsEdges) {
  const NewtonBoundCase cases[] = {
      {"nothing small", 1.0, 1.0, 1.0, 0, true},
      {"sum unit at 2^-1022", 1.0, 0x1p-969, 1.0, 0, true},
      {"sum unit below 2^-1022", 1.0, below(0x1p-970), 1.0, 0, false},
      {"x - g times S at the edge", 1.0, 0x1p-469, 0x1p-500, 0, true},
      {"x - g times S below it", 1.0, below(0x1p-470), 0x1p-500, 0, false},
      {"h times S at 2^-1022", 0x1p-600, 0x1p-422, 1.0, 0, true},
      {"h times S rounded up to it", 0x1p-600, below(0x1p-422), 1.0, 0, true},
      {"h times S below it", 0x1p-600, below(below(0x1p-422)), 1.0, 0, false},
      {"a zero state", 1.0, 0.0, 1.0, 0, false},
      {"x - g zero", 1.0, 1.0, 0.0, 0, false},
      {"shifted range at the edge", 1.0, 0x1p-469, 1.0, -500, true},
      {"shifted range below it", 1.0, below(0x1p-470), 1.0, -500, false},
      {"exponent above the reach", 1.0, 1.0, 1.0, 1, false},
      {"exponent below every mantissa", 1.0, 1.0, 1.0,
       ocfem::scaled::kMinExponent - ocfem::scaled::kMaxExponent - 1, false},
  };
  for (const NewtonBoundCase& c : cases) {
    ocfem::fixed_order::RangeBound bound{c.h};
    bound.enter_state(c.state);
    bound.enter_x_minus_g(c.x_minus_g);
    bound.close(c.exponent);
    EXPECT_EQ(bound.proven, c.proven) << c.what;
  }
  // After a rescale S restarts from the four states, up to 2^520: then only the test on X
  // itself keeps a subnormal x - g_k out.
  for (double x_minus_g : {0x1p-1022, below(0x1p-1022)}) {
    ocfem::fixed_order::RangeBound bound{1.0};
    bound.smallest_state = ocfem::fixed_order::RangeBound::magnitude_bits(0x1p+500);
    bound.enter_x_minus_g(x_minus_g);
    bound.close(0);
    EXPECT_EQ(bound.proven, x_minus_g == 0x1p-1022) << x_minus_g;
  }
}

// On evaluations that meet the bound's premises, from the middle of the parameters to 2^250,
// where h_k reaches 2^-253 and the states sink towards the bottom of the range: the bounded
// evaluation has the bits of the exact one, and it is never proven where the exact test fails;
// both verdicts of each occur. Where the exact test passes, the ratio is the plain
// transcription's.
TEST(RangeProof, NewtonRatioBoundIsSoundAgainstTheExactTest) {
  using namespace ocfem::fixed_order;
  int proven = 0, exact_only = 0, refused = 0;
  for (double alfa : {-0.75, 0.0, 2.5, 0x1p+40, 0x1p+120, 0x1p+200, 0x1p+250}) {
    for (double beta : {-0.5, 0.0, 7.0, 0x1p+100, 0x1p+250}) {
      for (int n : {2, 3, 8, 40, 200}) {
        const OnTheSpot source{alfa, beta};
        const double zero_of_p1 = first_zero(alfa, beta);
        double smallest_h = 1.0;
        bool premises = std::fabs(zero_of_p1) <= 2.0;
        for (int k = 2; k <= n; ++k) {
          Coefficients c;
          premises = premises && coefficients(k, alfa, beta, c) && std::fabs(c.g) <= 2.0 &&
                     c.h > 0.0 && c.h <= 1.0;
          if (premises) smallest_h = std::fmin(smallest_h, c.h);
        }
        if (!premises) continue;
        for (double x : {0.0, 1e-300, 0.25, 0.5, 0.999, 1.5, 0x1p+100, 0x1p+400}) {
          SCOPED_TRACE("alfa=" + std::to_string(alfa) + " beta=" + std::to_string(beta) +
                       " n=" + std::to_string(n) + " x=" + std::to_string(x));
          bool by_bound = true, by_exact = true;
          const double bounded =
              scaled_newton_ratio<Tracking::kBound>(n, zero_of_p1, x, source, by_bound, smallest_h);
          const double exact =
              scaled_newton_ratio<Tracking::kExact>(n, zero_of_p1, x, source, by_exact);
          EXPECT_EQ(bits(bounded), bits(exact));
          EXPECT_TRUE(!by_bound || by_exact);
          if (by_exact) {
            EXPECT_EQ(bits(exact), bits(plain::newton_ratio(n, alfa, beta, x)));
          }
          ++(by_bound ? proven : by_exact ? exact_only : refused);
        }
      }
    }
  }
  EXPECT_GT(proven, 50);
  EXPECT_GT(exact_only, 5);
  EXPECT_GT(refused, 5);
}

// prove_block_normal at each of its edges: |P'(x_i)| down to 2^-300, S down to 2^-721, no
// rescale, nodes in [0, 1].
TEST(RangeProof, ProductRecurrenceBoundAtItsEdges) {
  using ocfem::fixed_order::magnitude_bits_less_one;
  using ocfem::fixed_order::prove_block_normal;
  const std::uint64_t at_edge = magnitude_bits_less_one(0x1p-721);  // the derivation's edge
  const int unscaled[2] = {0, 0};
  const int rescaled[2] = {0, 1};
  const double derivatives[2] = {0.5, -0x1p-300};
  const double too_small[2] = {0.5, -below(0x1p-300)};
  const std::uint64_t sums[2] = {magnitude_bits_less_one(1.0), at_edge};
  const std::uint64_t sum_below[2] = {magnitude_bits_less_one(1.0), at_edge - 1};
  const std::uint64_t no_nonzero_sum[2] = {~std::uint64_t{0}, ~std::uint64_t{0}};
  EXPECT_TRUE(prove_block_normal(true, 2, unscaled, derivatives, sums));
  EXPECT_TRUE(prove_block_normal(true, 2, unscaled, derivatives, no_nonzero_sum));
  EXPECT_FALSE(prove_block_normal(true, 2, unscaled, too_small, sums));
  EXPECT_FALSE(prove_block_normal(true, 2, unscaled, derivatives, sum_below));
  EXPECT_FALSE(prove_block_normal(true, 2, rescaled, derivatives, sums));
  EXPECT_FALSE(prove_block_normal(false, 2, unscaled, derivatives, sums));
  EXPECT_TRUE(prove_block_normal(true, 1, unscaled, derivatives, sum_below));  // row 1 not in it
}

// Node sets whose derivatives and sums sink past the bound: wherever node_derivatives_proving
// and prove_block_normal prove a block, the tracked form finds every row valid, with the same
// bits; and the small element's proof never passes an element whose plain order leaves the
// normal range. Both verdicts occur.
TEST(RangeProof, ProductRecurrenceBoundIsSoundAgainstTheExactTest) {
  using namespace ocfem::fixed_order;
  int proven = 0, not_proven = 0;
  for (int N : {2, 5, 12, 16, 17, 32, 40}) {
    for (double gap : {0.0, 0x1p-60, 0x1p-150, 0x1p-299, 0x1p-302, 0x1p-400, 0x1p-700}) {
      std::vector<double> x = nodes(N - 2, N, 0.0, 0.0);
      if (gap > 0.0) x[N / 2] = x[N / 2 - 1] + gap;
      SCOPED_TRACE("N=" + std::to_string(N) + " gap=" + std::to_string(std::log2(gap)));
      for (int i0 = 0; i0 < N; i0 += kRowBlock) {
        const int len = N - i0 < kRowBlock ? N - i0 : kRowBlock;
        RowBlock proving, tracked;
        std::uint64_t smallest[kRowBlock];
        bool valid[kRowBlock];
        std::fill(valid, valid + kRowBlock, true);
        node_derivatives_proving(N, x.data(), i0, len, ocfem::scaled::kCheckEvery, proving,
                                 smallest);
        node_derivatives_tracked(N, x.data(), i0, len, ocfem::scaled::kCheckEvery, tracked, valid);
        const bool by_bound = prove_block_normal(true, len, proving.exponent, proving.q1, smallest);
        for (int t = 0; t < len; ++t) {
          EXPECT_EQ(bits(proving.q1[t]), bits(tracked.q1[t]));
          EXPECT_EQ(bits(proving.q3[t]), bits(tracked.q3[t]));
          if (by_bound) {
            EXPECT_TRUE(valid[t]) << t;
          }
        }
        ++(by_bound ? proven : not_proven);
      }
      if (N <= kSmallNodes) {
        std::vector<double> A(static_cast<size_t>(N) * N), B(A.size());
        for (SmallForm form : {SmallForm::kWide, SmallForm::kRows}) {
          if (small_element_proven(N, x.data(), A.data(), B.data(), form)) {
            EXPECT_TRUE(plain_matrices_stay_normal(x));
          }
        }
      }
    }
  }
  EXPECT_GT(proven, 10);
  EXPECT_GT(not_proven, 10);
}

struct PlainEntriesCase {
  const char* what;
  int N;
  double min_distance, c_min, c_max;
  bool normal;
};

// plain_entries_are_normal at the edge of each of its tests: |d c_j| >= 2^-1000, the spread of
// the derivatives at most 2^900, and |B_ij| below 2^1000 with N + 1 rounded up to a power of two
// (N = 3 fits in 2^2, N = 4 needs 2^3). The test on |A_ij| alone is implied by the one on
// |B_ij|.
TEST(RangeProof, PlainEntriesBoundAtItsEdges) {
  const PlainEntriesCase cases[] = {
      {"distance times derivative at 2^-1000", 2, 0x1p-400, 0x1p-600, 0x1p-600, true},
      {"... below it", 2, 0x1p-400, below(0x1p-600), 0x1p-600, false},
      {"spread at 2^900", 2, 1.0, 0x1p-450, 0x1p+449, true},
      {"... above it", 2, 1.0, 0x1p-450, 0x1p+450, false},
      {"B at 2^1000, N = 3", 3, 0x1p-100, 0x1p-100, 0x1p+696, true},
      {"... above it", 3, 0x1p-100, 0x1p-100, 0x1p+697, false},
      {"... one node more", 4, 0x1p-100, 0x1p-100, 0x1p+696, false},
      {"no distance", 2, 0.0, 1.0, 1.0, false},
      {"a zero derivative", 2, 0.5, 0.0, 1.0, false},
      {"NaN distance", 2, std::numeric_limits<double>::quiet_NaN(), 1.0, 1.0, false},
  };
  for (const PlainEntriesCase& c : cases) {
    EXPECT_EQ(ocfem::fixed_order::plain_entries_are_normal(c.N, c.min_distance, c.c_min, c.c_max),
              c.normal)
        << c.what;
  }
}

// ---------------------------------------------------------------------------------------------
// Paths: every special path against the general one on the same inputs, bit for bit, with the
// same report.

std::vector<std::vector<double>> path_node_sets() {
  std::vector<std::vector<double>> sets;
  for (int N = 1; N <= 40; ++N) {
    sets.push_back(N == 1 ? std::vector<double>{0.3} : nodes(N - 2, N, 0.0, 0.0));
    if (N >= 2) {
      sets.push_back(nodes(N - 2, N, 2.5, -0.25));
      std::vector<double> x = sets.back();
      x[N / 2] = x[N / 2 - 1] + 0x1p-302;  // past the small proof's bound
      sets.push_back(x);
      x[N / 2] = x[N / 2 - 1];  // two nodes equal
      sets.push_back(x);
      x = nodes(N - 2, N, 0.0, 0.0);
      for (double& v : x)
        v = 3.0 * v - 1.0;  // beyond [0, 1]
      sets.push_back(x);
      x.back() = std::numeric_limits<double>::quiet_NaN();
      sets.push_back(x);
    }
  }
  return sets;
}

TEST(Paths, EveryMatrixPathGivesTheGeneralPathsBits) {
  using ocfem::fixed_order::MatrixPath;
  using ocfem::fixed_order::ProofPath;
  for (const std::vector<double>& x : path_node_sets()) {
    const int N = static_cast<int>(x.size());
    SCOPED_TRACE("N=" + std::to_string(N) + " x[N/2]=" + hexfloat(x[static_cast<size_t>(N / 2)]));
    for (bool checked : {false, true}) {
      std::vector<double> A0(x.size() * x.size()), B0(A0.size());
      const bool report0 = ocfem::fixed_order::collocation_matrices_on(
          MatrixPath::kGeneral, checked, N, x.data(), A0.data(), B0.data());
      for (MatrixPath path : {MatrixPath::kAutomatic, MatrixPath::kSmallWide,
                              MatrixPath::kSmallRows, MatrixPath::kGeneralGuarded}) {
        for (ProofPath proof : {ProofPath::kAutomatic, ProofPath::kExactOnly}) {
          std::vector<double> A(A0.size()), B(A0.size());
          const bool report = ocfem::fixed_order::collocation_matrices_on(
              path, checked, N, x.data(), A.data(), B.data(), proof);
          SCOPED_TRACE("path " + std::to_string(static_cast<int>(path)) + " proof " +
                       std::to_string(static_cast<int>(proof)) + " checked " +
                       std::to_string(checked));
          EXPECT_EQ(first_difference(A, A0), -1);
          EXPECT_EQ(first_difference(B, B0), -1);
          if (checked) {
            EXPECT_EQ(report, report0);
          }
        }
      }
    }
  }
}

// The checked zeros with the bound of range_proof.hpp and with the exact tests alone: the same
// nodes and the same report, from ordinary parameters to the largest and those next to -1.
TEST(Paths, RootsProofPathsAgree) {
  using ocfem::fixed_order::ProofPath;
  int valid = 0, invalid = 0;
  for (double alfa : {-0.999, -0.5, 0.0, 2.5, 1e3, 0x1p+100, 0x1p+250}) {
    for (double beta : {-0.75, 0.0, -0.25, 40.0, 0x1p+200}) {
      for (int N : {3, 6, 12, 40, 130}) {
        for (int n : {N - 2, N}) {
          SCOPED_TRACE("alfa=" + hexfloat(alfa) + " beta=" + hexfloat(beta) +
                       " n=" + std::to_string(n) + " N=" + std::to_string(N));
          std::vector<double> x0(static_cast<size_t>(N)), x1(x0.size());
          const bool report0 = ocfem::fixed_order::jacobi_roots_checked_on(
              ProofPath::kExactOnly, n, N, alfa, beta, x0.data());
          const bool report1 = ocfem::fixed_order::jacobi_roots_checked_on(
              ProofPath::kAutomatic, n, N, alfa, beta, x1.data());
          EXPECT_EQ(report1, report0);
          EXPECT_EQ(first_difference(x1, x0), -1);
          ++(report0 ? valid : invalid);
        }
      }
    }
  }
  EXPECT_GT(valid, 20);
  EXPECT_GT(invalid, 20);
}

TEST(Paths, EveryBasisPathGivesTheGuardedBits) {
  using ocfem::fixed_order::BasisPath;
  std::vector<std::vector<double>> sets = path_node_sets();
  for (int N : {48, 64, 100}) {
    sets.push_back(nodes(N - 2, N, 0.0, 0.0));
    sets.push_back(nodes(N - 2, N, 2.5, -0.25));
  }
  // Points where the fixed order stays normal, and beyond the fast paths' reach (2^950) or NaN,
  // which every path hands to the guarded one. (Where the unscaled order goes subnormal, the
  // paths that run it unscaled and the guarded one may round differently, as the fixed order
  // allows.)
  const double points[] = {
      0.37, 0.0, 1.0, -0.5, 0x1p+60, 0x1p+950, std::numeric_limits<double>::quiet_NaN()};
  for (const std::vector<double>& x : sets) {
    const int N = static_cast<int>(x.size());
    for (double at : points) {
      SCOPED_TRACE("N=" + std::to_string(N) + " x=" + hexfloat(at));
      std::vector<double> v0(x.size());
      ocfem::fixed_order::lagrange_basis_on(BasisPath::kGuarded, N, x.data(), at, v0.data());
      for (BasisPath path :
           {BasisPath::kAutomatic, BasisPath::kTiny, BasisPath::kSmallLanes, BasisPath::kBlocks}) {
        std::vector<double> v(x.size());
        ocfem::fixed_order::lagrange_basis_on(path, N, x.data(), at, v.data());
        EXPECT_EQ(first_difference(v, v0), -1) << static_cast<int>(path);
      }
    }
  }
}

}  // namespace
