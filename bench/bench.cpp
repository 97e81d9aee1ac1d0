// The plug-in's costs, set side by side with yardsticks in one process:
//  - pairs: each case through the library ("Library") and as the plain transcription of the
//    order of operations ("Plain"), N = 3 ... 1000;
//  - peers: a "FULL" recompute through the plug-in against GSL's and Boost.Math's node sets
//    with the same barycentric matrices (bench/barycentric_reference.hpp), and against
//    "STANDARD";
//  - single calls and a host's whole use of an element, each with its goal.
// The tables at the end set the figures side by side. A case whose parameter or method the
// loaded plug-in refuses is reported as skipped with the plug-in's message.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "accuracy.hpp"
#include "accurate/barycentric_lagrange.hpp"
#include "accurate/derivative_matrices.hpp"
#include "accurate/gauss_jacobi.hpp"
#include "accurate/legendre_rule.hpp"
#include "barycentric_reference.hpp"
#include "before_after.hpp"
#include "core/barycentric_weights.hpp"
#include "core/basis_derivatives.hpp"
#include "core/interpolatory_weights.hpp"
#include "fixed_order/fixed_order.hpp"
#include "host.hpp"
#include "ocfem_sivra.h"
#include "peers.hpp"
#include "plain_order.hpp"

namespace {

// The plug-in the cases drive: the one built beside the bench, or the library that the
// environment variable OCFEM_BENCH_PLUGIN names; for the duration of a "Before_" case, the
// library that OCFEM_BENCH_BEFORE names (bench/before_after.hpp).
const host::Plugin& plugin() {
  if (const host::Plugin* before = before_after::driven()) return *before;
  static const char* const other = std::getenv("OCFEM_BENCH_PLUGIN");
  if (!other || !*other) return host::plugin();
  static const host::Plugin p(other);
  return p;
}

// Sizes N with both end points: n = N - 2.
const std::vector<long> kSizes = {3, 6, 12, 32, 100, 400, 1000};
const std::vector<long> kPeerSizes = {3, 5, 12, 32, 100, 400, 1000};
const std::vector<long> kWholeUseSizes = {12, 64, 1000};
constexpr int kLargeN = 10002;
constexpr double kPoint = 0.37;  // a point that is no node, for the point methods

// Every recompute alternates alfa between two values, so that no call finds its results kept.
struct Alternation {
  double first, second;
  double at(bool flip) const { return flip ? second : first; }
};
// The pairs, as before: Legendre and the weight (1 - x)^(1/4).
constexpr Alternation kPairAlfa = {0.0, 0.25};
// The peers (Boost.Math has Legendre only) and the "FULL" cases: 0 and -0, both Legendre. The
// plug-in keeps results only while every parameter keeps its bits, so each set recomputes the
// same Legendre element; the "FULL" zeros use the symmetry of alfa = beta, as Boost.Math does,
// so an asymmetric second value would give the plug-in twice the work of its peer.
constexpr Alternation kLegendreAlfa = {0.0, -0.0};
constexpr double kAlfaA = 0.0;

using host::kLagrange;
using host::kLagrangeDerivative;
using host::kMatrixA;
using host::kMatrixB;
using host::kRoots;
using host::kWeights;

// ---------------------------------------------------------------------------------------------
// Driving the plug-in without the test host's checks: output room is allocated once, outside
// the timed loops, and every call's status is checked so that a refusal ends the case.

// The calls as a host makes them: status 0 before the call, which the plug-in changes only on
// failure (the test host's sentinel texts and their comparisons stay out of the timed loops).
struct Status {
  int status = 0;
  char message[OCFEM_MESSAGE_SIZE];
};

// Empty on success, else the plug-in's message.
std::string outcome(const Status& s) {
  return s.status == 0 ? std::string() : std::string(s.message);
}

// One calc into out.
std::string read(host::Element& e, int id, double* out, double input = 0.0) {
  Status s;
  plugin().calc(&e.handle, host::method_name(id), &id, nullptr, nullptr, nullptr, &input, nullptr,
                nullptr, nullptr, out, nullptr, nullptr, &s.status, s.message);
  return outcome(s);
}

// One numeric or text parameter.
std::string set(host::Element& e, const char* name, double value) {
  Status s;
  plugin().set_parameter(&e.handle, name, nullptr, nullptr, &value, nullptr, &s.status, s.message);
  return outcome(s);
}
std::string set_text(host::Element& e, const char* name, const char* text) {
  Status s;
  const char* texts[1] = {text};
  plugin().set_parameter(&e.handle, name, nullptr, nullptr, nullptr, texts, &s.status, s.message);
  return outcome(s);
}

// An element of N nodes with both end points, in the given accuracy ("STANDARD", the value after
// creation, is not set, so that the case runs with a plug-in that has no "Accuracy" yet). Empty
// on success, else what the plug-in refused.
std::string prepare(host::Element& e, int N, const char* accuracy, double alfa = kAlfaA,
                    double beta = 0.0) {
  if (std::string(accuracy) != "STANDARD") {
    const std::string why = set_text(e, "Accuracy", accuracy);
    if (!why.empty()) return std::string("\"Accuracy\" \"") + accuracy + "\": " + why;
  }
  e.element(N - 2, "BOTH", alfa, beta);
  return std::string();
}

// Room for the results an element hands out.
struct Outputs {
  std::vector<double> roots, A, B, weights, point;
  explicit Outputs(int N) {
    const size_t n = static_cast<size_t>(N);
    roots.assign(n, 0.0);
    A.assign(n * n, 0.0);
    B.assign(n * n, 0.0);
    weights.assign(n, 0.0);
    point.assign(n, 0.0);
  }
};

// One recompute through the plug-in: a changed parameter, then the results a host reads.
std::string recompute(host::Element& e, Outputs& out, double alfa, bool withWeights) {
  std::string why = set(e, "alfa", alfa);
  if (why.empty()) why = read(e, kRoots, out.roots.data());
  if (why.empty()) why = read(e, kMatrixA, out.A.data());
  if (why.empty()) why = read(e, kMatrixB, out.B.data());
  if (why.empty() && withWeights) why = read(e, kWeights, out.weights.data());
  benchmark::DoNotOptimize(out.B.data());
  return why;
}

void run_recompute(benchmark::State& state, const char* accuracy, const Alternation& alfa,
                   bool withWeights) {
  const int N = static_cast<int>(state.range(0));
  host::Element e(plugin());
  std::string why = prepare(e, N, accuracy);
  if (!why.empty()) return state.SkipWithError(why.c_str());
  Outputs out(N);
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    why = recompute(e, out, alfa.at(flip), withWeights);
    if (!why.empty()) return state.SkipWithError(why.c_str());
  }
}

// ---------------------------------------------------------------------------------------------
// Pairs: the library against the plain transcription.

struct Plain {
  std::vector<double> roots, A, B, values;
  // Every set recomputing everything: fresh buffers, the node set, both matrices.
  void recompute(int n, int N, double alfa, double beta) {
    roots.assign(static_cast<size_t>(N), 0.0);
    A.assign(static_cast<size_t>(N) * N, 0.0);
    B.assign(static_cast<size_t>(N) * N, 0.0);
    values.assign(static_cast<size_t>(N), 0.0);
    plain::roots(n, N, alfa, beta, roots.data());
    plain::matrices(N, roots.data(), A.data(), B.data());
  }
};

// A changed "alfa" through the loaded library and the results it computes when they are read:
// roots, matrixA, matrixB.
void Recompute_Library(benchmark::State& state) {
  run_recompute(state, "STANDARD", kPairAlfa, false);
}

void Recompute_Plain(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  Plain p;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    p.recompute(N - 2, N, kPairAlfa.at(flip), 0.0);
    benchmark::DoNotOptimize(p.A.data());
  }
}

