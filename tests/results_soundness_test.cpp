// The results the plug-in hands out as success, judged as a host meets them: "FULL" matrices
// entry by entry against 50-digit values of the same double nodes (tests/data/full_matrices.txt,
// make_full_matrices.py), the quadrature weights against their exact integrals, the point
// methods at the edges of the doubles, signalling NaNs, node sets too close to compute, and
// matrices larger than the memory the system has.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif
#if defined(__GLIBC__) && !defined(_WIN32)
#define OCFEM_TRAPS 1
#include <csignal>
#endif

#include "bits.hpp"
#include "hex.hpp"
#include "host.hpp"
#include "memory.hpp"

namespace {

using host::Element;
using host::kLagrange;
using host::kLagrangeDerivative;
using host::kLagrangeSecondDerivative;
using host::kMatrixA;
using host::kMatrixB;
using host::kRoots;
using host::kWeights;
using host::plugin;

constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------------------------
// The references.

struct Row {
  int i = 0;
  double truthA = 0, truthA_low = 0, truthB = 0, truthB_low = 0;
  double errA = 0, errB = 0;  // what the exact matrices rounded make of A v and B v
  std::vector<double> a, a_ulps, b, b_ulps;
};

struct MatrixSet {
  std::string name, boundary, accuracy;
  int n = 0, N = 0;
  double alfa = 0, beta = 0;
  std::vector<double> x;
  std::vector<Row> rows;
  std::string label() const { return accuracy + " " + name + " N = " + std::to_string(N); }
};

struct WeightSet {
  std::string name, boundary, accuracy;
  int n = 0, N = 0;
  double alfa = 0, beta = 0;
  std::vector<double> x, q, q_low;
};

struct PointSet {
  std::string boundary, accuracy;
  int n = 0, N = 0;
  double alfa = 0, beta = 0, at = 0;
  std::vector<double> x;
  std::vector<double> l, d1, d2;  // rounded, infinities beyond the range
  std::string label() const {
    char text[160];
    std::snprintf(text, sizeof text, "%s n = %d %s alfa = %g beta = %g at x = %a", accuracy.c_str(),
                  n, boundary.c_str(), alfa, beta, at);
    return text;
  }
};

struct References {
  std::vector<MatrixSet> matrices;
  std::vector<WeightSet> weights;
  std::vector<PointSet> points;
};

const References& references() {
  static const References refs = [] {
    References r;
    const std::vector<std::string> lines = data_lines("full_matrices.txt");
    size_t k = 0;
    while (k < lines.size()) {
      std::istringstream head(lines[k++]);
      std::string kind, alfa, beta;
      head >> kind;
      if (kind == "set") {
        MatrixSet s;
        int rows = 0;
        head >> s.name >> s.n >> s.boundary >> alfa >> beta >> s.accuracy >> s.N >> rows;
        s.alfa = parse_hex(alfa);
        s.beta = parse_hex(beta);
        for (int i = 0; i < s.N; ++i)
          s.x.push_back(parse_hex(lines[k++]));
        for (int t = 0; t < rows; ++t) {
          std::istringstream rh(lines[k++]);
          Row row;
          std::string word, f[6];
          rh >> word >> row.i >> f[0] >> f[1] >> f[2] >> f[3] >> f[4] >> f[5];
          row.truthA = parse_hex(f[0]);
          row.truthA_low = parse_hex(f[1]);
          row.truthB = parse_hex(f[2]);
          row.truthB_low = parse_hex(f[3]);
          row.errA = parse_hex(f[4]);
          row.errB = parse_hex(f[5]);
          for (int j = 0; j < s.N; ++j) {
            std::istringstream e(lines[k++]);
            std::string a, b;
            double au = 0, bu = 0;
            e >> a >> au >> b >> bu;
            row.a.push_back(parse_hex(a));
            row.a_ulps.push_back(au);
            row.b.push_back(parse_hex(b));
            row.b_ulps.push_back(bu);
          }
          s.rows.push_back(row);
        }
        r.matrices.push_back(s);
      } else if (kind == "weights") {
        WeightSet s;
        head >> s.name >> s.n >> s.boundary >> alfa >> beta >> s.accuracy >> s.N;
        s.alfa = parse_hex(alfa);
        s.beta = parse_hex(beta);
        for (int j = 0; j < s.N; ++j) {
          std::istringstream e(lines[k++]);
          std::string x, q, ql;
          e >> x >> q >> ql;
          s.x.push_back(parse_hex(x));
          s.q.push_back(parse_hex(q));
          s.q_low.push_back(parse_hex(ql));
        }
        r.weights.push_back(s);
      } else if (kind == "point") {
        PointSet s;
        std::string at;
        head >> s.n >> s.boundary >> alfa >> beta >> s.accuracy >> s.N >> at;
        s.alfa = parse_hex(alfa);
        s.beta = parse_hex(beta);
        s.at = parse_hex(at);
        std::istringstream nodes(lines[k++]);
        std::string v;
        while (nodes >> v)
          s.x.push_back(parse_hex(v));
        for (int j = 0; j < s.N; ++j) {
          std::istringstream e(lines[k++]);
          std::string l, d1, d2;
          e >> l >> d1 >> d2;
          s.l.push_back(parse_hex(l));
          s.d1.push_back(parse_hex(d1));
          s.d2.push_back(parse_hex(d2));
        }
        r.points.push_back(s);
      } else {
        ADD_FAILURE() << "unknown line in full_matrices.txt: " << lines[k - 1];
        break;
      }
    }
    return r;
  }();
  return refs;
}

double ulp_of(double v) {
  v = std::fabs(v);
  if (v < std::numeric_limits<double>::min()) return std::numeric_limits<double>::denorm_min();
  return std::ldexp(1.0, std::ilogb(v) - 52);
}

// |got - exact| in units in the last place of the exact value's double, the exact value given
// as its double and the remainder in those units.
double ulps_off(double got, double rounded, double remainder) {
  if (!std::isfinite(got)) return kInf;
  const double u = ulp_of(rounded);
  return std::fabs((got - rounded) / u - remainder);
}

// An element set as a host does, "FULL" unless told.
void set_full(Element& e, int n, const std::string& boundary, double alfa, double beta,
              const std::string& accuracy = "FULL") {
  e.set_text("Accuracy", accuracy.c_str());
  e.element(n, boundary.c_str(), alfa, beta);
}

constexpr char kCoincide[] = "': two nodes coincide in double precision";

// Whether the element hands out the data's nodes, so that its results can be judged by the
// data: a failure where it hands out others (the references then need make_full_matrices.py
// again). A "STANDARD" set of nodes a few ulps apart may instead be refused as coinciding nodes
// (where the fixed order's zero next to an end is judged too far from the true one, whose
// rounding is the end point itself): a sound answer too, noted and not judged further.
bool nodes_as_in_data(Element& e, const std::string& accuracy, const std::vector<double>& x) {
  const host::Element::Result roots = e.calc(kRoots);
  if (accuracy == "STANDARD" &&
      roots.answer.failed(std::string("no valid results for method 'roots") + kCoincide)) {
    std::printf("STANDARD set of %zu nodes refused: two nodes coincide\n", x.size());
    return false;
  }
  EXPECT_TRUE(roots.answer.untouched()) << roots.answer.message;
  EXPECT_TRUE(same_bits(roots.out, x)) << "the library's nodes are not those of the data";
  return roots.answer.untouched() && same_bits(roots.out, x);
}

// ---------------------------------------------------------------------------------------------
// "FULL" matrices, entry by entry.

TEST(FullMatrices, EveryEntryWithinTwoUlpsOfTheExactMatricesOfTheSameNodes) {
  for (const MatrixSet& s : references().matrices) {
    SCOPED_TRACE(s.label());
    Element e(plugin());
    set_full(e, s.n, s.boundary, s.alfa, s.beta, s.accuracy);
    if (!nodes_as_in_data(e, s.accuracy, s.x)) continue;
    const std::vector<double> A = e.result(kMatrixA);
    const std::vector<double> B = e.result(kMatrixB);
    const size_t N = static_cast<size_t>(s.N);
    double worstA = 0, worstB = 0, worstDiagA = 0, worstDiagB = 0;
    for (const Row& row : s.rows) {
      for (size_t j = 0; j < N; ++j) {
        const size_t at = static_cast<size_t>(row.i) + j * N;
        const double ea = ulps_off(A[at], row.a[j], row.a_ulps[j]);
        const double eb = ulps_off(B[at], row.b[j], row.b_ulps[j]);
        worstA = std::max(worstA, ea);
        worstB = std::max(worstB, eb);
        if (j == static_cast<size_t>(row.i)) {
          worstDiagA = std::max(worstDiagA, ea);
          worstDiagB = std::max(worstDiagB, eb);
        }
      }
    }
    std::printf(
        "%-8s %-18s N = %4d: worst A %.3f ulps (diagonal %.3f), B %.3f ulps (diagonal %.3f)\n",
        s.accuracy.c_str(), s.name.c_str(), s.N, worstA, worstDiagA, worstB, worstDiagB);
    EXPECT_LE(worstA, 2.0);
    EXPECT_LE(worstB, 2.0);
  }
}

// sum_j M_ij v_j in ascending j, in double, the order the references applied the exact
// matrices rounded in.
double applied(const std::vector<double>& M, size_t N, size_t i, const std::vector<double>& v) {
  double s = 0.0;
  for (size_t j = 0; j < N; ++j)
    s += M[i + j * N] * v[j];
  return s;
}

TEST(FullMatrices, AppliedToThePowerAsAccurateAsTheExactMatricesRounded) {
  for (const MatrixSet& s : references().matrices) {
    SCOPED_TRACE(s.label());
    Element e(plugin());
    set_full(e, s.n, s.boundary, s.alfa, s.beta, s.accuracy);
    if (!nodes_as_in_data(e, s.accuracy, s.x)) continue;
    const std::vector<double> A = e.result(kMatrixA);
    const std::vector<double> B = e.result(kMatrixB);
    const size_t N = static_cast<size_t>(s.N);
    std::vector<double> v(N);
    for (size_t j = 0; j < N; ++j) {
      double p = 1.0;
      for (size_t k = 0; k + 1 < N; ++k)
        p *= s.x[j];
      v[j] = p;
    }
    double gotA = 0, gotB = 0, roundedA = 0, roundedB = 0;
    for (const Row& row : s.rows) {
      const size_t i = static_cast<size_t>(row.i);
      gotA = std::max(gotA, std::fabs((applied(A, N, i, v) - row.truthA) - row.truthA_low));
      gotB = std::max(gotB, std::fabs((applied(B, N, i, v) - row.truthB) - row.truthB_low));
      roundedA = std::max(roundedA, row.errA);
      roundedB = std::max(roundedB, row.errB);
    }
    std::printf(
        "%-8s %-18s N = %4d: A x^(N-1) off by %.6g times what the exact matrices rounded "
        "make, B by %.6g\n",
        s.accuracy.c_str(), s.name.c_str(), s.N, gotA / roundedA, gotB / roundedB);
    EXPECT_LE(gotA, 2.0 * roundedA);
    EXPECT_LE(gotB, 2.0 * roundedB);
  }
}

// The diagonals the clamped rows used to give, one per case, against their exact values (what
// the data's 50-digit values round to; the tables above check them to 2 ulps).
TEST(FullMatrices, DiagonalsOfRowsWhoseEntriesCancel) {
  struct Case {
    int n;
    const char* boundary;
    double alfa, beta;
    int i;
    double A_ii, B_ii;  // to the digits shown
  };
  const Case cases[] = {
      {40, "BOTH", 0.0, 100.0, 0, -56.841584158415841, 3143.5527082119975},
      {40, "LOWER", 0.0, 100.0, 0, -55.841584158415841, 3031.8695398951660},
      {10, "BOTH", 1e4, 0.0, 11, 11.009999000099990, std::nan("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.boundary) + " n = " + std::to_string(c.n));
    Element e(plugin());
    set_full(e, c.n, c.boundary, c.alfa, c.beta);
    const std::vector<double> A = e.result(kMatrixA);
    const std::vector<double> B = e.result(kMatrixB);
    const size_t N = static_cast<size_t>(c.n + (std::string(c.boundary) == "BOTH" ? 2 : 1));
    const size_t ii = static_cast<size_t>(c.i) * (N + 1);
    EXPECT_NEAR(A[ii], c.A_ii, 1e-12 * std::fabs(c.A_ii));
    if (!std::isnan(c.B_ii)) {
      EXPECT_NEAR(B[ii], c.B_ii, 1e-12 * std::fabs(c.B_ii));
    }
  }
}

// A zero one ulp below the end point 1 (alfa = -1 + 7e-16; the true zero is 1 - 9.3e-18): the
// accurate zeros round it to 1, where it coincides with the end point, and "FULL" says so for
// every result. "STANDARD" either refuses alike, or hands out its fixed order's zero one ulp
// below 1 with that node set's results computed accurately (the references above judge its
// matrices and weights; here the weights integrate 1).
TEST(CloseNodes, RefusedWithTheReasonOrAnsweredAccurately) {
  const double alfa = -0x1.ffffffffffffap-1;
  for (const char* accuracy : {"FULL", "STANDARD"}) {
    SCOPED_TRACE(accuracy);
    Element e(plugin());
    set_full(e, 8, "BOTH", alfa, 1.0, accuracy);
    const host::Element::Result roots = e.calc(kRoots);
    if (std::string(accuracy) == "STANDARD" && roots.answer.untouched()) {
      ASSERT_EQ(roots.out.size(), 10u);
      EXPECT_EQ(roots.out[8], std::nextafter(1.0, 0.0));
      double sum = 0;
      for (double v : e.result(kWeights))
        sum += v;
      EXPECT_NEAR(sum, 1.0, 4 * kEps);
      continue;
    }
    for (int method : {host::kRoots, kMatrixA, kMatrixB, kWeights}) {
      EXPECT_TRUE(e.calc(method).answer.failed(std::string("no valid results for method '") +
                                               host::method_name(method) + kCoincide));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Quadrature weights.

// The README states the weights' accuracy as measured here: within 2 eps of the largest weight,
// also where nodes crowd an end (alfa, beta near -1) or lie a few ulps apart, whose basis
// polynomials cancel in their integrals.
constexpr double kWeightsEps = 2.0;

TEST(FullWeights, WithinTheStatedEpsOfTheLargestExactIntegral) {
  for (const WeightSet& s : references().weights) {
    SCOPED_TRACE(s.name + " N = " + std::to_string(s.N));
    Element e(plugin());
    set_full(e, s.n, s.boundary, s.alfa, s.beta, s.accuracy);
    if (!nodes_as_in_data(e, s.accuracy, s.x)) continue;
    const host::Element::Result q = e.calc(kWeights);
    ASSERT_TRUE(q.answer.untouched()) << q.answer.message;
    double largest = 0, worst = 0;
    for (size_t j = 0; j < s.q.size(); ++j) {
      largest = std::max(largest, std::fabs(s.q[j]));
      worst = std::max(worst, std::fabs((q.out[j] - s.q[j]) - s.q_low[j]));
    }
    std::printf("%-8s %-18s N = %4d: weights off by %.3f eps of the largest, %.3f eps absolute\n",
                s.accuracy.c_str(), s.name.c_str(), s.N, worst / largest / kEps, worst / kEps);
    EXPECT_LE(worst, kWeightsEps * kEps * largest);
  }
}

// ---------------------------------------------------------------------------------------------
// The point methods at the edges of the doubles.

std::string exceeds(int method) {
  return std::string("no valid results for method '") + host::method_name(method) +
         "': results exceed the range of doubles";
}

// Every value within a few eps of the largest of the method's values at that point, or, where
// one of them lies beyond the range of doubles, the refusal and nothing written; the element's
// other results stand either way.
TEST(PointMethods, EveryFiniteValueWithinAFewEpsOrTheRangeRefusal) {
  for (const PointSet& s : references().points) {
    SCOPED_TRACE(s.label());
    Element e(plugin());
    e.set_text("Accuracy", s.accuracy.c_str());
    e.element(s.n, s.boundary.c_str(), s.alfa, s.beta);
    if (!nodes_as_in_data(e, s.accuracy, s.x)) continue;
    const int methods[] = {kLagrange, kLagrangeDerivative, kLagrangeSecondDerivative};
    const std::vector<double>* exact[] = {&s.l, &s.d1, &s.d2};
    // "STANDARD" keeps its fixed order's product of N - 1 rounded factors where that gives
    // normal doubles: its roundings add up with N (21 eps at N = 200, x = -3).
    const double tolerance = s.accuracy == "FULL" ? 8.0 : std::max(8.0, 0.25 * s.N);
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(host::method_name(methods[k]));
      const host::Element::Result r = e.calc(methods[k], nullptr, s.at);
      double largest = 0;
      for (double v : *exact[k])
        largest = std::max(largest, std::fabs(v));
      if (largest == kInf) {
        EXPECT_TRUE(r.answer.failed(exceeds(methods[k]))) << r.answer.message;
        for (double v : r.out)
          EXPECT_EQ(v, host::kUntouched);
        continue;
      }
      ASSERT_TRUE(r.answer.untouched()) << r.answer.message;
      double worst = 0;
      for (size_t j = 0; j < r.out.size(); ++j)
        worst = std::max(worst, std::fabs(r.out[j] - (*exact[k])[j]));
      EXPECT_LE(worst, tolerance * kEps * largest) << worst / largest / kEps << " eps";
    }
    EXPECT_TRUE(e.calc(kMatrixA).answer.untouched());
    EXPECT_TRUE(e.calc(kRoots).answer.untouched());
  }
}

// x = +-inf: even where the derivatives are constants, every point method refuses; x = NaN (a
// signalling one too) gives quiet NaNs.
TEST(PointMethods, InfinitePointsRefusedNaNPointsGiveQuietNaN) {
  const double points[] = {kInf, -kInf};
  for (const char* accuracy : {"STANDARD", "FULL"}) {
    for (int n : {0, 1, 3, 40}) {
      SCOPED_TRACE(std::string(accuracy) + " n = " + std::to_string(n));
      Element e(plugin());
      e.set_text("Accuracy", accuracy);
      e.element(n, "BOTH", 0.0, 0.0);
      for (int method : {kLagrange, kLagrangeDerivative, kLagrangeSecondDerivative}) {
        for (double x : points) {
          const host::Element::Result r = e.calc(method, nullptr, x);
          EXPECT_TRUE(r.answer.failed(exceeds(method))) << x << ": " << r.answer.message;
          for (double v : r.out)
            EXPECT_EQ(v, host::kUntouched);
        }
        for (double x : {std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::signaling_NaN()}) {
          const host::Element::Result r = e.calc(method, nullptr, x);
          EXPECT_TRUE(r.answer.untouched()) << r.answer.message;
          for (double v : r.out) {
            EXPECT_TRUE(std::isnan(v));
            EXPECT_NE(bits(v) & 0x0008000000000000ULL, 0u) << "a signalling NaN handed out";
          }
        }
      }
      EXPECT_TRUE(e.calc(kMatrixB).answer.untouched());
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Floating-point exceptions.

constexpr char kInvalid[] = "invalid parameter for OCFEM Object";

// A signalling NaN for a real parameter is refused like a quiet one, and as a point it gives
// quiet NaNs: no invalid-operation exception is raised (a host with traps on would stop).
TEST(FloatingPointExceptions, SignallingNaNsReadAsQuietOnes) {
  const double snan = std::numeric_limits<double>::signaling_NaN();
  for (const char* accuracy : {"STANDARD", "FULL"}) {
    SCOPED_TRACE(accuracy);
    Element e(plugin());
    e.set_text("Accuracy", accuracy);
    e.element(4, "BOTH", 0.5, 0.25);
    std::feclearexcept(FE_ALL_EXCEPT);
    for (const char* name : {"InternalPoints", "alfa", "beta"})
      EXPECT_TRUE(e.set(name, snan).failed(kInvalid)) << name;
    EXPECT_EQ(std::fetestexcept(FE_INVALID), 0) << "after the parameters";
    for (int method : {kLagrange, kLagrangeDerivative, kLagrangeSecondDerivative}) {
      const host::Element::Result r = e.calc(method, nullptr, snan);
      EXPECT_TRUE(r.answer.untouched()) << r.answer.message;
      EXPECT_EQ(std::fetestexcept(FE_INVALID), 0) << host::method_name(method);
    }
    EXPECT_EQ(e.result(host::kInternalPoints)[0], 4.0);
  }
}

#ifdef OCFEM_TRAPS
extern "C" void on_trap(int) {
  const char text[] = "floating-point trap\n";
  const ssize_t ignored = write(2, text, sizeof text - 1);
  (void)ignored;
  _exit(3);
}

// Every result of a few elements at the edges read with traps on, in each rounding mode: the
// library may refuse, but it raises no invalid, divide-by-zero or overflow exception.
bool read_everything_with_traps() {
  struct Case {
    const char* accuracy;
    const char* boundary;
    int n;
    double alfa, beta;
  };
  const double big = std::numeric_limits<double>::max();
  const Case cases[] = {
      {"STANDARD", "NONE", 29, 4.72, big}, {"FULL", "NONE", 29, 4.72, big},
      {"STANDARD", "BOTH", 8, 1e300, 0.5}, {"FULL", "BOTH", 40, 0.0, 100.0},
      {"STANDARD", "BOTH", 3, 0.0, 0.0},   {"FULL", "LOWER", 50, -0.9999999, 3.0},
      {"FULL", "NONE", 29, big, big},      {"FULL", "NONE", 1, big, big},
      {"STANDARD", "LOWER", 1, big, 2.0},  {"FULL", "BOTH", 2, 1e77, big},
  };
  const double points[] = {0.3, -30.0, 1e300, 5e-324, kInf};
  for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    for (const Case& c : cases) {
      Element e(plugin());
      std::fesetround(mode);
      feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
      e.set_text("Accuracy", c.accuracy);
      e.element(c.n, c.boundary, c.alfa, c.beta);
      for (int method : {host::kRoots, kMatrixA, kMatrixB, kWeights})
        e.calc(method);
      for (double x : points) {
        for (int method : {kLagrange, kLagrangeDerivative, kLagrangeSecondDerivative})
          e.calc(method, nullptr, x);
      }
      fedisableexcept(FE_ALL_EXCEPT);
      std::fesetround(FE_TONEAREST);
    }
  }
  return true;
}

TEST(FloatingPointExceptions, NoTrapInAnyRoundingMode) {
  EXPECT_EXIT(
      {
        std::signal(SIGFPE, on_trap);
        std::exit(read_everything_with_traps() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
#endif

// ---------------------------------------------------------------------------------------------
// Memory.

#if defined(__linux__)
// Two matrices a quarter larger than the memory available now are refused at the set, with a
// message that says so; the element keeps its results. (Where less is available than the machine
// has, such matrices fit the machine's memory: a check against that alone let them pass.)
TEST(Memory, MatricesBeyondTheAvailableMemoryAreRefused) {
  const double available = example::linux_available();  // MemAvailable, 0 unread
  const double physical =
      static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
  if (!(available > 0.0)) GTEST_SKIP() << "no MemAvailable";
  const int N = static_cast<int>(std::sqrt(1.25 * available / 16.0));
  if (N > 46000) GTEST_SKIP() << "more memory available than the largest element needs";
  std::printf("%.1f GB available of %.1f GB: N = %d (%.1f GB of matrices) %s\n", available / 1e9,
              physical / 1e9, N, 16.0 * N * N / 1e9,
              16.0 * N * N < physical ? "fits the machine's memory" : "exceeds it as well");
  for (const char* accuracy : {"STANDARD", "FULL"}) {
    Element e(plugin());
    e.set_text("Accuracy", accuracy);
    e.element(6, "BOTH", 0.5, 0.5);
    const auto before = e.everything();
    const host::Answer a = e.set("InternalPoints", N - 2);
    EXPECT_TRUE(a.failed("invalid parameter for OCFEM Object: the memory for N = " +
                         std::to_string(N) + " nodes is not available"))
        << a.message << " (" << available / 1e9 << " GB available)";
    EXPECT_EQ(e.everything(), before);
    EXPECT_EQ(e.result(host::kNodalPoints)[0], 8.0);
  }
}
#endif

}  // namespace
