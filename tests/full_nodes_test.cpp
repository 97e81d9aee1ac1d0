// The accurate zeros and the Gauss-Legendre rule against high-precision references
// (tests/data/make_jacobi_zeros.py), on extreme weights with floating-point traps armed, and
// with the coefficient tables refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#if defined(__GLIBC__)
#include <fenv.h>
#endif

#include "accurate/gauss_jacobi.hpp"
#include "accurate/legendre_rule.hpp"
#include "accurate/node_set_proof.hpp"
#include "accurate/small_degree.hpp"
#include "accurate/zero_paths.hpp"
#include "core/sturm.hpp"
#include "hex.hpp"

// Every nothrow array allocation of this program fails while this is set, so that the routines
// take their path without tables. All array forms are replaced together, on malloc and free, so
// that a sanitizer sees matching pairs.
static bool g_refuse_nothrow_arrays = false;

void* operator new[](std::size_t size) {
  if (void* p = std::malloc(size > 0 ? size : 1)) return p;
  throw std::bad_alloc();
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (g_refuse_nothrow_arrays) return nullptr;
  return std::malloc(size > 0 ? size : 1);
}

void operator delete[](void* p) noexcept {
  std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace {

constexpr double kEps = DBL_EPSILON;

const ZeroTable& full_table() {
  static const ZeroTable table = zero_table("jacobi_zeros_full.txt");
  return table;
}

struct Result {
  bool ok = false;
  std::vector<double> x;
};

// Calls with a guard entry on either side of every array, which must survive.
Result zeros(int n, double alfa, double beta) {
  constexpr double kGuard = -12345.678;
  const std::size_t size = n > 0 ? static_cast<std::size_t>(n) : 0;
  std::vector<double> x(size + 2, kGuard);
  Result r;
  r.ok = ocfem::gauss_jacobi_zeros(n, alfa, beta, x.data() + 1);
  EXPECT_EQ(x.front(), kGuard);
  EXPECT_EQ(x.back(), kGuard);
  r.x.assign(x.begin() + 1, x.end() - 1);
  return r;
}

// n finite zeros, strictly ascending, inside (0, 1).
::testing::AssertionResult valid_node_set(const std::vector<double>& x) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!(x[i] > 0.0 && x[i] < 1.0))
      return ::testing::AssertionFailure() << "x[" << i << "] = " << x[i] << " outside (0, 1)";
    if (i > 0 && !(x[i - 1] < x[i]))
      return ::testing::AssertionFailure()
             << "x[" << i << "] = " << x[i] << " not above " << x[i - 1];
  }
  return ::testing::AssertionSuccess();
}

struct Worst {
  double value = 0.0;
  std::string where;
  void update(double v, const ZeroKey& key, int i) {
    if (v > value) {
      value = v;
      where = "alfa=" + std::get<0>(key) + " beta=" + std::get<1>(key) +
              " n=" + std::to_string(std::get<2>(key)) + " i=" + std::to_string(i);
    }
  }
};

// Absolute and relative errors in machine epsilons against every reference of the table whose
// weight is in `weights`; checks the set itself on the way.
struct Errors {
  Worst absolute, smallest_small_n, smallest_large_n;
  int sets = 0;
};