void Roots_Library(benchmark::State& state) {
  int N = static_cast<int>(state.range(0)), n = N - 2;
  double alfa = 0.0, beta = 0.0;
  std::vector<double> x(static_cast<size_t>(N));
  for (auto _ : state) {
    ocfem::jacobi_roots(&n, &N, &alfa, &beta, x.data());
    benchmark::DoNotOptimize(x.data());
  }
}

// The checked form, which the plug-in calls for "STANDARD": the zeros and the proof that they
// are valid. It differs from Roots_Library by what the proof costs.
void Roots_Checked(benchmark::State& state) {
  int N = static_cast<int>(state.range(0)), n = N - 2;
  double alfa = 0.0, beta = 0.0;
  std::vector<double> x(static_cast<size_t>(N));
  for (auto _ : state) {
    bool valid = ocfem::jacobi_roots_checked(&n, &N, &alfa, &beta, x.data());
    benchmark::DoNotOptimize(valid);
    benchmark::DoNotOptimize(x.data());
  }
}

void Roots_Plain(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  std::vector<double> x(static_cast<size_t>(N));
  for (auto _ : state) {
    plain::roots(N - 2, N, 0.0, 0.0, x.data());
    benchmark::DoNotOptimize(x.data());
  }
}

std::vector<double> nodes(int N) {
  std::vector<double> x(static_cast<size_t>(N));
  int n = N - 2;
  double alfa = 0.0, beta = 0.0;
  ocfem::jacobi_roots(&n, &N, &alfa, &beta, x.data());
  return x;
}

void Matrices_Library(benchmark::State& state) {
  int N = static_cast<int>(state.range(0));
  const std::vector<double> x = nodes(N);
  std::vector<double> A(x.size() * x.size()), B(A.size());
  for (auto _ : state) {
    ocfem::collocation_matrices(&N, x.data(), A.data(), B.data());
    benchmark::DoNotOptimize(A.data());
  }
}

// The checked form, which the plug-in calls: the matrices and the proof of their range.
void Matrices_Checked(benchmark::State& state) {
  int N = static_cast<int>(state.range(0));
  const std::vector<double> x = nodes(N);
  std::vector<double> A(x.size() * x.size()), B(A.size());
  for (auto _ : state) {
    bool valid = ocfem::collocation_matrices_checked(&N, x.data(), A.data(), B.data());
    benchmark::DoNotOptimize(valid);
    benchmark::DoNotOptimize(A.data());
  }
}

void Matrices_Plain(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  const std::vector<double> x = nodes(N);
  std::vector<double> A(x.size() * x.size()), B(A.size());
  for (auto _ : state) {
    plain::matrices(N, x.data(), A.data(), B.data());
    benchmark::DoNotOptimize(A.data());
  }
}

void Lagrange_Library(benchmark::State& state) {
  int N = static_cast<int>(state.range(0));
  const std::vector<double> x = nodes(N);
  std::vector<double> value(x.size());
  double at = kPoint;
  for (auto _ : state) {
    ocfem::lagrange_basis(&N, x.data(), &at, value.data());
    benchmark::DoNotOptimize(value.data());
  }
}

void Lagrange_Plain(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  const std::vector<double> x = nodes(N);
  std::vector<double> value(x.size());
  for (auto _ : state) {
    plain::lagrange(N, x.data(), kPoint, value.data());
    benchmark::DoNotOptimize(value.data());
  }
}

// calc for "matrixA" through the loaded library (computed by the first read, outside the loop),
// against a bare copy of the same doubles.
void CopyOut_Library(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  host::Element e(plugin());
  e.element(N - 2, "BOTH", 0.0, 0.0);
  std::vector<double> out(static_cast<size_t>(N) * N);
  std::string why = read(e, kMatrixA, out.data());
  if (!why.empty()) return state.SkipWithError(why.c_str());
  for (auto _ : state) {
    read(e, kMatrixA, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}

void CopyOut_Plain(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  const std::vector<double> A(static_cast<size_t>(N) * N, 1.0);
  std::vector<double> out(A.size());
  for (auto _ : state) {
    std::copy(A.begin(), A.end(), out.begin());
    benchmark::DoNotOptimize(out.data());
  }
}

// The floor under every case that goes through the plug-in: one calc that writes a single
// double ("NodalPoints"). Printed beside the copy-out table, which has no entry call in its
// plain yardstick.
void EntryCall_Library(benchmark::State& state) {
  host::Element e(plugin());
  e.element(1, "BOTH", 0.0, 0.0);
  double out = 0.0;
  for (auto _ : state) {
    read(e, host::kNodalPoints, &out);
    benchmark::DoNotOptimize(out);
  }
}

// A host's whole use of one element through the test host: create, the four parameters, every
// result (with the test host's method_details call and fresh room for each), destroy.
void HostUse_Library(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  const host::Plugin& p = plugin();
  for (auto _ : state) {
    host::Element e(p);
    e.element(N - 2, "BOTH", 0.0, 0.0);
    for (int id : {0, 1, 2, 3, 5})
      benchmark::DoNotOptimize(e.result(id).data());
    benchmark::DoNotOptimize(e.result(4, kPoint).data());
  }
}

// The same when every parameter recomputes everything: four times over.
void HostUse_Plain(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Plain p;
    p.recompute(3, 5, 0.0, 0.0);  // "Boundary" "BOTH", with n = 3 from creation
    for (int k = 0; k < 3; ++k)
      p.recompute(N - 2, N, 0.0, 0.0);
    std::vector<double> out(p.A.size());
    std::copy(p.roots.begin(), p.roots.end(), out.begin());
    std::copy(p.A.begin(), p.A.end(), out.begin());
    std::copy(p.B.begin(), p.B.end(), out.begin());
    plain::lagrange(N, p.roots.data(), kPoint, p.values.data());
    benchmark::DoNotOptimize(out.data());
  }
}

// ---------------------------------------------------------------------------------------------
// Peers: a Legendre node set and both matrices per iteration.

void Peer_Full(benchmark::State& state) {
  run_recompute(state, "FULL", kLegendreAlfa, false);
}

void Peer_Standard(benchmark::State& state) {
  run_recompute(state, "STANDARD", kLegendreAlfa, false);
}

#ifdef OCFEM_BENCH_HAVE_GSL
void Peer_Gsl(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  Outputs out(N);
  reference::Workspace<double> ws;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    if (!peers::gsl_nodes(N, kLegendreAlfa.at(flip), 0.0, out.roots.data()))
      return state.SkipWithError("GSL gave no node set");
    reference::matrices(N, out.roots.data(), out.A.data(), out.B.data(), ws);
    benchmark::DoNotOptimize(out.B.data());
  }
}
#endif

#ifdef OCFEM_BENCH_HAVE_BOOST
void Peer_Boost(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  Outputs out(N);
  reference::Workspace<double> ws;
  for (auto _ : state) {
    if (!peers::boost_legendre_nodes(N, out.roots.data()))
      return state.SkipWithError("Boost.Math gave no node set");
    reference::matrices(N, out.roots.data(), out.A.data(), out.B.data(), ws);
    benchmark::DoNotOptimize(out.B.data());
  }
}
#endif

// Boost.Math's nodes with matrices as accurate as "FULL"'s: the library's own barycentric
// kernels (compensated weights and entries, exact diagonals), called directly. The plain
// matrices above cost a tenth of the operations per entry and are that much less accurate (the
// accuracy table at the end); this line sets "FULL" against a peer that delivers what it does.
#ifdef OCFEM_BENCH_HAVE_BOOST
void Peer_BoostAccurate(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  Outputs out(N);
  std::vector<double> w(static_cast<size_t>(N)), low(static_cast<size_t>(N));
  int shift = 0;
  for (auto _ : state) {
    if (!peers::boost_legendre_nodes(N, out.roots.data()))
      return state.SkipWithError("Boost.Math gave no node set");
    ocfem::barycentric_weights(N, out.roots.data(), w.data(), &shift, low.data());
    ocfem::barycentric_matrices(N, out.roots.data(), w.data(), out.A.data(), out.B.data(),
                                low.data());
    benchmark::DoNotOptimize(out.B.data());
  }
}
#endif

