// Node sets as a host meets them: every set handed out with success is the right one, judged
// independently (tests/sturm_judge.hpp), whatever path computed it; work that cannot succeed
// ends in a refusal; "FULL" zeros of small degree within four units in their last place of
// high-precision values (tests/data/small_zeros.txt, make_small_zeros.py).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "host.hpp"
#include "sturm_judge.hpp"

namespace {

using host::Element;
using host::plugin;

struct Case {
  const char* accuracy;
  const char* boundary;
  int n;
  double alfa, beta;
};

// The zeros an element hands out (the interior of the node array), or nothing on a refusal.
struct Zeros {
  bool ok = false;
  std::string message;
  std::vector<double> z;
};

Zeros zeros_of(const Case& c) {
  Element e(plugin());
  e.set_text("Accuracy", c.accuracy);
  e.element(c.n, c.boundary, c.alfa, c.beta);
  const Element::Result r = e.calc(host::kRoots);
  Zeros out;
  out.ok = r.answer.untouched();
  out.message = r.answer.message;
  if (!out.ok) return out;
  const int lead = std::string(c.boundary) == "NONE" ? 0 : 1;
  out.z.assign(r.out.begin() + lead, r.out.begin() + lead + c.n);
  return out;
}

std::string name(const Case& c) {
  std::ostringstream s;
  s.precision(17);
  s << c.accuracy << " " << c.boundary << " n = " << c.n << " alfa = " << c.alfa
    << " beta = " << c.beta;
  return s.str();
}

// "FULL" is held to 2^-20 of each zero's spacing (ends counting), the fixed order to its own
// contract, a hundredth.
double reach(const Case& c) {
  return std::string(c.accuracy) == "FULL" ? 0x1p-20 : 0.0102;
}

// Sets the node-set proof once let through with a zero twice and its neighbour missing (the
// counts below the first zero and above the last were not made, and a pair one unit apart
// passed the midpoint between them), or with the largest zero half its distance from 1 off.
// Each must now be the right set.
TEST(NodeSets, ZeroFoundTwiceIsNeverHandedOut) {
  const Case cases[] = {
      {"FULL", "BOTH", 3, 22.5, 0},
      {"FULL", "BOTH", 2, 37.42651150087886, 0.20998191965232094},
      {"FULL", "BOTH", 2, 50, 27.5},
      {"FULL", "BOTH", 6, 19.75, 1},
      {"STANDARD", "NONE", 5, 17.25, -0.99999},
      {"FULL", "NONE", 6, 152.67408932761816, 147.38005342837252},
      {"FULL", "NONE", 5, 52.597288931975605, 63.101011624104629},
      {"FULL", "NONE", 30, -0.99999994863557129, 22.64251887534089},
      {"FULL", "NONE", 10, 63.884733404192758, 76.953502446613157},
      {"STANDARD", "NONE", 17, -0.99999999998750766, -0.48054032539326541},
      {"STANDARD", "NONE", 40, -0.99999999991224198, -0.99999271690450753},
      {"FULL", "NONE", 4, -0.99999999999695843, -0.99999999998679179},
      {"FULL", "NONE", 2, -0.99999999999998912, -0.99999999999993017},
  };
  for (const Case& c : cases) {
    const Zeros r = zeros_of(c);
    ASSERT_TRUE(r.ok) << name(c) << ": " << r.message;
    EXPECT_TRUE(judge::node_set_right(c.n, c.alfa, c.beta, r.z.data(), reach(c))) << name(c);
  }
  // The zero that went missing in the first case.
  const Zeros first = zeros_of(cases[0]);
  ASSERT_EQ(first.z.size(), 3u);
  EXPECT_NEAR(first.z[2], 0.21538804031890719, 4e-17);
}

// The fixed order's zeros next to an end are judged relative to their distance from it: the
// first zero here came out at 2.2868e-10 against the true 1.0101e-10 and passed a check by
// the distance to the neighbour alone. The accurate set serves instead.
TEST(NodeSets, FixedOrderZerosNextToAnEndAreJudgedByTheirOwnDistance) {
  const Case standard{"STANDARD", "NONE", 100, -1 + 1e-13, -1 + 1e-6};
  const Case full{"FULL", "NONE", 100, -1 + 1e-13, -1 + 1e-6};
  const Zeros s = zeros_of(standard), f = zeros_of(full);
  ASSERT_TRUE(s.ok) << s.message;
  ASSERT_TRUE(f.ok) << f.message;
  EXPECT_NEAR(s.z[0], 1.0101e-10, 1e-14);
  EXPECT_TRUE(judge::node_set_right(100, standard.alfa, standard.beta, s.z.data(), 0.0102));
  EXPECT_EQ(s.z, f.z);
}

// Elements whose node set cannot be had took from 3 to 89 s before their refusal (every zero
// bisected, up to the step bound, and again on each attempt). They end at the first zero that
// no bracket isolates: the answer is a refusal, and it comes promptly (the test's time bound
// in CTest guards that; speed itself is measured in bench/).
TEST(NodeSets, WorkThatCannotSucceedEndsInARefusal) {
  const Case cases[] = {
      {"FULL", "LOWER", 2980, 1e75, 2.9e7},
      {"FULL", "NONE", 1000, 1e67, 0},
      {"FULL", "NONE", 2000, 1e67, 0},
      {"STANDARD", "NONE", 2379, 0, 6.6e44},
      {"FULL", "NONE", 12, 1.7976931348623157e308, 5.00404026971475e297},
      {"STANDARD", "UPPER", 12, 1.7976931348623157e308, 5.00404026971475e297},
      {"STANDARD", "LOWER", 8580, 7.0818013563186066e+74, 256074409473.93649},
      {"FULL", "LOWER", 8580, 7.0818013563186066e+74, 256074409473.93649},
  };
  for (const Case& c : cases) {
    const Zeros r = zeros_of(c);
    EXPECT_FALSE(r.ok) << name(c);
    EXPECT_EQ(r.message.rfind("no valid results for method 'roots': ", 0), 0u)
        << name(c) << ": " << r.message;
  }
}

// Weights beyond the asymptotic start values at degrees in the thousands took from 1 to 9 s
// (every zero bisected from [0, 1]); each zero now has a bracket of its own from a tree of
// counts first. They answer, with the node set proven, promptly (the test's time bound in CTest
// guards that; speed itself is measured in bench/), and the zeros of a cluster are where they
// belong: alfa = beta = 1e10 put the smallest zero 6.5e-8 off before.
TEST(NodeSets, LargeWeightsAtLargeDegreesAnswer) {
  const Case cases[] = {
      {"FULL", "BOTH", 9809, 2.1500000000000001e54, 3.06e11},
      {"FULL", "NONE", 10000, 1e10, 0},
      {"FULL", "NONE", 10000, 0, 1e10},
      {"FULL", "UPPER", 3000, 1e30, 0},
      {"FULL", "NONE", 10000, 300, 0},
      {"FULL", "NONE", 9712, 1.059254582981073e-14, 1242818061.5254641},
      {"FULL", "NONE", 10000, 1e10, 1e10},
  };
  for (const Case& c : cases) {
    const Zeros r = zeros_of(c);
    ASSERT_TRUE(r.ok) << name(c) << ": " << r.message;
    for (int i = 1; i < c.n; ++i)
      ASSERT_LT(r.z[i - 1], r.z[i]) << name(c) << ", i = " << i;
  }
  // The 50-digit value of the smallest zero of the cluster.
  const Zeros cluster = zeros_of({"FULL", "NONE", 10000, 1e10, 1e10});
  ASSERT_TRUE(cluster.ok);
  EXPECT_NEAR(cluster.z[0], 0.49929465745701575558503, 2e-16);
}

// The smallest zero of this set was 113 units in its last place off (0.015263586614922746);
// the 70-digit value is 0.015263586614922549217740700647.
TEST(NodeSets, SmallestZeroOfASmallDegreeWithinFourUnits) {
  const Case c{"FULL", "NONE", 31, 6.4808201745587031, 5.3930327815970234};
  const Zeros r = zeros_of(c);
  ASSERT_TRUE(r.ok) << r.message;
  const long double truth = 0.015263586614922549217740700647L;
  const double ulp = std::nextafter(0.015263586614922549, 1.0) - 0.015263586614922549;
  EXPECT_LE(std::fabs(static_cast<long double>(r.z[0]) - truth), 4.0L * ulp) << r.z[0];
}

// "FULL" zeros of small degree (n <= 32, alfa, beta in (-1, 11)), the smallest and the largest
// included, within four units in their last place of 70-digit values.
TEST(NodeSets, SmallDegreeZerosWithinFourUnitsInTheLastPlace) {
  std::ifstream in(OCFEM_DATA_DIR "/small_zeros.txt");
  ASSERT_TRUE(in) << "missing small_zeros.txt";
  std::map<std::tuple<double, double, int>, std::vector<long double>> truth;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    double alfa, beta;
    int n, i;
    std::string zero;
    s >> alfa >> beta >> n >> i >> zero;
    auto& z = truth[{alfa, beta, n}];
    z.resize(static_cast<size_t>(n));
    z[static_cast<size_t>(i - 1)] = std::strtold(zero.c_str(), nullptr);
  }
  ASSERT_GE(truth.size(), 250u);
  double worst = 0.0;
  std::string where;
  for (const auto& [key, reference] : truth) {
    const auto [alfa, beta, n] = key;
    const Case c{"FULL", "NONE", n, alfa, beta};
    const Zeros r = zeros_of(c);
    ASSERT_TRUE(r.ok) << name(c) << ": " << r.message;
    for (int i = 0; i < n; ++i) {
      // The reference in long double (64 bits, far below a unit of the double's 53), the
      // error in units of the last place of the true zero.
      const long double t = reference[static_cast<size_t>(i)];
      const double rounded = static_cast<double>(t);
      const double ulp = std::nextafter(rounded, 2.0) - rounded;
      const double ulps = static_cast<double>(
          std::fabs(static_cast<long double>(r.z[static_cast<size_t>(i)]) - t) / ulp);
      if (ulps > worst) {
        worst = ulps;
        where = name(c) + " zero " + std::to_string(i);
      }
    }
  }
  EXPECT_LE(worst, 4.0) << where;
  std::cout << "worst " << worst << " units in the last place: " << where << "\n";
}

}  // namespace
