// The plug-in under a hostile host: floating-point traps enabled, weights near their limits,
// elements of thousands of nodes, results read in every order after every kind of change, and
// memory running out in between.
//
// Every answer of a method that hands out results is either valid results (nodes finite, inside
// [0, 1] and strictly ascending; matrices and weights finite; basis values finite wherever the
// true ones are) or the failure "no valid results for method '...': ...", and after a failure
// every such method fails until a parameter changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bits.hpp"
#include "host.hpp"

#if defined(__GLIBC__) && !defined(_WIN32)
#define OCFEM_TRAPS 1
#include <unistd.h>
#endif

#include "capped_process.hpp"

namespace {

using capped::expect_with_memory_cap;
using host::Element;
using host::kInternalPoints;
using host::kLagrange;
using host::kLagrangeDerivative;
using host::kLagrangeSecondDerivative;
using host::kMatrixA;
using host::kMatrixB;
using host::kNodalPoints;
using host::kRoots;
using host::kWeights;
using host::plugin;

constexpr char kInvalid[] = "invalid parameter for OCFEM Object";
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const char* const kBoundaries[] = {"NONE", "LOWER", "UPPER", "BOTH"};
const char* const kAccuracies[] = {"STANDARD", "FULL"};

int end_points(const std::string& boundary) {
  return boundary == "NONE" ? 0 : boundary == "BOTH" ? 2 : 1;
}

// ---------------------------------------------------------------------------------------------
// Traps: enabled only around the library's calls, so that the checks themselves may compare
// NaNs. A trap ends the child process that runs the cases, naming the case it was in.

char current_case[256] = "";

#ifdef OCFEM_TRAPS
constexpr int kTraps = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

extern "C" void on_trap(int) {
  const char text[] = "floating-point trap in ";
  ssize_t ignored = write(2, text, sizeof text - 1);
  ignored = write(2, current_case, std::strlen(current_case));
  ignored = write(2, "\n", 1);
  (void)ignored;
  _exit(3);
}
#endif

class Trapped {
 public:
  Trapped() {
#ifdef OCFEM_TRAPS
    std::feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(kTraps);
#endif
  }
  ~Trapped() {
#ifdef OCFEM_TRAPS
    fedisableexcept(kTraps);
#endif
  }
  Trapped(const Trapped&) = delete;
  Trapped& operator=(const Trapped&) = delete;
};

void name_case(const char* format, int n, const char* boundary, double alfa, double beta,
               const char* accuracy) {
  std::snprintf(current_case, sizeof current_case, format, n, boundary, alfa, beta, accuracy);
}

// Runs the checks in a child process where a trap ends the child with status 3; without glibc's
// trap control they run here, without traps.
void expect_in_child(bool (*checks)()) {
#ifdef OCFEM_TRAPS
  EXPECT_EXIT(
      {
        std::signal(SIGFPE, on_trap);
        std::exit(checks() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
#else
  EXPECT_TRUE(checks());
#endif
}

// A failed check in a child: said on stderr, counted.
bool note(bool ok, const std::string& what) {
  if (!ok) std::fprintf(stderr, "%s: %s\n", current_case, what.c_str());
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Reads and their verdict.

struct Parameters {
  int n = 3;
  std::string boundary = "NONE";
  double alfa = 0.0, beta = 0.0;
  std::string accuracy = "STANDARD";
  int N() const { return n + end_points(boundary); }
  bool operator<(const Parameters& p) const {
    return std::make_tuple(n, boundary, bits(alfa), bits(beta), accuracy) <
           std::make_tuple(p.n, p.boundary, bits(p.alfa), bits(p.beta), p.accuracy);
  }
};

std::string describe(const Parameters& p) {
  char text[200];
  std::snprintf(text, sizeof text, "n=%d %s alfa=%.17g beta=%.17g %s", p.n, p.boundary.c_str(),
                p.alfa, p.beta, p.accuracy.c_str());
  return text;
}

// Sets the parameters in the order a host usually does; every one must be taken.
bool set_all(Element& e, const Parameters& p) {
  bool ok = true;
  Trapped traps;
  ok &= e.set_text("Boundary", p.boundary.c_str()).untouched();
  ok &= e.set("InternalPoints", p.n).untouched();
  ok &= e.set("alfa", p.alfa).untouched();
  ok &= e.set("beta", p.beta).untouched();
  ok &= e.set_text("Accuracy", p.accuracy.c_str()).untouched();
  return ok;
}

struct Read {
  int method;
  double at;
  Element::Result result;
};

// One read; the point methods are asked about the point at.
Read read(Element& e, int method, double at = 0.0) {
  Read r{method, at, {}};
  Trapped traps;
  r.result = e.calc(method, nullptr, at);
  return r;
}

bool valid_nodes(const std::vector<double>& x) {
  for (size_t i = 0; i < x.size(); ++i) {
    if (!(x[i] >= 0.0 && x[i] <= 1.0)) return false;
    if (i > 0 && !(x[i - 1] < x[i])) return false;
  }
  return true;
}

bool all_finite(const std::vector<double>& v) {
  for (double x : v) {
    if (!std::isfinite(x)) return false;
  }
  return true;
}

bool untouched_output(const std::vector<double>& v) {
  for (double x : v) {
    if (bits(x) != bits(host::kUntouched)) return false;
  }
  return true;
}

bool no_valid_results(const host::Answer& a, int method) {
  const std::string prefix =
      std::string("no valid results for method '") + host::method_name(method) + "': ";
  return a.status == 2 && std::strncmp(a.message, prefix.c_str(), prefix.size()) == 0 &&
         std::strlen(a.message) > prefix.size();
}

// Whether the true basis values (or derivatives) at a point that is no node are sure to be
// finite: bounds in powers of two from the nodes, |l_j(x)| by its product in logarithms,
// |l_j'| <= |l_j| s, |l_j''| <= 2 |l_j| s^2 with s = sum_k 1 / |x - x_k|.
bool surely_finite(const std::vector<double>& x, double at, int method) {
  const size_t N = x.size();
  double log2_numerator = 0.0, s = 0.0;
  for (double xk : x) {
    log2_numerator += std::log2(std::fabs(at - xk));
    s += 1.0 / std::fabs(at - xk);
  }
  double value = -std::numeric_limits<double>::infinity();
  for (size_t j = 0; j < N; ++j) {
    double v = log2_numerator - std::log2(std::fabs(at - x[j]));
    for (size_t k = 0; k < N; ++k) {
      if (k != j) v -= std::log2(std::fabs(x[j] - x[k]));
    }
    value = std::fmax(value, v);
  }
  const double log2_s = std::log2(s);
  const double bound = method == kLagrange             ? value
                       : method == kLagrangeDerivative ? value + log2_s
                                                       : value + 1.0 + 2.0 * log2_s;
  return std::isless(bound, 1000.0);
}

// "" when every read is valid results or the failure, and nothing is handed out where the node set
// is refused; else what went wrong. With check_weight_sum the weights must also sum to 1 (for
// weights up to 10, where the sizes of the weights bound the rounding).
std::string verdict(const std::vector<Read>& reads, int N, bool check_weight_sum = false) {
  bool nodesFailed = false;
  for (const Read& r : reads)
    nodesFailed |= r.method == kRoots && !r.result.answer.untouched();
  std::vector<double> x, A, B;
  for (const Read& r : reads) {
    const std::string name = host::method_name(r.method);
    const host::Answer& a = r.result.answer;
    const std::vector<double>& out = r.result.out;
    if (!a.untouched()) {
      if (!no_valid_results(a, r.method)) return name + " answered " + a.message;
      if (!untouched_output(out)) return name + " wrote output with its failure";
      continue;
    }
    if (nodesFailed) return name + " handed out results without a node set";
    if (out.size() !=
        static_cast<size_t>(r.method == kMatrixA || r.method == kMatrixB ? N * N : N)) {
      return name + " length";
    }
    switch (r.method) {
      case kRoots:
        if (!valid_nodes(out)) return "invalid nodes handed out";
        x = out;
        break;
      case kMatrixA:
      case kMatrixB:
        if (!all_finite(out)) return name + " not finite";
        (r.method == kMatrixA ? A : B) = out;
        break;
      case kWeights: {
        if (!all_finite(out)) return "weights not finite";
        // They integrate the constant 1: the sum is 1 within the rounding of their sizes.
        double sum = 0.0, size = 0.0;
        for (double w : out) {
          sum += w;
          size += std::fabs(w);
        }
        // Two nodes a few units in the last place apart make every weight of the pair depend
        // on their last bits (the weights' condition is about eps / gap): no double
        // computation can do better there, so the sum is checked only on sets whose nodes
        // stand apart.
        double gap = 1.0;
        for (size_t i = 1; i < x.size(); ++i)
          gap = std::fmin(gap, x[i] - x[i - 1]);
        const bool conditioned = !x.empty() && gap > 1e-12;
        if (check_weight_sum && conditioned && N > 0 && !(std::fabs(sum - 1.0) <= 1e-9 * size)) {
          char text[80];
          std::snprintf(text, sizeof text, "weights miss a sum of 1 by %+.3g", sum - 1.0);
          return text;
        }
        break;
      }
      default: {
        if (std::isnan(r.at)) {
          for (double v : out) {
            if (!std::isnan(v)) return name + " at NaN is not NaN";
          }
          break;
        }
        if (x.empty()) break;
        int node = -1;
        for (int i = 0; i < N; ++i) {
          if (bits(x[static_cast<size_t>(i)]) == bits(r.at)) node = i;
        }
        if (node >= 0 && r.method == kLagrange) {
          for (int j = 0; j < N; ++j) {
            if (out[static_cast<size_t>(j)] != (j == node ? 1.0 : 0.0)) {
              return "Lagrange at a node is not the unit vector";
            }
          }
        } else if (node >= 0) {
          const std::vector<double>& M = r.method == kLagrangeDerivative ? A : B;
          if (M.empty()) break;
          for (int j = 0; j < N; ++j) {
            if (bits(out[static_cast<size_t>(j)]) != bits(M[static_cast<size_t>(node + j * N)])) {
              return name + " at a node is not the row of the matrix";
            }
          }
        } else if (node < 0 && r.at >= 0.0 && r.at <= 1.0 && surely_finite(x, r.at, r.method) &&
                   !all_finite(out)) {
          char text[64];
          std::snprintf(text, sizeof text, " not finite at %.17g", r.at);
          return name + text;
        }
        break;
      }
    }
  }
  return "";
}

bool moderate_weights(const Parameters& p) {
  return p.alfa <= 10.0 && p.beta <= 10.0 && p.n <= 60;
}

bool any_failure(const std::vector<Read>& reads) {
  for (const Read& r : reads) {
    if (!r.result.answer.untouched()) return true;
  }
  return false;
}

// The counts and lengths answer as always, whatever the results.
bool counts_answer(Element& e, const Parameters& p) {
  const int N = p.N();
  Trapped traps;
  bool ok = true;
  const Element::Result n = e.calc(kInternalPoints), nodal = e.calc(kNodalPoints);
  ok &= n.answer.untouched() && n.out.at(0) == p.n;
  ok &= nodal.answer.untouched() && nodal.out.at(0) == N;
  for (int id = 0; id <= 8; ++id) {
    const Element::Details d = e.details(id);
    const bool point =
        id == kLagrange || id == kLagrangeDerivative || id == kLagrangeSecondDerivative;
    const int length = id == kMatrixA || id == kMatrixB              ? N * N
                       : id == kInternalPoints || id == kNodalPoints ? 1
                                                                     : N;
    ok &= d.answer.untouched() && d.outputLength == length && d.inputLength == (point ? 1 : -5);
  }
  return ok;
}

// ---------------------------------------------------------------------------------------------
// A host with traps enabled that passes a value the library refuses (NaN from a variable it
// never set, an infinity) gets the refusal, not a trap.

bool refusals_raise_no_trap() {
  const double inf = std::numeric_limits<double>::infinity();
  struct Refused {
    const char* name;
    double value;
  };
  const Refused refused[] = {{"InternalPoints", kNaN},
                             {"InternalPoints", inf},
                             {"InternalPoints", -inf},
                             {"InternalPoints", -1e300},
                             {"InternalPoints", 1e300},
                             {"alfa", kNaN},
                             {"alfa", -inf},
                             {"beta", inf},
                             {"beta", -1.0}};
  bool ok = true;
  for (const Refused& r : refused) {
    std::snprintf(current_case, sizeof current_case, "refused %s = %g", r.name, r.value);
    Element e(plugin());
    host::Answer a;
    {
      Trapped traps;
      a = e.set(r.name, r.value);
    }
    ok &= note(a.failed(kInvalid), std::string("not refused: ") + a.message);
    ok &= note(counts_answer(e, Parameters{}), "counts or lengths");
  }
  return ok;
}

TEST(Hostile, RefusedValuesRaiseNoTrap) {
  expect_in_child(refusals_raise_no_trap);
}

// ---------------------------------------------------------------------------------------------
// Weights at the edge of the range: no trap, and the failure where the results cannot be had.

// kMatrices: the node set is valid, the matrices are beyond the range of doubles (the weights may
// be too); kWeights: the node set and the matrices are valid, the quadrature weights beyond it.
enum class Expect { kValid, kFailure, kMatrices, kWeights, kEither };

struct Edge {
  int n;
  const char* boundary;
  double alfa, beta;
  Expect expect;
};

const Edge kEdges[] = {
    // The largest zero lies 4.0e-17 below 1 and rounds to 1.0, onto the end point.
    {5, "BOTH", -1.0 + 1e-15, 0.0, Expect::kFailure},
    // 1.6e-16 and 1.1e-16 below 1: one or two units in the last place, a valid node set.
    {60, "BOTH", -1.0 + 5.6e-13, 0.0, Expect::kValid},
    {400, "BOTH", -1.0 + 1.8e-11, 0.0, Expect::kValid},
    // 1.1e-17 below 1: a zero that is 1.0 in doubles, which only the end point 1 makes a
    // coincidence.
    {10, "NONE", -1.0 + 1e-15, -1.0 + 1e-15, Expect::kEither},
    {10, "BOTH", -1.0 + 1e-15, -1.0 + 1e-15, Expect::kFailure},
    // Matrix entries near 1e449 with both end points; without them only the weights overflow.
    {100, "NONE", 1e6, 0.0, Expect::kWeights},
    {100, "BOTH", 0.0, 1e6, Expect::kMatrices},
    {400, "NONE", 0.0, 1e3, Expect::kEither},
    {5, "NONE", 1e78, 0.0, Expect::kFailure},
    {5, "BOTH", 1e78, 0.0, Expect::kFailure},
    {3, "NONE", 0.0, 1e153, Expect::kEither},
    {3, "UPPER", 1e300, 1e300, Expect::kEither},
    {4, "BOTH", 0.0, 0.0, Expect::kValid},
    {60, "LOWER", -0.5, 2.5, Expect::kValid},
};

bool edges_raise_no_trap() {
  bool ok = true;
  for (const Edge& edge : kEdges) {
    for (const char* accuracy : kAccuracies) {
      const Parameters p{edge.n, edge.boundary, edge.alfa, edge.beta, accuracy};
      name_case("edge n=%d %s alfa=%.17g beta=%.17g %s", p.n, p.boundary.c_str(), p.alfa, p.beta,
                accuracy);
      Element e(plugin());
      ok &= note(set_all(e, p), "parameters refused");
      std::vector<Read> reads;
      reads.push_back(read(e, kRoots));
      reads.push_back(read(e, kMatrixA));
      reads.push_back(read(e, kMatrixB));
      reads.push_back(read(e, kWeights));
      for (int method : {kLagrange, kLagrangeDerivative, kLagrangeSecondDerivative}) {
        for (double at : {0.37, kNaN, 0.0, 1.0})
          reads.push_back(read(e, method, at));
      }
      const std::string v = verdict(reads, p.N(), moderate_weights(p));
      ok &= note(v.empty(), v);
      if (edge.expect == Expect::kFailure) {
        for (const Read& r : reads) {
          ok &= note(no_valid_results(r.result.answer, r.method),
                     std::string("expected the failure, ") + host::method_name(r.method) + " " +
                         (r.result.answer.untouched() ? "succeeded" : r.result.answer.message));
        }
      }
      if (edge.expect == Expect::kValid) ok &= note(!any_failure(reads), "expected results");
      if (edge.expect == Expect::kMatrices || edge.expect == Expect::kWeights) {
        for (const Read& r : reads) {
          const bool matrix = r.method == kMatrixA || r.method == kMatrixB;
          const bool refused = edge.expect == Expect::kWeights ? r.method == kWeights : matrix;
          const bool weights = r.method == kWeights && edge.expect == Expect::kWeights;
          if (matrix || r.method == kRoots || weights) {
            ok &= note(refused == no_valid_results(r.result.answer, r.method),
                       std::string(host::method_name(r.method)) + " answered " +
                           (r.result.answer.untouched() ? "results" : r.result.answer.message));
          }
        }
      }
      ok &= note(counts_answer(e, p), "counts or lengths");

      // Another value recovers: the same element with moderate weights has valid results.
      const Parameters moderate{edge.n, edge.boundary, 0.5, 0.5, accuracy};
      ok &= note(set_all(e, moderate), "moderate parameters refused");
      const std::vector<Read> again = {read(e, kRoots), read(e, kMatrixA), read(e, kMatrixB),
                                       read(e, kWeights), read(e, kLagrangeDerivative, 0.37)};
      const std::string w = verdict(again, p.N());
      ok &= note(w.empty() && !any_failure(again), "no recovery: " + w);
    }
  }
  return ok;
}

TEST(Hostile, WeightsAtTheEdgeRaiseNoTrap) {
  expect_in_child(edges_raise_no_trap);
}

// Every accepted parameter set in a grid with weights up to 1e6, at points where the true basis
// values are finite: no trap in either accuracy, every answer valid results or the failure.
bool grid_raises_no_trap() {
  const double weights[] = {-1.0 + 1e-6, -0.5, 0.0, 1.0, 7.5, 100.0, 1e3, 1e4, 1e6};
  const double tiny = std::numeric_limits<double>::denorm_min();
  bool ok = true;
  for (const char* accuracy : kAccuracies) {
    for (const char* boundary : kBoundaries) {
      for (int n : {1, 2, 7, 30}) {
        for (double alfa : weights) {
          for (double beta : weights) {
            const Parameters p{n, boundary, alfa, beta, accuracy};
            name_case("grid n=%d %s alfa=%.17g beta=%.17g %s", n, boundary, alfa, beta, accuracy);
            Element e(plugin());
            ok &= note(set_all(e, p), "parameters refused");
            std::vector<Read> reads = {read(e, kRoots), read(e, kMatrixA), read(e, kMatrixB),
                                       read(e, kWeights)};
            std::vector<double> points = {0.0, tiny, 1e-300, 0.3, 0.5, 1.0 - 0x1p-53, 1.0};
            if (reads[0].result.answer.untouched() && p.N() > 1) {
              const double node = reads[0].result.out[static_cast<size_t>(p.N() / 2)];
              points.push_back(node);
              points.push_back(std::nextafter(node, 2.0));
              points.push_back(std::nextafter(node, -1.0));
            }
            for (double at : points) {
              for (int method : {kLagrange, kLagrangeDerivative, kLagrangeSecondDerivative})
                reads.push_back(read(e, method, at));
            }
            const std::string v = verdict(reads, p.N(), moderate_weights(p));
            ok &= note(v.empty(), v);
            if (!ok) return false;
          }
        }
      }
    }
  }
  return ok;
}

TEST(Hostile, GridOfWeightsRaisesNoTrap) {
  expect_in_child(grid_raises_no_trap);
}

// Weights just above -1, every n to 400, every boundary, both accuracies: valid results or the
// failure, never numbers that are not finite with success. "FULL" takes every n; "STANDARD" runs
// its fixed-order search, about n^3 operations, before it can fall back, so it takes every n to
// 100 and every 25th beyond. "UPPER" gives the results of "LOWER" and is left out. The reads
// share one buffer: the sweep's time is the library's, which AddressSanitizer multiplies by
// about six; there the sweep takes every third n.
#ifdef OCFEM_ASAN
constexpr int kSweepStride = 3;
#else
constexpr int kSweepStride = 1;
#endif

bool sweep_near_minus_one() {
  const int kMaxN = 402;
  std::vector<double> buffer(static_cast<size_t>(kMaxN * kMaxN) + 8);
  const host::Plugin& p = plugin();
  bool ok = true;
  for (const char* accuracy : kAccuracies) {
    const bool standard = std::strcmp(accuracy, "STANDARD") == 0;
    for (double alfa : {-1.0 + 1e-16, -1.0 + 1e-13, -1.0 + 1e-10}) {
      for (const char* boundary : {"NONE", "LOWER", "BOTH"}) {
        for (int n = 1; n <= 400; n += standard && n >= 100 ? 25 : kSweepStride) {
          const Parameters params{n, boundary, alfa, 0.0, accuracy};
          const int N = params.N();
          name_case("sweep n=%d %s alfa=%.17g beta=%.17g %s", n, boundary, alfa, 0.0, accuracy);
          Element e(plugin());
          ok &= note(set_all(e, params), "parameters refused");
          bool failed = false;
          std::vector<double> nodes;
          for (int method : {kRoots, kMatrixA, kMatrixB}) {
            const size_t length = static_cast<size_t>(method == kRoots ? N : N * N);
            std::fill(buffer.begin(), buffer.begin() + static_cast<long>(length) + 8,
                      host::kUntouched);
            host::Answer a;
            {
              Trapped traps;
              p.calc(&e.handle, host::method_name(method), &method, host::kJunk, host::kJunk,
                     host::kJunk, nullptr, host::kJunk, host::kJunk, host::kJunk, buffer.data(),
                     host::kJunk, host::kJunk, &a.status, a.message);
            }
            const std::string name = host::method_name(method);
            const std::vector<double> out(buffer.begin(),
                                          buffer.begin() + static_cast<long>(length));
            const std::vector<double> guard(buffer.begin() + static_cast<long>(length),
                                            buffer.begin() + static_cast<long>(length) + 8);
            ok &= note(untouched_output(guard), name + " wrote past its length");
            if (!a.untouched()) {
              ok &= note(no_valid_results(a, method), name + " answered " + a.message);
              ok &= note(untouched_output(out), name + " wrote output with its failure");
              failed = true;
              continue;
            }
            ok &= note(!failed, name + " handed out results after a failure");
            ok &= note(method == kRoots ? valid_nodes(out) : all_finite(out),
                       name + " handed out invalid values");
          }
          if (!ok) return false;
        }
      }
    }
  }
  return ok;
}

TEST(Hostile, SweepOfWeightsNearMinusOne) {
  expect_in_child(sweep_near_minus_one);
}

// ---------------------------------------------------------------------------------------------
// "STANDARD" nodes of large elements: a valid node set inside (0, 1), and the same zeros as
// "FULL" to a small fraction of the local spacing.

std::vector<double> roots_of(const Parameters& p) {
  Element e(plugin());
  EXPECT_TRUE(set_all(e, p)) << describe(p);
  const Element::Result r = e.calc(kRoots);
  EXPECT_TRUE(r.answer.untouched()) << describe(p) << ": " << r.answer.message;
  return r.answer.untouched() ? r.out : std::vector<double>{};
}

// The largest distance of a zero from the "FULL" one, in units of the distance to its nearest
// neighbour; a negative value when the node set is not valid.
double worst_offset(const std::vector<double>& standard, const std::vector<double>& full) {
  const size_t n = full.size();
  if (standard.size() != n || !valid_nodes(standard) || standard.front() <= 0.0 ||
      standard.back() >= 1.0) {
    return -1.0;
  }
  double worst = 0.0;
  for (size_t i = 0; i < n; ++i) {
    double spacing = std::numeric_limits<double>::infinity();
    if (i > 0) spacing = full[i] - full[i - 1];
    if (i + 1 < n) spacing = std::fmin(spacing, full[i + 1] - full[i]);
    if (n == 1) spacing = std::fmin(full[0], 1.0 - full[0]);
    worst = std::fmax(worst, std::fabs(standard[i] - full[i]) / spacing);
  }
  return worst;
}

struct Weight {
  double alfa, beta;
};
const Weight kWeightsOfLargeElements[] = {{0, 0},       {1, 0},       {0, 1},    {1, 1},
                                          {-0.5, -0.5}, {2.5, -0.25}, {-0.9, 7}, {10, 10}};

void expect_standard_nodes(int n, const Weight& w) {
  const Parameters standard{n, "NONE", w.alfa, w.beta, "STANDARD"};
  const Parameters full{n, "NONE", w.alfa, w.beta, "FULL"};
  const double offset = worst_offset(roots_of(standard), roots_of(full));
  EXPECT_GE(offset, 0.0) << "no valid node set: " << describe(standard);
  EXPECT_LE(offset, 0.25) << describe(standard);
}

// The fixed-order search costs about n^3 operations a node set (a second at n = 1200, 17 s at
// n = 3000): every n to 150 for every weight, then a stride to 1000 that gives each weight one
// large element, and Legendre at 530 and 1200, past the range of the plain recurrence.
TEST(Hostile, StandardNodesOfLargeElements) {
  for (const Weight& w : kWeightsOfLargeElements) {
    for (int n = 1; n <= 150; ++n)
      expect_standard_nodes(n, w);
  }
  size_t next = 0;
  for (int n = 151; n <= 1000; n += 107)
    expect_standard_nodes(n, kWeightsOfLargeElements[next++ % 8]);
  expect_standard_nodes(530, {0, 0});
  expect_standard_nodes(1200, {0, 0});
}

// Far beyond the fixed order's range: its first search shows it, and the accurate zeros stand.
TEST(Hostile, StandardNodesOfVeryLargeElements) {
#ifdef OCFEM_ASAN
  // Under AddressSanitizer requests above 1 GB fail: n = 10000 asks for 1.6 GB.
  const std::vector<int> degrees = {3000, 5000};
#else
  const std::vector<int> degrees = {3000, 5000, 10000};
#endif
  for (int n : degrees)
    expect_standard_nodes(n, {0, 0});
}

// ---------------------------------------------------------------------------------------------
// Read order: results are computed when first read and kept until a parameter changes; neither
// the change nor the order of the reads may change a bit.

// The canonical reads: roots, both matrices, the weights, then the point methods at a point
// between nodes and at a node.
struct Item {
  int method;
  bool at_node;
};
const Item kItems[] = {{kRoots, false},
                       {kMatrixA, false},
                       {kMatrixB, false},
                       {kWeights, false},
                       {kLagrange, false},
                       {kLagrange, true},
                       {kLagrangeDerivative, false},
                       {kLagrangeDerivative, true},
                       {kLagrangeSecondDerivative, false},
                       {kLagrangeSecondDerivative, true}};
constexpr double kBetween = 0.37;

struct Canonical {
  std::vector<Read> reads;
  double node = kBetween;  // a node of the element, when it has valid ones
  bool valid = false;
};

// A fresh element with the parameters, read in the canonical order; made once per parameters.
const Canonical& canonical(const Parameters& p) {
  static std::map<Parameters, Canonical> made;
  auto found = made.find(p);
  if (found != made.end()) return found->second;
  Canonical c;
  Element e(plugin());
  set_all(e, p);
  const Read roots = read(e, kRoots);
  if (roots.result.answer.untouched() && p.N() > 1) c.node = roots.result.out[1];
  for (const Item& item : kItems)
    c.reads.push_back(read(e, item.method, item.at_node ? c.node : kBetween));
  c.valid = !any_failure(c.reads) && verdict(c.reads, p.N()).empty();
  return made.emplace(p, c).first->second;
}

// Reads item first, then the canonical order, and compares with the fresh element: every answer
// the same, success or failure, and every success the same bits.
bool reads_agree(Element& e, const Parameters& p, size_t first, const std::string& what) {
  const Canonical& fresh = canonical(p);
  std::vector<size_t> order = {first};
  for (size_t i = 0; i < sizeof kItems / sizeof kItems[0]; ++i) {
    if (i != first) order.push_back(i);
  }
  std::vector<Read> reads;
  std::vector<Read> in_order(order.size());
  for (size_t i : order) {
    reads.push_back(read(e, kItems[i].method, kItems[i].at_node ? fresh.node : kBetween));
    in_order[i] = reads.back();
  }
  const std::string context = what + ", " + describe(p) + ", first " +
                              host::method_name(kItems[first].method) +
                              (kItems[first].at_node ? " at a node" : "");
  bool ok = note(verdict(reads, p.N()).empty(), context + ": " + verdict(reads, p.N()));
  for (size_t i = 0; i < in_order.size(); ++i) {
    const Element::Result& got = in_order[i].result;
    const Element::Result& want = fresh.reads[i].result;
    const std::string item = context + ", " + host::method_name(kItems[i].method);
    // Each method answers as on the fresh element, success or failure alike.
    ok &= note(got.answer.status == want.answer.status &&
                   std::strcmp(got.answer.message, want.answer.message) == 0,
               item + " answered " + got.answer.message + ", fresh " + want.answer.message);
    if (got.answer.untouched() && want.answer.untouched())
      ok &= note(same_bits(got.out, want.out), item + " differs");
  }
  return ok;
}

// A refused value, or a refused N whose memory is not to be had (the text names the N).
bool refused(const host::Answer& a) {
  return a.failed(kInvalid) ||
         (a.status == 2 && std::strncmp(a.message, kInvalid, std::strlen(kInvalid)) == 0 &&
          std::strstr(a.message, "the memory for N = ") != nullptr);
}

struct Change {
  const char* name;
  double value;
  const char* text;  // for the text parameters
  bool accepted;
};

// Applies a change to the host's record of the parameters, as the library must.
Parameters after(Parameters p, const Change& c) {
  if (!c.accepted) return p;
  const std::string name = c.name;
  if (name == "InternalPoints") p.n = static_cast<int>(c.value);
  if (name == "Boundary") p.boundary = c.text;
  if (name == "alfa") p.alfa = c.value;
  if (name == "beta") p.beta = c.value;
  if (name == "Accuracy") p.accuracy = c.text;
  return p;
}

// Refused values meet the traps in their own test below.
host::Answer apply(Element& e, const Change& c) {
  return c.text ? e.set_text(c.name, c.text) : e.set(c.name, c.value);
}

bool every_read_order(const Parameters& base, const std::vector<Change>& changes) {
  bool ok = true;
  for (const Change& change : changes) {
    const Parameters p = after(base, change);
    const std::string what = std::string("change ") + change.name + " " +
                             (change.text ? change.text : std::to_string(change.value));
    for (bool read_before : {false, true}) {
      for (size_t first = 0; first < sizeof kItems / sizeof kItems[0]; ++first) {
        name_case("read order n=%d %s alfa=%.17g beta=%.17g %s", base.n, base.boundary.c_str(),
                  base.alfa, base.beta, base.accuracy.c_str());
        const std::string step = ", " + what + (read_before ? " after reads" : "") + ", first " +
                                 host::method_name(kItems[first].method);
        std::strncat(current_case, step.c_str(),
                     sizeof current_case - std::strlen(current_case) - 1);
        Element e(plugin());
        ok &= note(set_all(e, base), "base parameters refused");
        if (read_before) {
          for (const Item& item : kItems)
            read(e, item.method, kBetween);
        }
        const host::Answer a = apply(e, change);
        ok &= note(change.accepted ? a.untouched() : refused(a),
                   what + " answered " + (a.untouched() ? "nothing" : a.message));
        ok &= note(counts_answer(e, p), what + ": counts or lengths");
        ok &= reads_agree(e, p, first, what + (read_before ? " after reads" : ""));
      }
    }
  }
  return ok;
}

std::vector<Change> changes_of(const Parameters& base) {
  const char* other = base.accuracy == "FULL" ? "STANDARD" : "FULL";
  return {
      {"InternalPoints", base.n + 1.5, nullptr, true},
      {"Boundary", 0, base.boundary == "UPPER" ? "LOWER" : "UPPER", true},
      {"alfa", 0.25, nullptr, true},
      {"beta", 2.0, nullptr, true},
      {"Accuracy", 0, other, true},
      // The same value again.
      {"alfa", base.alfa, nullptr, true},
      {"Boundary", 0, base.boundary.c_str(), true},
      {"Accuracy", 0, base.accuracy.c_str(), true},
      // Refused values and an unknown name.
      {"alfa", -1.0, nullptr, false},
      {"InternalPoints", kNaN, nullptr, false},
      {"Boundary", 0, "both", false},
      {"Accuracy", 0, "full", false},
      {"Accuracy", 0, "", false},
      {"Alfa", 0.75, nullptr, false},
  };
}

bool read_order_after_every_kind_of_change() {
  // Small elements in both accuracies; a zero one unit in the last place below the end point 1,
  // where "STANDARD" takes the "FULL" nodes and matrices; weights whose matrices cannot be had.
  const Parameters bases[] = {{4, "BOTH", 0.5, 1.5, "STANDARD"},
                              {4, "BOTH", 0.5, 1.5, "FULL"},
                              {60, "BOTH", -1.0 + 5.6e-13, 0.0, "STANDARD"},
                              {100, "NONE", 1e6, 0.0, "FULL"}};
  bool ok = true;
  for (const Parameters& base : bases)
    ok &= every_read_order(base, changes_of(base));
  return ok;
}

TEST(Hostile, ReadOrderAfterEveryKindOfChange) {
  expect_in_child(read_order_after_every_kind_of_change);
}

// Memory running out in between: the refused set keeps the results of the parameters before it,
// whether they were read before or not.
bool read_order_after_a_refusal_for_memory() {
  bool ok = true;
  // n = 20000 with both end points asks for two matrices of 3.2 GB each.
  const std::vector<Change> refusal = {{"InternalPoints", 20000.0, nullptr, false}};
  for (const char* accuracy : kAccuracies) {
    ok &= every_read_order({4, "BOTH", 0.5, 1.5, accuracy}, refusal);
    ok &= every_read_order({100, "NONE", 1e6, 0.0, accuracy}, refusal);
  }
  return ok;
}

TEST(Hostile, ReadOrderAfterARefusalForMemory) {
  expect_with_memory_cap(read_order_after_a_refusal_for_memory);
}

}  // namespace