// ---------------------------------------------------------------------------------------------
// Special cases with goals.

// N = 10002 in "FULL": the nodes, then both matrices, read once. The counters split the time:
// "roots" computes the nodes, the first "matrixA" computes both matrices and copies A, and
// "matrixB" only copies.
void run_large(benchmark::State& state, bool again) {
  const int N = static_cast<int>(state.range(0));
  host::Element e(plugin());
  std::string why = prepare(e, N, "FULL");
  if (!why.empty()) return state.SkipWithError(why.c_str());
  std::vector<double> roots(static_cast<size_t>(N), 1.0);
  std::vector<double> matrix(static_cast<size_t>(N) * N, 1.0);  // touched: no page faults timed
  if (again) {
    // The element's own buffers filled once: what a host pays for a second parameter set.
    for (int id : {kRoots, kMatrixA, kMatrixB}) {
      if (why.empty()) why = read(e, id, id == kRoots ? roots.data() : matrix.data());
    }
    if (!why.empty()) return state.SkipWithError(why.c_str());
  }
  using Clock = std::chrono::steady_clock;
  double nodesSeconds = 0.0, matrixASeconds = 0.0, matrixBSeconds = 0.0;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    why = set(e, "alfa", kLegendreAlfa.at(flip));
    const Clock::time_point t0 = Clock::now();
    if (why.empty()) why = read(e, kRoots, roots.data());
    const Clock::time_point t1 = Clock::now();
    if (why.empty()) why = read(e, kMatrixA, matrix.data());
    const Clock::time_point t2 = Clock::now();
    if (why.empty()) why = read(e, kMatrixB, matrix.data());
    const Clock::time_point t3 = Clock::now();
    if (!why.empty()) return state.SkipWithError(why.c_str());
    benchmark::DoNotOptimize(matrix.data());
    nodesSeconds += std::chrono::duration<double>(t1 - t0).count();
    matrixASeconds += std::chrono::duration<double>(t2 - t1).count();
    matrixBSeconds += std::chrono::duration<double>(t3 - t2).count();
  }
  const double count = static_cast<double>(state.iterations());
  state.counters["roots_s"] = nodesSeconds / count;
  state.counters["matrixA_s"] = matrixASeconds / count;
  state.counters["matrixB_s"] = matrixBSeconds / count;
}

// The first use of a fresh element: its 2 N^2 doubles of matrices come fresh from the system.
void Full_Large(benchmark::State& state) {
  run_large(state, false);
}

// The same element once more, after a changed "alfa": its buffers are in place.
void Full_LargeAgain(benchmark::State& state) {
  run_large(state, true);
}

// What fresh memory for the two matrices costs by itself: the block from the heap and one write
// to each of its pages.
void Memory_Large(benchmark::State& state) {
  const size_t count =
      2 * static_cast<size_t>(state.range(0)) * static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    std::unique_ptr<double[]> block(new double[count]);
    for (size_t k = 0; k < count; k += 512)
      block[k] = 1.0;
    benchmark::DoNotOptimize(block.get());
  }
}

// One point method call at a point that is no node, on results computed before the loop.
void run_point_method(benchmark::State& state, int id) {
  const int N = static_cast<int>(state.range(0));
  host::Element e(plugin());
  std::string why = prepare(e, N, "FULL");
  Outputs out(N);
  if (why.empty()) why = read(e, kRoots, out.roots.data());
  if (why.empty()) why = read(e, id, out.point.data(), kPoint);
  if (!why.empty()) return state.SkipWithError(why.c_str());
  for (auto _ : state) {
    read(e, id, out.point.data(), kPoint);
    benchmark::DoNotOptimize(out.point.data());
  }
}

void Full_Lagrange(benchmark::State& state) {
  run_point_method(state, kLagrange);
}

void Full_LagrangeDerivative(benchmark::State& state) {
  run_point_method(state, kLagrangeDerivative);
}

// A "FULL" element of N nodes whose node set is read into out.roots; empty on success.
std::string full_nodes(host::Element& e, int N, Outputs& out) {
  std::string why = prepare(e, N, "FULL");
  if (why.empty()) why = read(e, kRoots, out.roots.data());
  return why;
}

// The kernels behind the two point methods, called directly on the plug-in's nodes: the part
// of each call that is arithmetic rather than the plug-in's dispatch and copy.
void run_point_kernel(benchmark::State& state, bool derivative) {
  const int N = static_cast<int>(state.range(0));
  host::Element e(plugin());
  Outputs out(N);
  const std::string why = full_nodes(e, N, out);
  if (!why.empty()) return state.SkipWithError(why.c_str());
  std::vector<double> w(out.roots.size()), d1(w.size()), d2(w.size());
  int shift = 0;
  ocfem::barycentric_weights(N, out.roots.data(), w.data(), &shift);
  for (auto _ : state) {
    ocfem::barycentric_lagrange(N, out.roots.data(), w.data(), shift, kPoint, out.point.data());
    if (derivative)
      ocfem::basis_derivatives(N, out.roots.data(), kPoint, out.point.data(), d1.data(), d2.data());
    benchmark::DoNotOptimize(d1.data());
    benchmark::DoNotOptimize(out.point.data());
  }
}

void FullKernel_Lagrange(benchmark::State& state) {
  run_point_kernel(state, false);
}

void FullKernel_LagrangeDerivative(benchmark::State& state) {
  run_point_kernel(state, true);
}

// A "FULL" recompute that reads the quadrature weights as well; against Peer_Full.
void Full_RecomputeWithWeights(benchmark::State& state) {
  run_recompute(state, "FULL", kLegendreAlfa, true);
}

// The same recompute without reading the weights, which the plug-in then does not compute (it
// settles with the node set that they are finite): the two differ by what the weights cost.
void Full_Recompute(benchmark::State& state) {
  run_recompute(state, "FULL", kLegendreAlfa, false);
}

// The weights' own share of a recompute: the Gauss-Legendre rule (held, as the plug-in holds
// the larger ones, in the shared cache) and interpolatory_weights on the element's nodes.
void Full_RecomputeWeightsKernel(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  host::Element e(plugin());
  Outputs out(N);
  const std::string why = full_nodes(e, N, out);
  if (!why.empty()) return state.SkipWithError(why.c_str());
  std::vector<double> w(out.roots.size());
  int shift = 0;
  ocfem::barycentric_weights(N, out.roots.data(), w.data(), &shift);
  const int m = (N + 1) / 2;
  for (auto _ : state) {
    const auto rule = ocfem::shared_legendre_rule(m);
    if (!rule) return state.SkipWithError("no Gauss-Legendre rule");
    ocfem::interpolatory_weights(N, out.roots.data(), w.data(), shift, m, rule->nodes(),
                                 rule->nodes_low(), rule->weights(), out.weights.data());
    benchmark::DoNotOptimize(out.weights.data());
  }
}

// A host's whole use of one element: create, ("Accuracy" "FULL"), the four parameters each
// changing a value, roots, matrixA, matrixB, destroy. Room for the results is the host's own,
// made once.
constexpr double kUseAlfa = 1.0;
constexpr double kUseBeta = 0.5;