Errors compare(const std::vector<std::pair<std::string, std::string>>& weights) {
  Errors out;
  for (const auto& [key, refs] : full_table()) {
    const auto& [a, b, n] = key;
    bool wanted = false;
    for (const auto& w : weights)
      wanted = wanted || (w.first == a && w.second == b);
    if (!wanted) continue;
    const Result r = zeros(n, std::stod(a), std::stod(b));
    EXPECT_TRUE(r.ok) << "alfa=" << a << " beta=" << b << " n=" << n;
    if (!r.ok) continue;
    EXPECT_TRUE(valid_node_set(r.x)) << "alfa=" << a << " beta=" << b << " n=" << n;
    ++out.sets;
    for (const TableZero& z : refs) {
      const long double got = r.x[z.i - 1];
      out.absolute.update(static_cast<double>(std::fabs(got - z.value)) / kEps, key, z.i);
      if (z.i == 1) {
        const double rel = static_cast<double>(std::fabs(got - z.value) / z.value) / kEps;
        (n <= 100 ? out.smallest_small_n : out.smallest_large_n).update(rel, key, z.i);
      }
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Accuracy

TEST(FullZeros, EightWeightsWithinOneEpsilonOfTheReferences) {
  const Errors e = compare({{"0", "0"},
                            {"1", "0"},
                            {"0", "1"},
                            {"1", "1"},
                            {"-0.5", "-0.5"},
                            {"2.5", "-0.25"},
                            {"-0.9", "7"},
                            {"10", "10"}});
  // n = 1 .. 100 and 200, 400, 1000, 2000, 5000 for each of the eight weights.
  ASSERT_EQ(e.sets, 8 * 105);
  EXPECT_LE(e.absolute.value, 1.0) << e.absolute.where;
  EXPECT_LE(e.smallest_small_n.value, 16.0) << e.smallest_small_n.where;
  EXPECT_LE(e.smallest_large_n.value, 16.0) << e.smallest_large_n.where;
  std::cout << "largest absolute error: " << e.absolute.value << " eps (" << e.absolute.where
            << ")\nsmallest zero, n <= 100: " << e.smallest_small_n.value << " eps relative ("
            << e.smallest_small_n.where
            << ")\nsmallest zero, n >= 200: " << e.smallest_large_n.value << " eps relative ("
            << e.smallest_large_n.where << ")\n";
  RecordProperty("largest_absolute_error_eps", std::to_string(e.absolute.value));
  RecordProperty("smallest_zero_relative_error_eps", std::to_string(e.smallest_large_n.value));
}

TEST(FullZeros, ThirtyWeightsFromJustAboveMinusOneToAThousand) {
  const Errors e =
      compare({{"-0.999", "-0.999"}, {"-0.999", "0"},  {"0", "-0.999"},  {"-0.999", "1000"},
               {"1000", "-0.999"},   {"-0.99", "0.5"}, {"0.5", "-0.99"}, {"-0.75", "-0.25"},
               {"-0.25", "3"},       {"3", "-0.25"},   {"0.5", "0.5"},   {"1.5", "1.5"},
               {"2", "5"},           {"5", "2"},       {"4.5", "4.5"},   {"7", "-0.9"},
               {"12", "12"},         {"20", "0"},      {"0", "20"},      {"30", "50"},
               {"50", "30"},         {"100", "100"},   {"100", "0"},     {"0", "100"},
               {"250", "3"},         {"3", "250"},     {"500", "500"},   {"1000", "1000"},
               {"1000", "0"},        {"0", "1000"}});
  ASSERT_EQ(e.sets, 30 * 6);
  EXPECT_LE(e.absolute.value, 4.0) << e.absolute.where;
  std::cout << "largest absolute error: " << e.absolute.value << " eps (" << e.absolute.where
            << ")\n";
}

// ---------------------------------------------------------------------------------------------
// Structure

TEST(FullZeros, EqualExponentsGiveMirrorImagesAndAnExactMiddle) {
  for (const double w : {-0.999, -0.5, 0.0, 3.0, 40.0, 2000.0}) {
    for (const int n : {2, 3, 8, 51, 400}) {
      const Result r = zeros(n, w, w);
      ASSERT_TRUE(r.ok) << "w=" << w << " n=" << n;
      EXPECT_TRUE(valid_node_set(r.x));
      for (int i = 0; i < n / 2; ++i) {
        EXPECT_EQ(r.x[n - 1 - i], 1.0 - r.x[i]) << "w=" << w << " n=" << n << " i=" << i;
      }
      if (n % 2 == 1) {
        EXPECT_EQ(r.x[n / 2], 0.5);
      }
    }
  }
}

TEST(FullZeros, DegreeOneIsTheMeanOfTheWeight) {
  for (const auto& [alfa, beta] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {0.0, 3.0}, {-0.5, 2.5}}) {
    const Result r = zeros(1, alfa, beta);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.x[0], (beta + 1.0) / (alfa + beta + 2.0));
  }
}

TEST(FullZeros, RefusesWhatHasNoNodeSet) {
  const double nan = std::nan("");
  const double inf = HUGE_VAL;
  struct Case {
    int n;
    double alfa, beta;
  };
  for (const Case& c : {Case{0, 0.0, 0.0}, Case{-3, 0.0, 0.0}, Case{5, -1.0, 0.0},
                        Case{5, 0.0, -1.0}, Case{5, -2.0, 0.5}, Case{5, nan, 0.0},
                        Case{5, 0.0, nan}, Case{5, inf, 0.0}, Case{5, 0.0, -inf}}) {
    EXPECT_FALSE(zeros(c.n, c.alfa, c.beta).ok)
        << "n=" << c.n << " alfa=" << c.alfa << " beta=" << c.beta;
  }
  double x[3];
  EXPECT_FALSE(ocfem::gauss_jacobi_zeros(3, 0.0, 0.0, nullptr));
  EXPECT_TRUE(ocfem::gauss_jacobi_zeros(3, 0.0, 0.0, x));
}

// The largest zero lies about (alfa + 1) / n^2 below 1: for alfa within 1e-16 of -1 it rounds
// to 1 and there is no node set; the smallest zero near 0 stays representable relative to
// itself for beta just as close to -1.
TEST(FullZeros, ExponentsNextToMinusOne) {
  const double tiny = -1.0 + 1e-16;
  EXPECT_FALSE(zeros(5, tiny, 0.0).ok);
  const Result r = zeros(5, 0.0, tiny);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(valid_node_set(r.x));
  EXPECT_LT(r.x[0], 1e-16);
}

// ---------------------------------------------------------------------------------------------
// Extreme weights: correct nodes or false, never a trap.

TEST(FullZeros, ExtremeWeightsRaiseNoFloatingPointTrap) {
  const double values[] = {-1.0 + 1e-16, -1.0 + 1e-13, -1.0 + 1e-10, -0.5,  0.0,
                           1e3,          1e6,          1e78,         1e153, 1e300};
  int refused = 0, total = 0;
#if defined(__GLIBC__)
  feclearexcept(FE_ALL_EXCEPT);
  feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
#endif
  for (const double alfa : values) {
    for (const double beta : values) {
      for (const int n : {1, 2, 5, 100, 400}) {
        const Result r = zeros(n, alfa, beta);
        ++total;
        if (!r.ok) {
          ++refused;
          continue;
        }
        EXPECT_TRUE(valid_node_set(r.x)) << "alfa=" << alfa << " beta=" << beta << " n=" << n;
        if (alfa == beta) {
          for (int i = 0; i < n / 2; ++i)
            EXPECT_EQ(r.x[n - 1 - i], 1.0 - r.x[i]);
        }
      }
    }
  }
#if defined(__GLIBC__)
  fedisableexcept(FE_ALL_EXCEPT);
#endif
  // Moderate weights always have their node set.
  for (const double alfa : {-0.5, 0.0, 1e3}) {
    for (const double beta : {-1.0 + 1e-10, -0.5, 0.0, 1e3, 1e6}) {
      for (const int n : {1, 2, 5, 100, 400})
        EXPECT_TRUE(zeros(n, alfa, beta).ok) << "alfa=" << alfa << " beta=" << beta << " n=" << n;
    }
  }
  std::cout << refused << " of " << total << " extreme calls refused\n";
}

// The small degrees' path (n <= 32, alfa, beta < 11) and its edges: every set proven by the
// independent confirmation, mirror images for equal exponents, on both sides of the path's
// limits of degree and weight.
TEST(FullZeros, SmallDegreesAcrossTheirWeights) {
  const double weights[] = {-1.0 + 1e-9, -0.999, -0.5, 0.0, 0.75, 3.0, 7.5, 10.999, 11.0, 12.0};
  for (const double alfa : weights) {
    for (const double beta : weights) {
      for (int n = 2; n <= 34; ++n) {
        SCOPED_TRACE("alfa=" + std::to_string(alfa) + " beta=" + std::to_string(beta) +
                     " n=" + std::to_string(n));
        const Result r = zeros(n, alfa, beta);
        ASSERT_TRUE(r.ok);
        ASSERT_TRUE(valid_node_set(r.x));
        if (alfa > -0.9 && beta > -0.9) {
          EXPECT_TRUE(ocfem::jacobi_zeros_confirmed(n, alfa, beta, r.x.data()));
        }
        if (alfa == beta) {
          for (int i = 0; i < n / 2; ++i)
            EXPECT_EQ(r.x[n - 1 - i], 1.0 - r.x[i]) << "i=" << i;
          if (n % 2 == 1) {
            EXPECT_EQ(r.x[n / 2], 0.5);
          }
        }
      }
    }
  }
}

// The small path's steps are of fifth order from close starts, so it settles in few passes; a
// wrong coefficient in the step's series leaves the zeros right (the step is repeated until it
// settles) and shows only in the passes. The cases where the count is known, and the whole
// grid's sum with a little room for roundings that move one lane across the settling bound.
// From such starts the proof never refuses, so a count it skipped would show in no zero: every
// midpoint's count is asserted to have been made.
TEST(FullZeros, SmallPathSettlesInItsNumberOfPassesAndMakesEveryCount) {
  struct Case {
    int n;
    double alfa;
    double beta;
    int passes;
  };
  const Case cases[] = {{3, 0.0, 0.0, 1},      {12, 0.0, 0.0, 1},    {32, 0.0, 0.0, 1},
                        {5, 2.5, -0.25, 2},    {20, 2.5, -0.25, 2},  {32, 2.5, -0.25, 2},
                        {8, -0.5, 0.5, 1},     {3, 7.5, 1.0, 3},     {5, 7.5, 1.0, 2},
                        {20, 10.9, -0.999, 2}, {32, 10.9, -0.999, 2}};
  for (const Case& c : cases) {
    std::vector<double> x(static_cast<std::size_t>(c.n));
    ocfem::ZeroSearch search;
    ASSERT_TRUE(ocfem::jacobi_zeros_by(ocfem::ZeroPath::automatic, c.n, c.alfa, c.beta, x.data(),
                                       false, &search));
    EXPECT_EQ(search.small_passes, c.passes)
        << "n=" << c.n << " alfa=" << c.alfa << " beta=" << c.beta;
    EXPECT_EQ(search.small_counts, c.alfa == c.beta ? c.n / 2 : c.n - 1)
        << "n=" << c.n << " alfa=" << c.alfa << " beta=" << c.beta;
  }
  const double weights[] = {-0.999, -0.5, -0.25, 0.0, 0.5, 1.0, 2.5, 3.0, 7.5, 10.9};
  int total = 0;
  int most = 0;
  for (const double alfa : weights) {
    for (const double beta : weights) {
      for (int n = 2; n <= 32; ++n) {
        std::vector<double> x(static_cast<std::size_t>(n));
        ocfem::ZeroSearch search;
        ASSERT_TRUE(ocfem::jacobi_zeros_by(ocfem::ZeroPath::automatic, n, alfa, beta, x.data(),
                                           false, &search));
        ASSERT_GT(search.small_passes, 0) << "n=" << n << " alfa=" << alfa << " beta=" << beta;
        EXPECT_EQ(search.small_counts, alfa == beta ? n / 2 : n - 1)
            << "n=" << n << " alfa=" << alfa << " beta=" << beta;
        total += search.small_passes;
        most = std::max(most, search.small_passes);
      }
    }
  }
  // 5334 passes for the 3100 sets, none more than 7.
  EXPECT_LE(total, 5400);
  EXPECT_LE(most, 7);
  // Off the path (degree 33, a weight of 11): no small passes.
  std::vector<double> x(33);
  ocfem::ZeroSearch search;
  ASSERT_TRUE(
      ocfem::jacobi_zeros_by(ocfem::ZeroPath::automatic, 33, 0.0, 0.0, x.data(), false, &search));
  EXPECT_EQ(search.small_passes, 0);
  EXPECT_EQ(search.small_counts, 0);
  ASSERT_TRUE(
      ocfem::jacobi_zeros_by(ocfem::ZeroPath::automatic, 5, 11.0, 0.0, x.data(), false, &search));
  EXPECT_EQ(search.small_passes, 0);
}

// The small path against the general one on the same inputs: both prove their sets, and the
// zeros agree to a few units in their last place (each is within about one of the truth, the
// smallest ones relative to themselves), on a table of edge cases and a grid over the small
// path's reach. The small path alone refuses what it does not serve.
TEST(ZeroPaths, SmallPathAgreesWithTheGeneralPath) {
  struct Case {
    int n;
    double alfa, beta;
  };
  std::vector<Case> cases = {{2, 0.0, 0.0},          {3, -0.999, 10.99},
                             {5, 10.99, -0.999},     {32, 0.0, 0.0},
                             {32, 10.99, 10.99},     {31, -0.999, -0.999},
                             {17, 2.5, -0.25},       {2, 1e-300, 5.0},
                             {24, -1.0 + 1e-9, 0.5}, {31, 6.4808201745587031, 5.3930327815970234}};
  const double weights[] = {-0.999, -0.5, 0.0, 0.5, 1.0, 2.5, 5.0, 7.5, 10.9};
  for (const double alfa : weights) {
    for (const double beta : weights) {
      for (int n = 2; n <= 32; n += 3)
        cases.push_back({n, alfa, beta});
    }
  }
  double worst = 0.0;
  std::string where;
  for (const Case& c : cases) {
    SCOPED_TRACE("n=" + std::to_string(c.n) + " alfa=" + std::to_string(c.alfa) +
                 " beta=" + std::to_string(c.beta));
    std::vector<double> small(static_cast<std::size_t>(c.n)), general(small);
    ocfem::ZeroSearch search;
    ASSERT_TRUE(ocfem::jacobi_zeros_by(ocfem::ZeroPath::small, c.n, c.alfa, c.beta, small.data(),
                                       false, &search));
    EXPECT_GT(search.small_passes, 0);
    ASSERT_TRUE(ocfem::jacobi_zeros_by(ocfem::ZeroPath::general, c.n, c.alfa, c.beta,
                                       general.data(), false, &search));
    EXPECT_EQ(search.small_passes, 0);
    for (int i = 0; i < c.n; ++i) {
      const double g = general[static_cast<std::size_t>(i)];
      const double ulp = std::nextafter(g, 2.0) - g;
      const double ulps = std::fabs(small[static_cast<std::size_t>(i)] - g) / ulp;
      if (ulps > worst) {
        worst = ulps;
        where = "n=" + std::to_string(c.n) + " alfa=" + std::to_string(c.alfa) +
                " beta=" + std::to_string(c.beta) + " i=" + std::to_string(i);
      }
      EXPECT_LE(ulps, 4.0) << "i=" << i;
    }
  }
  std::cout << "small against general: " << worst << " units in the last place (" << where << ")\n";
  std::vector<double> x(40);
  EXPECT_FALSE(ocfem::jacobi_zeros_by(ocfem::ZeroPath::small, 33, 0.0, 0.0, x.data()));
  EXPECT_FALSE(ocfem::jacobi_zeros_by(ocfem::ZeroPath::small, 5, 11.0, 0.0, x.data()));
  EXPECT_FALSE(ocfem::jacobi_zeros_by(ocfem::ZeroPath::small, 5, 0.0, 12.0, x.data()));
  EXPECT_TRUE(ocfem::jacobi_zeros_by(ocfem::ZeroPath::general, 33, 0.0, 0.0, x.data()));
}

// The small path's step is the reversion of the local series to fifth order: on a quintic
// A_0 + eta + A2 eta^2 + ... + A5 eta^5 with tau = -A_0 what the step leaves is of order
// tau^6, so that halving tau divides it by about 64 (by 32 for a step of fourth order). A
// wrong coefficient in the step only costs passes where starts are close (the step is repeated
// until it settles), and for some coefficients not even that: this catches every one.
TEST(ZeroPaths, SmallStepIsTheReversionToFifthOrder) {
  const double sets[][4] = {{0.3, -0.2, 0.5, 0.1},
                            {-1.2, 0.8, -0.4, 1.5},
                            {2.0, 3.0, -1.0, 0.7},
                            {-0.45, -1.3, 2.2, -0.9}};
  for (const auto& a : sets) {
    double b3, b4, b5;
    ocfem::jacobi::series_reversion(a[0], a[1], a[2], a[3], b3, b4, b5);
    const auto left = [&](long double tau) {
      const long double eta =
          tau + tau * tau * (-a[0] + tau * (b3 + tau * (b4 + tau * static_cast<long double>(b5))));
      const long double quintic =
          -tau + eta * (1 + eta * (a[0] + eta * (a[1] + eta * (a[2] + eta * a[3]))));
      return std::fabs(quintic);
    };
    for (const long double tau : {0x1p-6L, -0x1p-6L, 0x1p-7L, -0x1p-7L}) {
      const long double ratio = left(tau / 2) / left(tau);
      EXPECT_LT(ratio, 1.0L / 45) << "A2=" << a[0] << " tau=" << static_cast<double>(tau);
      EXPECT_GT(ratio, 1.0L / 90) << "A2=" << a[0] << " tau=" << static_cast<double>(tau);
    }
  }
}

// The local expansion the step reverts, A_m = Y_m / Y_1 with Y_m = P^(m)(u) u^m / m!, from the
// differential equation (local_series), against the derivatives of the monic recurrence
// itself, differentiated m times, P_k^(m) = (u - g_k) P_{k-1}^(m) + m P_{k-1}^(m-1) -
// h_k P_{k-2}^(m), in long double.
TEST(ZeroPaths, SmallStepSeriesIsTheTaylorExpansion) {
  struct Case {
    int n;
    double a, b, u;
  };
  for (const Case& c :
       {Case{7, 2.5, -0.25, 0.1}, Case{20, 0.0, 0.0, 0.03}, Case{32, 10.9, 3.0, 0.4},
        Case{5, -0.5, 7.5, 0.7}, Case{12, -0.999, 0.5, 0.2}}) {
    using T = long double;
    const T a = c.a, b = c.b, u = c.u;
    T P0[7] = {1}, P1[7] = {u - (b + 1) / (a + b + 2), 1};
    for (int k = 2; k <= c.n; ++k) {
      const T kd = k, s = 2 * kd + a + b;
      const T g = (2 * kd * (kd - 1) + (a + b) * (2 * kd - 1 + b)) / ((s - 2) * s);
      const T h = k == 2 ? (1 + a) * (1 + b) / ((a + b + 2) * (a + b + 2) * (a + b + 3))
                         : (kd - 1) * (kd - 1 + a) * (kd - 1 + b) * (kd - 1 + a + b) /
                               ((s - 3) * (s - 2) * (s - 2) * (s - 1));
      T next[7];
      for (int m = 0; m < 7; ++m)
        next[m] = (u - g) * P1[m] + (m > 0 ? m * P1[m - 1] : 0) - h * P0[m];
      for (int m = 0; m < 7; ++m) {
        P0[m] = P1[m];
        P1[m] = next[m];
      }
    }
    T Y[7];
    T power = 1, factorial = 1;
    for (int m = 0; m < 7; ++m) {
      Y[m] = P1[m] * power / factorial;
      power *= u;
      factorial *= m + 1;
    }
    double al[5], be[5];
    ocfem::jacobi::local_series(c.b + 1.0, c.a + c.b + 2.0, c.n * (c.n + c.a + c.b + 1.0), c.u,
                                1.0 / (1.0 - c.u), al, be);
    const T a0 = Y[0] / Y[1];
    for (int m = 2; m <= 6; ++m) {
      const T want = Y[m] / Y[1];
      const T got = al[m - 2] + be[m - 2] * a0;
      EXPECT_LE(std::fabs(got - want), 1e-9L * (std::fabs(want) + 1))
          << "n=" << c.n << " a=" << c.a << " b=" << c.b << " u=" << c.u << " A" << m;
    }
  }
}

// The sets the small path settles in 1, 2, ... passes over its grid, exactly: a change in the
// step's order or in its settling rule moves them.
TEST(ZeroPaths, SmallPathPassesOverTheGrid) {
  const double weights[] = {-0.999, -0.5, -0.25, 0.0, 0.5, 1.0, 2.5, 3.0, 7.5, 10.9};
  std::vector<int> sets(9, 0);
  for (const double alfa : weights) {
    for (const double beta : weights) {
      for (int n = 2; n <= 32; ++n) {
        std::vector<double> x(static_cast<std::size_t>(n));
        ocfem::ZeroSearch search;
        ASSERT_TRUE(ocfem::jacobi_zeros_by(ocfem::ZeroPath::small, n, alfa, beta, x.data(), false,
                                           &search));
        ASSERT_LT(search.small_passes, 9);
        ++sets[static_cast<std::size_t>(search.small_passes)];
      }
    }
  }
  EXPECT_EQ(sets, (std::vector<int>{0, 1188, 1712, 144, 16, 18, 18, 4, 0}));
}

// The node-set proof on sets made to need each of its counts: the true zeros with one value
// moved so that every other check holds and that count alone is wrong. The smallest moved up
// past its own zero, which then lies between it and 0 (the end count of the lower frame); the
// largest moved down (the end count of the upper frame); and, for each midpoint between
// neighbours, a value moved across a zero into the next bracket, where the spacing grows
// (x_{k+1} to the middle of (2 x_{k+1} - x_k, x_{k+2})), or the mirror of that where it
// shrinks (where the spacing is largest, x_k moved up as well), so that the bracket below that
// midpoint holds two zeros and the next none.
TEST(NodeSetProof, EveryCountIsDecisiveOnASetMadeToNeedIt) {
  struct Case {
    int n;
    double alfa, beta;
  };
  for (const Case& c : {Case{12, 2.5, -0.25}, Case{9, -0.5, 3.0}, Case{40, 0.0, 1.0},
                        Case{64, 7.5, 0.5}, Case{301, 2.5, -0.25}, Case{20, 1.5, 1.5}}) {
    SCOPED_TRACE("n=" + std::to_string(c.n) + " alfa=" + std::to_string(c.alfa) +
                 " beta=" + std::to_string(c.beta));
    const int n = c.n;
    std::vector<double> z(static_cast<std::size_t>(n));
    ASSERT_TRUE(ocfem::jacobi_zeros_by(ocfem::ZeroPath::general, n, c.alfa, c.beta, z.data()));
    EXPECT_TRUE(ocfem::jacobi_node_set_proven(n, c.alfa, c.beta, z.data()));
    const auto refused = [&](int i, double value, int j = -1, double other = 0.0) {
      std::vector<double> moved = z;
      moved[static_cast<std::size_t>(i)] = value;
      if (j >= 0) moved[static_cast<std::size_t>(j)] = other;
      return !ocfem::jacobi_node_set_proven(n, c.alfa, c.beta, moved.data());
    };
    EXPECT_TRUE(refused(0, z[0] + 0.3 * (z[1] - z[0]))) << "lower end";
    const bool symmetric = c.alfa == c.beta;
    if (!symmetric) {
      EXPECT_TRUE(refused(n - 1, z[n - 1] - 0.3 * (z[n - 1] - z[n - 2]))) << "upper end";
    }
    // The midpoints the proof counts: n - 1, or those of the lower half when symmetric.
    const int midpoints = symmetric ? n / 2 - 1 : n - 1;
    int covered = 0;
    for (int k = 0; k < midpoints; ++k) {
      const double below = k > 0 ? z[k - 1] : 0.0;
      const double above = k + 2 < n ? z[k + 2] : 1.0;
      const double up = 2.0 * z[k + 1] - z[k], down = 2.0 * z[k] - z[k + 1];
      // Where the spacing has its largest value at k, x_k moves up by delta too (below the
      // midpoint's reach of x_{k-1}), so that x_{k+1} need move less far.
      const double spacing = z[k + 1] - z[k];
      const double least = std::max(0.0, spacing - (above - z[k + 1]));
      const double delta = 0.5 * (least + (z[k] - below));
      if (up < above && k + 2 < n) {
        EXPECT_TRUE(refused(k + 1, 0.5 * (up + above))) << "midpoint " << k;
        ++covered;
      } else if (down > below && k > 0) {
        EXPECT_TRUE(refused(k, 0.5 * (down + below))) << "midpoint " << k;
        ++covered;
      } else if (k > 0 && !symmetric && least < z[k] - below) {
        const double lifted = z[k] + delta;
        EXPECT_TRUE(refused(k, lifted, k + 1, 0.5 * ((2.0 * z[k + 1] - lifted) + above)))
            << "midpoint " << k;
        ++covered;
      }
    }
    if (!symmetric) {
      EXPECT_EQ(covered, midpoints);
    }
    std::cout << "n=" << n << ": " << covered << " of " << midpoints << " midpoints\n";
  }
}

// Interchanging alfa and beta reflects the node set: x_i(beta, alfa) = 1 - x_{n+1-i}(alfa, beta),
// to the rounding of 1 - x.
TEST(FullZeros, InterchangedExponentsReflectTheNodes) {
  for (const auto& [alfa, beta] :
       {std::pair{2.5, -0.25}, {-0.9, 7.0}, {1e3, 0.0}, {3e4, 20.0}, {-0.999, 1e5}}) {
    for (const int n : {3, 64, 301}) {
      const Result r = zeros(n, alfa, beta);
      const Result s = zeros(n, beta, alfa);
      ASSERT_TRUE(r.ok && s.ok) << "alfa=" << alfa << " beta=" << beta << " n=" << n;
      for (int i = 0; i < n; ++i)
        EXPECT_LE(std::fabs(s.x[i] - (1.0 - r.x[n - 1 - i])), 4.0 * kEps)
            << "alfa=" << alfa << " beta=" << beta << " n=" << n << " i=" << i;
    }
  }
}

// Without coefficient tables the coefficients are made block by block on the spot: same bits.
TEST(FullZeros, WithoutMemoryTheSameBits) {
  for (const auto& [alfa, beta] : {std::pair{0.0, 0.0}, {2.5, -0.25}, {5e3, 1.0}}) {
    for (const int n : {7, 600}) {
      const Result with = zeros(n, alfa, beta);
      g_refuse_nothrow_arrays = true;
      const Result without = zeros(n, alfa, beta);
      g_refuse_nothrow_arrays = false;
      ASSERT_TRUE(with.ok && without.ok);
      for (int i = 0; i < n; ++i) {
        EXPECT_EQ(with.x[i], without.x[i]) << "alfa=" << alfa << " n=" << n << " i=" << i;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Confirmation of given zeros by Sturm counts

// The accurate zeros are confirmed, and so are zeros moved by 2^-32; a zero moved by 2^-28 or
// by two percent of its spacing, a zero found twice in place of a neighbour, a missing zero
// (the others shifted down) or a set that leaves (0, 1) is not.
TEST(ConfirmedZeros, AcceptsCloseSetsAndRefusesWrongOnes) {
  const std::vector<std::pair<double, double>> weights = {
      {0.0, 0.0}, {1.0, 0.0}, {-0.5, -0.5}, {2.5, -0.25}, {-0.9, 7.0}, {10.0, 10.0}, {1e3, 2.0}};
  for (const auto& weight : weights) {
    // Plain names, not a structured binding: the lambda below captures them (C++17).
    const double alfa = weight.first;
    const double beta = weight.second;
    for (const int n : {1, 2, 5, 12, 64, 300}) {
      SCOPED_TRACE("alfa=" + std::to_string(alfa) + " beta=" + std::to_string(beta) +
                   " n=" + std::to_string(n));
      const Result r = zeros(n, alfa, beta);
      ASSERT_TRUE(r.ok);
      EXPECT_TRUE(ocfem::jacobi_zeros_confirmed(n, alfa, beta, r.x.data()));
      const int k = n / 2;
      const double below = k > 0 ? r.x[k] - r.x[k - 1] : r.x[k];
      const double above = k + 1 < n ? r.x[k + 1] - r.x[k] : 1.0 - r.x[k];
      const double spacing = std::min(below, above);
      const auto moved = [&](double by) {
        std::vector<double> x = r.x;
        x[k] += by;
        return ocfem::jacobi_zeros_confirmed(n, alfa, beta, x.data());
      };
      EXPECT_TRUE(moved(0x1p-32));
      EXPECT_TRUE(moved(-0x1p-32));
      EXPECT_FALSE(moved(0x1p-28));
      EXPECT_FALSE(moved(-0x1p-28));
      EXPECT_FALSE(moved(0.02 * spacing));
      EXPECT_FALSE(moved(-0.02 * spacing));
      if (n >= 2) {
        std::vector<double> twice = r.x;  // x[k] found again in place of x[k + 1]
        const int j = k + 1 < n ? k + 1 : k - 1;
        twice[j] = twice[k] + (j > k ? 1.0 : -1.0) * 0.001 * spacing;
        EXPECT_FALSE(ocfem::jacobi_zeros_confirmed(n, alfa, beta, twice.data()));
        std::vector<double> missing(r.x.begin() + 1, r.x.end());  // zero 0 missing
        missing.push_back(0.5 * (missing.back() + 1.0));
        EXPECT_FALSE(ocfem::jacobi_zeros_confirmed(n, alfa, beta, missing.data()));
      }
      std::vector<double> outside = r.x;
      outside[0] = -outside[0];
      EXPECT_FALSE(ocfem::jacobi_zeros_confirmed(n, alfa, beta, outside.data()));
    }
  }
  const double x[1] = {0.5};
  EXPECT_FALSE(ocfem::jacobi_zeros_confirmed(0, 0.0, 0.0, x));
  EXPECT_FALSE(ocfem::jacobi_zeros_confirmed(1, -1.0, 0.0, x));
  EXPECT_FALSE(ocfem::jacobi_zeros_confirmed(1, 0.0, std::nan(""), x));
  EXPECT_FALSE(ocfem::jacobi_zeros_confirmed(1, 0.0, 0.0, nullptr));
  // Zeros packed more closely than the plain recurrence can place them are left undecided.
  for (const auto& [alfa, beta] :
       {std::pair{0.0, -1.0 + 1e-15}, {-1.0 + 1e-12, 0.0}, {-0.9995, 0.0}}) {
    const Result r = zeros(10, alfa, beta);
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(ocfem::jacobi_zeros_confirmed(10, alfa, beta, r.x.data()));
  }
  // Without coefficient tables the same answers.
  const Result r = zeros(600, 2.5, -0.25);
  ASSERT_TRUE(r.ok);
  g_refuse_nothrow_arrays = true;
  const bool confirmed = ocfem::jacobi_zeros_confirmed(600, 2.5, -0.25, r.x.data());
  g_refuse_nothrow_arrays = false;
  EXPECT_TRUE(confirmed);
}

// ---------------------------------------------------------------------------------------------
// Gauss-Legendre rule

TEST(GaussLegendreRule, NodesAndWeightsAgainstTheReferences) {
  std::ifstream in(OCFEM_DATA_DIR "/legendre_rule.txt");
  ASSERT_TRUE(in);
  std::map<int, std::vector<std::pair<long double, long double>>> rules;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int m = 0, i = 0;
    std::string x, w;
    fields >> m >> i >> x >> w;
    rules[m].push_back({std::stold(x), std::stold(w)});
  }
  ASSERT_GE(rules.size(), 10u);
  // The nodes' high parts correctly rounded (half an ulp, and a little for the reference's own
  // 64 bits), the pairs as close as the long double references can tell, the weights within an
  // eps relative (rounded once from double-double).
  double worst_node = 0.0, worst_pair = 0.0, worst_weight = 0.0;
  for (const auto& [m, ref] : rules) {
    ASSERT_EQ(ref.size(), static_cast<std::size_t>(m));
    std::vector<double> x(m), low(m), w(m);
    ASSERT_TRUE(ocfem::gauss_legendre_rule(m, x.data(), low.data(), w.data()));
    long double sum = 0.0L;
    for (int i = 0; i < m; ++i) {
      const long double truth = ref[i].first;
      const double ulp = std::nextafter(x[i], 2.0) - x[i];
      const double node = static_cast<double>(std::fabs(x[i] - truth)) / ulp;
      const double pair = static_cast<double>(
          std::fabs((static_cast<long double>(x[i]) + low[i] - truth) / truth) / 0x1p-64L);
      const double weight =
          static_cast<double>(std::fabs(w[i] - ref[i].second) / ref[i].second) / kEps;
      EXPECT_LE(node, 0.51) << "m=" << m << " i=" << i;
      if (std::numeric_limits<long double>::digits >= 64) {  // else the sum is rounded to double
        EXPECT_LE(pair, 4.0) << "m=" << m << " i=" << i;
      }
      EXPECT_LE(std::fabs(low[i]), 0.5 * ulp) << "m=" << m << " i=" << i;
      EXPECT_LE(weight, 1.0) << "m=" << m << " i=" << i;
      worst_node = std::fmax(worst_node, node);
      worst_pair = std::fmax(worst_pair, pair);
      worst_weight = std::fmax(worst_weight, weight);
      sum += w[i];
    }
    EXPECT_LE(std::fabs(static_cast<double>(sum - 1.0L)), 2.0 * kEps) << "m=" << m;
    // Without the low parts, the same high parts and weights.
    std::vector<double> x2(m), w2(m);
    ASSERT_TRUE(ocfem::gauss_legendre_rule(m, x2.data(), w2.data()));
    EXPECT_TRUE(x2 == x && w2 == w) << "m=" << m;
  }
  std::cout << "rule: nodes within " << worst_node << " ulp, pairs within " << worst_pair
            << " units of 2^-64 relative, weights within " << worst_weight << " eps relative\n";
}

TEST(GaussLegendreRule, IntegratesPolynomialsUpToDegreeTwoMMinusOne) {
  for (const int m : {1, 2, 3, 6, 17, 80}) {
    std::vector<double> x(m), w(m);
    ASSERT_TRUE(ocfem::gauss_legendre_rule(m, x.data(), w.data()));
    for (int k = 0; k <= 2 * m - 1; ++k) {
      long double sum = 0.0L;
      for (int i = 0; i < m; ++i)
        sum += static_cast<long double>(w[i]) * std::pow(static_cast<long double>(x[i]), k);
      const long double exact = 1.0L / (k + 1);
      // A node error of delta near 1 moves x^k by k delta.
      EXPECT_LE(std::fabs(static_cast<double>((sum - exact) / exact)), (8.0 + 2.0 * k) * kEps)
          << "m=" << m << " k=" << k;
    }
  }
  double x[1], w[1];
  EXPECT_FALSE(ocfem::gauss_legendre_rule(0, x, w));
  EXPECT_FALSE(ocfem::gauss_legendre_rule(1, nullptr, w));
}

}  // namespace