void run_whole_use(benchmark::State& state, bool full, bool boundaryFirst) {
  const int N = static_cast<int>(state.range(0));
  const host::Plugin& p = plugin();
  Outputs out(N);
  for (auto _ : state) {
    host::Element e(p);
    std::string why;
    if (full) why = set_text(e, "Accuracy", "FULL");
    if (boundaryFirst) {
      if (why.empty()) why = set_text(e, "Boundary", "BOTH");
      if (why.empty()) why = set(e, "InternalPoints", N - 2);
    } else {
      if (why.empty()) why = set(e, "InternalPoints", N - 2);
      if (why.empty()) why = set_text(e, "Boundary", "BOTH");
    }
    if (why.empty()) why = set(e, "alfa", kUseAlfa);
    if (why.empty()) why = set(e, "beta", kUseBeta);
    if (why.empty()) why = read(e, kRoots, out.roots.data());
    if (why.empty()) why = read(e, kMatrixA, out.A.data());
    if (why.empty()) why = read(e, kMatrixB, out.B.data());
    if (!why.empty()) return state.SkipWithError(why.c_str());
    benchmark::DoNotOptimize(out.B.data());
  }
}

void WholeUse_Standard_BoundaryFirst(benchmark::State& state) {
  run_whole_use(state, false, true);
}
void WholeUse_Standard_PointsFirst(benchmark::State& state) {
  run_whole_use(state, false, false);
}
void WholeUse_Full_BoundaryFirst(benchmark::State& state) {
  run_whole_use(state, true, true);
}
void WholeUse_Full_PointsFirst(benchmark::State& state) {
  run_whole_use(state, true, false);
}

// One recomputation of the same element: just the kernels' work, on buffers made once.
struct Kernels {
  int N, n;
  std::vector<double> x, A, B, w;
  int shift = 0;
  explicit Kernels(int nodal)
      : N(nodal),
        n(nodal - 2),
        x(static_cast<size_t>(nodal)),
        A(static_cast<size_t>(nodal) * nodal),
        B(A.size()),
        w(x.size()) {}

  // The "FULL" node set and its barycentric matrices.
  bool full(double alfa, double beta) {
    x[0] = 0.0;
    x[static_cast<size_t>(N) - 1] = 1.0;
    if (!ocfem::gauss_jacobi_zeros(n, alfa, beta, x.data() + 1)) return false;
    ocfem::barycentric_weights(N, x.data(), w.data(), &shift);
    ocfem::barycentric_matrices(N, x.data(), w.data(), A.data(), B.data());
    return true;
  }
  // The fixed order where it is valid (its zeros proven), the "FULL" work where it is not.
  bool standard(double alfa, double beta) {
    const bool valid = ocfem::jacobi_roots_checked(&n, &N, &alfa, &beta, x.data());
    if (!valid) return full(alfa, beta);
    if (ocfem::collocation_matrices_checked(&N, x.data(), A.data(), B.data())) return true;
    ocfem::barycentric_weights(N, x.data(), w.data(), &shift);
    ocfem::barycentric_matrices(N, x.data(), w.data(), A.data(), B.data());
    return true;
  }
};

// One recomputation of the same element through the plug-in, on an element made once: "alfa"
// moves between two values of the same kind as the whole use's (neither equal to beta), then the
// host reads roots, matrixA, matrixB into the same room. The whole use differs from it by
// create, three more sets, fresh buffers and destroy: what a host pays for using an element once.
void run_one_recompute(benchmark::State& state, bool full) {
  const int N = static_cast<int>(state.range(0));
  host::Element e(plugin());
  std::string why = prepare(e, N, full ? "FULL" : "STANDARD", kUseAlfa, kUseBeta);
  if (!why.empty()) return state.SkipWithError(why.c_str());
  Outputs out(N);
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    why = recompute(e, out, flip ? kUseAlfa : kUseAlfa + 0x1p-40, false);
    if (!why.empty()) return state.SkipWithError(why.c_str());
  }
}

void OneRecompute_Standard(benchmark::State& state) {
  run_one_recompute(state, false);
}
void OneRecompute_Full(benchmark::State& state) {
  run_one_recompute(state, true);
}

// Full_Large's element (Legendre) through the kernels alone, for the split of its time.
void FullKernels_Large(benchmark::State& state) {
  Kernels k(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (!k.full(0.0, 0.0)) return state.SkipWithError("no accurate zeros from gauss_jacobi_zeros");
    benchmark::DoNotOptimize(k.B.data());
  }
}

// ---------------------------------------------------------------------------------------------
// Each result on its own: what a read computes, against the kernels it needs.

const std::vector<long> kZerosSizes = {100, 1000, 10000};  // n, the zeros
const std::vector<long> kBoundarySizes = {100, 1000, 10000};
const std::vector<long> kMatrixSizes = {12, 32, 100, 400, 1000};

// A "FULL" element of n zeros and both end points: after each change of "alfa" a roots read
// alone, which computes the zeros and nothing else.
void FullRoots_AfterAlfa(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  host::Element e(plugin());
  std::string why = prepare(e, n + 2, "FULL");
  if (!why.empty()) return state.SkipWithError(why.c_str());
  std::vector<double> roots(static_cast<size_t>(n) + 2);
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    why = set(e, "alfa", kLegendreAlfa.at(flip));
    if (why.empty()) why = read(e, kRoots, roots.data());
    if (!why.empty()) return state.SkipWithError(why.c_str());
    benchmark::DoNotOptimize(roots.data());
  }
}

// The zeros kernel alone, the one the plug-in calls for "FULL", on the same parameters, into an
// array with the end points kept from one call to the next as the plug-in keeps its buffers; in
// the same process, so with the same number of threads.
void FullRoots_ZerosKernel(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<double> x(static_cast<size_t>(n) + 2);
  x.back() = 1.0;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    if (!ocfem::gauss_jacobi_zeros_to_one(n, kLegendreAlfa.at(flip), 0.0, x.data() + 1))
      return state.SkipWithError("no accurate zeros from gauss_jacobi_zeros");
    benchmark::DoNotOptimize(x.data());
  }
}

#ifdef OCFEM_BENCH_HAVE_BOOST
// Boost.Math's Legendre zeros (legendre_p_zeros) for the same node set.
void FullRoots_Boost(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<double> x(static_cast<size_t>(n) + 2);
  for (auto _ : state) {
    if (!peers::boost_legendre_nodes(n + 2, x.data()))
      return state.SkipWithError("Boost.Math gave no node set");
    benchmark::DoNotOptimize(x.data());
  }
}
#endif

// A "FULL" element of N - 2 zeros with both end points whose roots have been read once, so that
// its zeros are kept: "" or why not.
std::string with_roots_read(host::Element& e, int N, std::vector<double>& roots) {
  const std::string why = prepare(e, N, "FULL");
  return why.empty() ? read(e, kRoots, roots.data()) : why;
}

// "Boundary" between "BOTH" and "LOWER" on a "FULL" element of N - 2 zeros, then a roots read:
// the zeros stay, and the node set is laid out around them again.
void BoundaryRoots_Change(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  host::Element e(plugin());
  std::vector<double> roots(static_cast<size_t>(N));
  std::string why = with_roots_read(e, N, roots);
  if (!why.empty()) return state.SkipWithError(why.c_str());
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    why = set_text(e, "Boundary", flip ? "LOWER" : "BOTH");
    if (why.empty()) why = read(e, kRoots, roots.data());
    if (!why.empty()) return state.SkipWithError(why.c_str());
    benchmark::DoNotOptimize(roots.data());
  }
}

// The copy alone: a roots read of the same element with its results kept (computed by a first
// read before the loop, as in BoundaryRoots_Change: at N = 10000 the zeros take milliseconds).
void BoundaryRoots_Copy(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  host::Element e(plugin());
  std::vector<double> roots(static_cast<size_t>(N));
  std::string why = with_roots_read(e, N, roots);
  if (!why.empty()) return state.SkipWithError(why.c_str());
  for (auto _ : state) {
    why = read(e, kRoots, roots.data());
    if (!why.empty()) return state.SkipWithError(why.c_str());
    benchmark::DoNotOptimize(roots.data());
  }
}

// Two workloads in one case, timed in turns: `block` calls of the first, then as many of the
// second, each iteration. A shared machine's changing load then falls on both alike; the
// counters give each one's time per call (medians over the iterations) and the median of the
// iterations' ratios, which the goals' tables set beside the ratio of the separate cases.
template <class First, class Second>
void run_paired(benchmark::State& state, int block, First first, Second second) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> a, b, ratio;
  std::string why;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    for (int k = 0; k < block && why.empty(); ++k)
      why = first();
    const Clock::time_point t1 = Clock::now();
    for (int k = 0; k < block && why.empty(); ++k)
      why = second();
    const Clock::time_point t2 = Clock::now();
    if (!why.empty()) return state.SkipWithError(why.c_str());
    a.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / block);
    b.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count() / block);
    ratio.push_back(a.back() / b.back());
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1.0 : v[v.size() / 2];
  };
  state.counters["first_us"] = median(a);
  state.counters["second_us"] = median(b);
  state.counters["ratio"] = median(ratio);
}

// Recompute_Library and Recompute_Plain in turns.
void Paired_Recompute(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  host::Element e(plugin());
  std::string why = prepare(e, N, "STANDARD");
  if (!why.empty()) return state.SkipWithError(why.c_str());
  Outputs out(N);
  Plain p;
  bool flipLibrary = false, flipPlain = false;
  const auto library = [&] {
    flipLibrary = !flipLibrary;
    return recompute(e, out, kPairAlfa.at(flipLibrary), false);
  };
  const auto plainOrder = [&] {
    flipPlain = !flipPlain;
    p.recompute(N - 2, N, kPairAlfa.at(flipPlain), 0.0);
    benchmark::DoNotOptimize(p.A.data());
    return std::string();
  };
  run_paired(state, 1, library, plainOrder);
}

// Roots_Checked and Roots_Library in turns: the first less the second is what the node-set
// proof costs.
void Paired_Proof(benchmark::State& state) {
  int N = static_cast<int>(state.range(0)), n = N - 2;
  double alfa = 0.0, beta = 0.0;
  std::vector<double> x(static_cast<size_t>(N));
  const auto checked = [&] {
    const bool valid = ocfem::jacobi_roots_checked(&n, &N, &alfa, &beta, x.data());
    benchmark::DoNotOptimize(valid);
    benchmark::DoNotOptimize(x.data());
    return std::string();
  };
  const auto bare = [&] {
    ocfem::jacobi_roots(&n, &N, &alfa, &beta, x.data());
    benchmark::DoNotOptimize(x.data());
    return std::string();
  };
  run_paired(state, 1, checked, bare);
}

// FullRoots_AfterAlfa and FullRoots_ZerosKernel in turns.
void Paired_FullRoots(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  host::Element e(plugin());
  std::string why = prepare(e, n + 2, "FULL");
  if (!why.empty()) return state.SkipWithError(why.c_str());
  std::vector<double> roots(static_cast<size_t>(n) + 2), x(roots.size());
  x.back() = 1.0;
  bool flipRead = false, flipKernel = false;
  const auto readAfterAlfa = [&] {
    flipRead = !flipRead;
    std::string w = set(e, "alfa", kLegendreAlfa.at(flipRead));
    if (w.empty()) w = read(e, kRoots, roots.data());
    benchmark::DoNotOptimize(roots.data());
    return w;
  };
  const auto kernel = [&] {
    flipKernel = !flipKernel;
    const bool ok =
        ocfem::gauss_jacobi_zeros_to_one(n, kLegendreAlfa.at(flipKernel), 0.0, x.data() + 1);
    benchmark::DoNotOptimize(x.data());
    return ok ? std::string() : std::string("no accurate zeros from gauss_jacobi_zeros_to_one");
  };
  run_paired(state, 1, readAfterAlfa, kernel);
}

// BoundaryRoots_Change and BoundaryRoots_Copy in turns, in blocks long enough for the clock.
void Paired_BoundaryRoots(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  host::Element e(plugin());
  std::string why = prepare(e, N, "FULL");
  std::vector<double> roots(static_cast<size_t>(N));
  if (why.empty()) why = read(e, kRoots, roots.data());
  if (!why.empty()) return state.SkipWithError(why.c_str());
  bool flip = false;
  const auto changeAndRead = [&] {
    flip = !flip;
    std::string w = set_text(e, "Boundary", flip ? "LOWER" : "BOTH");
    if (w.empty()) w = read(e, kRoots, roots.data());
    benchmark::DoNotOptimize(roots.data());
    return w;
  };
  const auto readKept = [&] {
    std::string w = read(e, kRoots, roots.data());
    benchmark::DoNotOptimize(roots.data());
    return w;
  };
  // An even block: each ends on "BOTH", whose N the copies read.
  run_paired(state, N >= 10000 ? 16 : 512, changeAndRead, readKept);
}

// After each change of "alfa" on a "FULL" element: "matrixA" alone, or "matrixA" then "matrixB".
void run_matrix_reads(benchmark::State& state, bool withB) {
  const int N = static_cast<int>(state.range(0));
  host::Element e(plugin());
  std::string why = prepare(e, N, "FULL");
  if (!why.empty()) return state.SkipWithError(why.c_str());
  Outputs out(N);
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    why = set(e, "alfa", kLegendreAlfa.at(flip));
    if (why.empty()) why = read(e, kMatrixA, out.A.data());
    if (why.empty() && withB) why = read(e, kMatrixB, out.B.data());
    if (!why.empty()) return state.SkipWithError(why.c_str());
    benchmark::DoNotOptimize(out.A.data());
  }
}

void MatrixReads_AOnly(benchmark::State& state) {
  run_matrix_reads(state, false);
}
void MatrixReads_AThenB(benchmark::State& state) {
  run_matrix_reads(state, true);
}

// The matrix kernels alone on a Legendre node set with the weights' low parts, as the plug-in
// calls them: both at once, "matrixA" then "matrixB" (two passes), and A alone.
enum class MatrixKernels { kBoth, kAThenB, kAAlone };

void run_matrix_kernels(benchmark::State& state, MatrixKernels which) {
  const int N = static_cast<int>(state.range(0));
  std::vector<double> x(static_cast<size_t>(N)), w(x.size()), low(x.size()), kept(2 * x.size());
  std::vector<double> A(x.size() * x.size()), B(A.size());
  x[0] = 0.0;
  x.back() = 1.0;
  int shift = 0;
  if (!ocfem::gauss_jacobi_zeros(N - 2, 0.0, 0.0, x.data() + 1))
    return state.SkipWithError("no node set");
  ocfem::barycentric_weights(N, x.data(), w.data(), &shift, low.data());
  for (auto _ : state) {
    if (which == MatrixKernels::kBoth) {
      ocfem::barycentric_matrices(N, x.data(), w.data(), A.data(), B.data(), low.data());
    } else {
      ocfem::barycentric_matrix_a(N, x.data(), w.data(), A.data(), B.data(), kept.data(),
                                  low.data());
      if (which == MatrixKernels::kAThenB)
        ocfem::barycentric_matrix_b(N, x.data(), w.data(), A.data(), B.data(), kept.data(),
                                    low.data());
    }
    benchmark::DoNotOptimize(A.data());
    benchmark::DoNotOptimize(B.data());
  }
}

void MatrixKernels_Both(benchmark::State& state) {
  run_matrix_kernels(state, MatrixKernels::kBoth);
}
void MatrixKernels_AThenB(benchmark::State& state) {
  run_matrix_kernels(state, MatrixKernels::kAThenB);
}
void MatrixKernels_AAlone(benchmark::State& state) {
  run_matrix_kernels(state, MatrixKernels::kAAlone);
}

// ---------------------------------------------------------------------------------------------
// Tables.

// Each case's time in microseconds, by function name and argument.
// Every repetition of every case; a case's time is the median of its repetitions. Goals get a
// verdict only from interleaved repetitions (--benchmark_enable_random_interleaving=true and at
// least kJudgedRepetitions): on a shared machine one sequential run swings 2-3 times.
constexpr size_t kJudgedRepetitions = 5;

class Collector : public benchmark::ConsoleReporter {
 public:
  explicit Collector(bool interleaved) : interleaved_(interleaved) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      const double toMicroseconds =
          1e6 / benchmark::GetTimeUnitMultiplier(r.time_unit);  // unit -> seconds -> us
      times_[key(r.run_name.function_name, std::stol(r.run_name.args))].push_back(
          r.GetAdjustedRealTime() * toMicroseconds);
      for (const auto& [name, counter] : r.counters)
        counters_[key(r.run_name.function_name + "." + name, std::stol(r.run_name.args))].push_back(
            counter.value);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Time in microseconds (the median of the repetitions), or a negative value for a case that
  // did not run.
  double time(const std::string& name, long N) const { return median_of(times_, key(name, N)); }
  // The same by "name/N", every such key that ran, a case's fastest repetition and their number.
  double time(const std::string& k) const { return median_of(times_, k); }
  std::vector<std::string> keys() const {
    std::vector<std::string> all;
    for (const auto& entry : times_)
      all.push_back(entry.first);
    return all;
  }
  double fastest(const std::string& k) const {
    const auto it = times_.find(k);
    if (it == times_.end() || it->second.empty()) return -1.0;
    return *std::min_element(it->second.begin(), it->second.end());
  }
  size_t repetitions(const std::string& k) const {
    const auto it = times_.find(k);
    return it == times_.end() ? 0 : it->second.size();
  }
  // Whether a case's median may be judged against a goal.
  bool judged(const std::string& name, long N) const {
    const auto it = times_.find(key(name, N));
    return interleaved_ && it != times_.end() && it->second.size() >= kJudgedRepetitions;
  }
  bool interleaved() const { return interleaved_; }
  // A counter's median over the repetitions, or a negative value.
  double counter(const std::string& name, long N) const {
    return median_of(counters_, key(name, N));
  }

 private:
  using Figures = std::map<std::string, std::vector<double>>;
  static std::string key(const std::string& name, long N) { return name + "/" + std::to_string(N); }
  static double median_of(const Figures& figures, const std::string& k) {
    const auto it = figures.find(k);
    if (it == figures.end() || it->second.empty()) return -1.0;
    std::vector<double> t = it->second;
    std::sort(t.begin(), t.end());
    const size_t m = t.size() / 2;
    return t.size() % 2 ? t[m] : 0.5 * (t[m - 1] + t[m]);
  }
  bool interleaved_;
  Figures times_;
  Figures counters_;
};

void print_header(const char* title, const std::vector<long>& sizes) {
  std::printf("\n%-26s", title);
  for (long N : sizes)
    std::printf(" %11s", ("N=" + std::to_string(N)).c_str());
  std::printf("\n");
}

// One row of a table: the label, then value(N) for each size, "-" where it is negative (a case
// that did not run); times below 1 us with four decimals, the small cases taking a few ns.
template <class Value>
void print_row(const char* label, const std::vector<long>& sizes, bool times, Value value) {
  std::printf("  %-24s", label);
  for (long N : sizes) {
    const double v = value(N);
    if (v < 0.0)
      std::printf(" %11s", "-");
    else
      std::printf(!times ? " %11.3f" : v < 1.0 ? " %11.4f" : " %11.2f", v);
  }
  std::printf("\n");
}

void print_times(const Collector& c, const char* label, const std::string& name,
                 const std::vector<long>& sizes) {
  print_row(label, sizes, true, [&](long N) { return c.time(name, N); });
}

void print_ratios(const Collector& c, const char* label, const std::string& top,
                  const std::string& bottom, const std::vector<long>& sizes) {
  print_row(label, sizes, false, [&](long N) {
    const double a = c.time(top, N), b = c.time(bottom, N);
    return a < 0.0 || !(b > 0.0) ? -1.0 : a / b;
  });
}

// A counter's medians over the repetitions.
void print_counters(const Collector& c, const char* label, const std::string& name,
                    const std::vector<long>& sizes) {
  print_row(label, sizes, false, [&](long N) { return c.counter(name, N); });
}

// A figure with its unit, or "-" for a case that did not run.
std::string shown(double value, const char* format) {
  if (value < 0.0) return "-";
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// "met" or "NOT MET" for a median of interleaved repetitions; nothing for a single run.
const char* verdict(bool judged, double value, double goal) {
  if (value < 0.0) return "not run";
  if (!judged) return "";
  return value <= goal ? "met" : "NOT MET";
}

void goal_line(const std::string& label, const std::string& measured, const char* goal,
               const char* met) {
  std::printf("  %-48s %24s %12s  %s\n", label.c_str(), measured.c_str(), goal, met);
}

// The library against the plain order, with the proof's share of a "STANDARD" recompute.
void table_pairs(const Collector& c) {
  std::printf("\n==== Library against the plain order (times in us)\n");
  for (const char* name : {"Recompute", "Roots", "Matrices", "Lagrange", "CopyOut", "HostUse"}) {
    const std::string library = std::string(name) + "_Library";
    const std::string plainName = std::string(name) + "_Plain";
    print_header(name, kSizes);
    print_times(c, "library", library, kSizes);
    print_times(c, "plain", plainName, kSizes);
    print_ratios(c, "library / plain", library, plainName, kSizes);
    if (std::string(name) == "Roots") {
      // What the plug-in calls for "STANDARD": the zeros with the proof that they are valid.
      print_times(c, "checked", "Roots_Checked", kSizes);
      print_ratios(c, "checked / plain", "Roots_Checked", plainName, kSizes);
    }
    if (std::string(name) == "Recompute") {
      // The node-set proof's share of a "STANDARD" recompute: checked zeros less plain zeros.
      std::printf("  %-24s", "proof's share");
      for (long N : kSizes) {
        const double checked = c.time("Roots_Checked", N);
        const double bare = c.time("Roots_Library", N);
        const double whole = c.time(library, N);
        if (checked < 0.0 || bare < 0.0 || whole <= 0.0) {
          std::printf(" %11s", "-");
          continue;
        }
        std::printf(" %10.1f%%", 100.0 * (checked - bare) / whole);
      }
      std::printf("\n");
      // The same from the paired cases: each pair timed in turns within one case.
      print_counters(c, "paired library / plain", "Paired_Recompute.ratio", kSizes);
      print_row("paired proof's share, %", kSizes, false, [&](long N) {
        const double checked = c.counter("Paired_Proof.first_us", N);
        const double bare = c.counter("Paired_Proof.second_us", N);
        const double whole = c.counter("Paired_Recompute.first_us", N);
        return checked < 0.0 || bare < 0.0 || !(whole > 0.0) ? -1.0
                                                             : 100.0 * (checked - bare) / whole;
      });
    }
    if (std::string(name) == "Matrices") {
      // What the plug-in calls: the same matrices with the proof that they stayed in range.
      print_times(c, "checked", "Matrices_Checked", kSizes);
      print_ratios(c, "checked / plain", "Matrices_Checked", plainName, kSizes);
    }
  }

  std::printf("  one entry call alone (calc \"NodalPoints\", one double out): %.4f us\n",
              c.time("EntryCall_Library", 1));
}

// "FULL" against its peers.
void table_peers(const Collector& c) {
  std::printf("\n==== Recompute with roots, matrixA, matrixB read: \"FULL\" against peers (us)\n");
  print_header("Peers", kPeerSizes);
  print_times(c, "FULL (plug-in)", "Peer_Full", kPeerSizes);
  print_times(c, "STANDARD (plug-in)", "Peer_Standard", kPeerSizes);
  print_times(c, "GSL + matrices", "Peer_Gsl", kPeerSizes);
  print_times(c, "Boost.Math + matrices", "Peer_Boost", kPeerSizes);
  print_times(c, "Boost + FULL's matrices", "Peer_BoostAccurate", kPeerSizes);
  print_ratios(c, "FULL / GSL", "Peer_Full", "Peer_Gsl", kPeerSizes);
  print_ratios(c, "FULL / Boost", "Peer_Full", "Peer_Boost", kPeerSizes);
  print_ratios(c, "FULL / that", "Peer_Full", "Peer_BoostAccurate", kPeerSizes);
  print_ratios(c, "FULL / STANDARD", "Peer_Full", "Peer_Standard", kPeerSizes);
}

// The single cases and their goals.
void table_goals(const Collector& c) {
  std::printf("\n==== Single cases and their goals\n");
  if (!c.interleaved())
    std::printf(
        "  (verdicts only from medians of interleaved repetitions: run with "
        "--benchmark_repetitions=%zu --benchmark_enable_random_interleaving=true)\n",
        kJudgedRepetitions);
  goal_line("case", "measured", "goal", "");
  const double large = c.time("Full_Large", kLargeN);
  goal_line("FULL N = 10002: roots, matrixA, matrixB", shown(large / 1e3, "%.1f ms"), "< 1000 ms",
            verdict(c.judged("Full_Large", kLargeN), large, 1e6));
  const double nodesS = c.counter("Full_Large.roots_s", kLargeN);
  if (nodesS >= 0.0) {
    goal_line("  roots (computes the nodes)", shown(nodesS * 1e3, "%.1f ms"), "", "");
    goal_line("  matrixA (computes both matrices, copies A)",
              shown(c.counter("Full_Large.matrixA_s", kLargeN) * 1e3, "%.1f ms"), "", "");
    goal_line("  matrixB (copies B)",
              shown(c.counter("Full_Large.matrixB_s", kLargeN) * 1e3, "%.1f ms"), "", "");
  }
  goal_line("  the kernels alone: zeros, weights, matrices",
            shown(c.time("FullKernels_Large", kLargeN) / 1e3, "%.1f ms"), "", "");
  goal_line("  fresh memory for the matrices alone (heap, one write a page)",
            shown(c.time("Memory_Large", kLargeN) / 1e3, "%.1f ms"), "", "");
  const double again = c.time("Full_LargeAgain", kLargeN);
  goal_line("FULL N = 10002 again, its buffers in place", shown(again / 1e3, "%.1f ms"),
            "< 1000 ms", verdict(c.judged("Full_LargeAgain", kLargeN), again, 1e6));
  const double lagrange = c.time("Full_Lagrange", 1000);
  goal_line("FULL \"Lagrange\" N = 1000", shown(lagrange, "%.2f us"), "< 5 us",
            verdict(c.judged("Full_Lagrange", 1000), lagrange, 5.0));
  goal_line("  the kernel alone (barycentric_lagrange)",
            shown(c.time("FullKernel_Lagrange", 1000), "%.2f us"), "", "");
  const double derivative = c.time("Full_LagrangeDerivative", 1000);
  goal_line("FULL \"LagrangeDerivative\" N = 1000", shown(derivative, "%.2f us"), "< 10 us",
            verdict(c.judged("Full_LagrangeDerivative", 1000), derivative, 10.0));
  goal_line("  the kernels alone (basis, then its derivatives)",
            shown(c.time("FullKernel_LagrangeDerivative", 1000), "%.2f us"), "", "");
  // The weights are computed when read: what reading them adds to a recompute.
  for (long N : {32L, 400L}) {
    const double with = c.time("Full_RecomputeWithWeights", N);
    const double without = c.time("Full_Recompute", N);
    const bool ran = with >= 0.0 && without > 0.0;
    const double added = ran ? 100.0 * (with - without) / without : -1.0;
    char measured[64] = "-";
    if (ran) std::snprintf(measured, sizeof measured, "%+.1f %%", added);
    goal_line(
        "FULL recompute + \"weights\", N = " + std::to_string(N), measured, "<= +20 %",
        ran ? verdict(c.judged("Full_RecomputeWithWeights", N) && c.judged("Full_Recompute", N),
                      added, 20.0)
            : "not run");
    goal_line("  with / without \"weights\"",
              shown(with, "%.1f us") + " / " + (ran ? shown(without, "%.1f us") : "-"), "", "");
    goal_line("  the weights' kernel alone (rule held, nodes given)",
              shown(c.time("Full_RecomputeWeightsKernel", N), "%.1f us"), "", "");
  }
}

// Each result on its own: the reads against the kernels they need.
void table_own_results(const Collector& c) {
  std::printf("\n==== Each result on its own (us)\n");
  print_header("FULL roots after alfa (n)", kZerosSizes);
  print_times(c, "roots read", "FullRoots_AfterAlfa", kZerosSizes);
  print_times(c, "zeros kernel alone", "FullRoots_ZerosKernel", kZerosSizes);
  print_times(c, "Boost legendre_p_zeros", "FullRoots_Boost", kZerosSizes);
  print_ratios(c, "read / kernel (<= 1.1)", "FullRoots_AfterAlfa", "FullRoots_ZerosKernel",
               kZerosSizes);
  print_ratios(c, "read / Boost (<= 0.25)", "FullRoots_AfterAlfa", "FullRoots_Boost", kZerosSizes);
  print_counters(c, "paired read / kernel", "Paired_FullRoots.ratio", kZerosSizes);
  print_header("Boundary, then roots (N)", kBoundarySizes);
  print_times(c, "change + read", "BoundaryRoots_Change", kBoundarySizes);
  print_times(c, "read of kept roots", "BoundaryRoots_Copy", kBoundarySizes);
  print_ratios(c, "ratio (<= 1.1)", "BoundaryRoots_Change", "BoundaryRoots_Copy", kBoundarySizes);
  print_counters(c, "paired ratio", "Paired_BoundaryRoots.ratio", kBoundarySizes);
  print_header("FULL matrices after alfa (N)", kMatrixSizes);
  print_times(c, "matrixA alone", "MatrixReads_AOnly", kMatrixSizes);
  print_times(c, "matrixA, matrixB", "MatrixReads_AThenB", kMatrixSizes);
  print_ratios(c, "ratio (<= 0.75)", "MatrixReads_AOnly", "MatrixReads_AThenB", kMatrixSizes);
  print_header("FULL matrix kernels (N)", kMatrixSizes);
  print_times(c, "both at once", "MatrixKernels_Both", kMatrixSizes);
  print_times(c, "A, then B", "MatrixKernels_AThenB", kMatrixSizes);
  print_times(c, "A alone", "MatrixKernels_AAlone", kMatrixSizes);
  print_ratios(c, "A, then B / both (<= 1.05)", "MatrixKernels_AThenB", "MatrixKernels_Both",
               kMatrixSizes);
  print_ratios(c, "A alone / A, then B (<= 0.75)", "MatrixKernels_AAlone", "MatrixKernels_AThenB",
               kMatrixSizes);
}

// The whole use of an element against one recompute.
void table_whole_use(const Collector& c) {
  std::printf("\n==== Whole use of an element / one recompute (goal <= 1.1)\n");
  print_header("Whole use (us)", kWholeUseSizes);
  print_times(c, "STANDARD Boundary first", "WholeUse_Standard_BoundaryFirst", kWholeUseSizes);
  print_times(c, "STANDARD points first", "WholeUse_Standard_PointsFirst", kWholeUseSizes);
  print_times(c, "STANDARD one recompute", "OneRecompute_Standard", kWholeUseSizes);
  print_times(c, "FULL Boundary first", "WholeUse_Full_BoundaryFirst", kWholeUseSizes);
  print_times(c, "FULL points first", "WholeUse_Full_PointsFirst", kWholeUseSizes);
  print_times(c, "FULL one recompute", "OneRecompute_Full", kWholeUseSizes);
  print_header("Ratios (goal <= 1.1)", kWholeUseSizes);
  print_ratios(c, "STANDARD Boundary first", "WholeUse_Standard_BoundaryFirst",
               "OneRecompute_Standard", kWholeUseSizes);
  print_ratios(c, "STANDARD points first", "WholeUse_Standard_PointsFirst", "OneRecompute_Standard",
               kWholeUseSizes);
  print_ratios(c, "FULL Boundary first", "WholeUse_Full_BoundaryFirst", "OneRecompute_Full",
               kWholeUseSizes);
  print_ratios(c, "FULL points first", "WholeUse_Full_PointsFirst", "OneRecompute_Full",
               kWholeUseSizes);
}

void tables(const Collector& c) {
  table_pairs(c);
  table_peers(c);
  table_goals(c);
  table_own_results(c);
  table_whole_use(c);
}

// Every entry point of the driven library once.
void warm_up_plugin(int N, Outputs& out) {
  host::Element e(plugin());
  prepare(e, N, "FULL");
  for (int id : {kRoots, kMatrixA, kMatrixB, kWeights})
    read(e, id, out.A.data());
  for (int id : {kLagrange, kLagrangeDerivative})
    read(e, id, out.point.data(), kPoint);
}

// A single-iteration run (as in CI) would otherwise time the first call's symbol binding and
// page faults in whichever case comes first: every code path runs once before the cases.
void warm_up() {
  const int N = 12;
  Outputs out(N);
  reference::Workspace<double> ws;
  if (peers::gsl_nodes(N, kAlfaA, 0.0, out.roots.data()))
    reference::matrices(N, out.roots.data(), out.A.data(), out.B.data(), ws);
  peers::boost_legendre_nodes(N, out.roots.data());
  Kernels k(N);
  k.standard(kUseAlfa, kUseBeta);
  k.full(kUseAlfa, kUseBeta);
  Plain p;
  p.recompute(N - 2, N, kAlfaA, 0.0);
  warm_up_plugin(N, out);
  if (before_after::library()) {
    const before_after::Driving scope;
    warm_up_plugin(N, out);
  }
}

}  // namespace

#define OCFEM_KERNEL_CASE(name, sizes) \
  BENCHMARK(name)->ArgsProduct({sizes})->Unit(benchmark::kMicrosecond)

OCFEM_KERNEL_CASE(Recompute_Plain, kSizes);
OCFEM_KERNEL_CASE(Roots_Library, kSizes);
OCFEM_KERNEL_CASE(Roots_Plain, kSizes);
OCFEM_KERNEL_CASE(Roots_Checked, kSizes);
OCFEM_KERNEL_CASE(Matrices_Library, kSizes);
OCFEM_KERNEL_CASE(Matrices_Plain, kSizes);
OCFEM_KERNEL_CASE(Matrices_Checked, kSizes);
OCFEM_KERNEL_CASE(Lagrange_Library, kSizes);
OCFEM_KERNEL_CASE(Lagrange_Plain, kSizes);
OCFEM_KERNEL_CASE(CopyOut_Plain, kSizes);
OCFEM_KERNEL_CASE(HostUse_Plain, kSizes);
#ifdef OCFEM_BENCH_HAVE_GSL
OCFEM_KERNEL_CASE(Peer_Gsl, kPeerSizes);
#endif
#ifdef OCFEM_BENCH_HAVE_BOOST
OCFEM_KERNEL_CASE(Peer_Boost, kPeerSizes);
OCFEM_KERNEL_CASE(Peer_BoostAccurate, kPeerSizes);
#endif

BENCHMARK(Memory_Large)->Arg(kLargeN)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FullKernels_Large)->Arg(kLargeN)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FullKernel_Lagrange)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(FullKernel_LagrangeDerivative)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Full_RecomputeWeightsKernel)->Arg(32)->Arg(400)->Unit(benchmark::kMicrosecond);
OCFEM_KERNEL_CASE(FullRoots_ZerosKernel, kZerosSizes);
#ifdef OCFEM_BENCH_HAVE_BOOST
BENCHMARK(FullRoots_Boost)->Arg(1000)->Unit(benchmark::kMicrosecond);
#endif
OCFEM_KERNEL_CASE(Paired_Proof, kSizes);
OCFEM_KERNEL_CASE(MatrixKernels_Both, kMatrixSizes);
OCFEM_KERNEL_CASE(MatrixKernels_AThenB, kMatrixSizes);
OCFEM_KERNEL_CASE(MatrixKernels_AAlone, kMatrixSizes);

namespace {

// The cases that time the plug-in's entry points, each with its "Before_" twin when
// OCFEM_BENCH_BEFORE names a library (registered at run time, after the kernels' cases).
void register_plugin_cases() {
  using before_after::plugin_case;
  const before_after::Shape pairs{kSizes}, peers{kPeerSizes}, zeros{kZerosSizes},
      boundary{kBoundarySizes}, matrices{kMatrixSizes}, wholeUse{kWholeUseSizes},
      large{{kLargeN}, benchmark::kMillisecond, true};
  plugin_case("Recompute_Library", Recompute_Library, pairs);
  plugin_case("CopyOut_Library", CopyOut_Library, pairs);
  plugin_case("HostUse_Library", HostUse_Library, pairs);
  plugin_case("EntryCall_Library", EntryCall_Library, {{1}});
  plugin_case("Peer_Full", Peer_Full, peers);
  plugin_case("Peer_Standard", Peer_Standard, peers);
  plugin_case("Full_Large", Full_Large, large);
  plugin_case("Full_LargeAgain", Full_LargeAgain, large);
  plugin_case("Full_Lagrange", Full_Lagrange, {{1000}});
  plugin_case("Full_LagrangeDerivative", Full_LagrangeDerivative, {{1000}});
  plugin_case("Full_RecomputeWithWeights", Full_RecomputeWithWeights, {{32, 400}});
  plugin_case("Full_Recompute", Full_Recompute, {{32, 400}});
  plugin_case("FullRoots_AfterAlfa", FullRoots_AfterAlfa, zeros);
  plugin_case("BoundaryRoots_Change", BoundaryRoots_Change, boundary);
  plugin_case("BoundaryRoots_Copy", BoundaryRoots_Copy, boundary);
  plugin_case("Paired_Recompute", Paired_Recompute, pairs);
  plugin_case("Paired_FullRoots", Paired_FullRoots, zeros);
  plugin_case("Paired_BoundaryRoots", Paired_BoundaryRoots, boundary);
  plugin_case("MatrixReads_AOnly", MatrixReads_AOnly, matrices);
  plugin_case("MatrixReads_AThenB", MatrixReads_AThenB, matrices);
  plugin_case("WholeUse_Standard_BoundaryFirst", WholeUse_Standard_BoundaryFirst, wholeUse);
  plugin_case("WholeUse_Standard_PointsFirst", WholeUse_Standard_PointsFirst, wholeUse);
  plugin_case("OneRecompute_Standard", OneRecompute_Standard, wholeUse);
  plugin_case("WholeUse_Full_BoundaryFirst", WholeUse_Full_BoundaryFirst, wholeUse);
  plugin_case("WholeUse_Full_PointsFirst", WholeUse_Full_PointsFirst, wholeUse);
  plugin_case("OneRecompute_Full", OneRecompute_Full, wholeUse);
}

}  // namespace

int main(int argc, char** argv) {
  bool interleaved = false;  // read before Initialize takes the benchmark's flags out
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--benchmark_enable_random_interleaving=true" ||
        a == "--benchmark_enable_random_interleaving=1" ||
        a == "--benchmark_enable_random_interleaving")
      interleaved = true;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  register_plugin_cases();
  if (!peers::have_gsl()) std::printf("GSL not built in: no GSL peer cases\n");
  if (!peers::have_boost()) std::printf("Boost.Math not built in: no Boost peer cases\n");
  warm_up();
  Collector collector(interleaved);
  benchmark::RunSpecifiedBenchmarks(&collector);
  tables(collector);
  accuracy::print_table();
  before_after::print_table(collector);
  benchmark::Shutdown();
  return 0;
}
