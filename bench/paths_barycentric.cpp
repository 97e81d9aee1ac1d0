// The barycentric kernels' special paths against the general one on the cases each serves, in
// one process (run with --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
// and compare medians):
//  - Paths_Weights_Small / _General: the weights of small elements (N <= 16) by their own path
//    against the general kernels, both with the exact products the processor runs fastest;
//  - Paths_Fused_* / Paths_Split_*: exact products by fused multiply-add against Veltkamp's
//    splitting, in the weights (general path), the matrices and the quadrature weights;
//  - Paths_Matrices_TwoPasses / _AThenBoth: A, then B from what A's pass kept, against A alone
//    and then both matrices again (a host that reads "matrixA" before "matrixB");
//  - Paths_Matrices_Fast / _Careful: the fast matrices against the careful ones on nodes both
//    serve.
// Nodes: Gauss-Legendre zeros with both end points, on [0, 1].
#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "accurate/derivative_matrices.hpp"
#include "accurate/gauss_jacobi.hpp"
#include "accurate/legendre_rule.hpp"
#include "core/barycentric_weights.hpp"
#include "core/cpu_variants.hpp"
#include "core/interpolatory_weights.hpp"

namespace {

using Vec = std::vector<double>;
using ocfem::ExactProducts;
using ocfem::MatrixPath;
using ocfem::WeightsPath;

// An element's nodes and weights.
struct Element {
  Vec x, w, low;
  int shift = 0;
  explicit Element(int N) : x(static_cast<std::size_t>(N)), w(x.size()), low(x.size()) {
    x.front() = 0.0;
    x.back() = 1.0;
    if (N > 2) ocfem::gauss_jacobi_zeros(N - 2, 0.0, 0.0, x.data() + 1);
    ocfem::barycentric_weights(N, x.data(), w.data(), &shift, low.data());
  }
};

ExactProducts fastest() {
  return ocfem::usable_products();
}

void weights(benchmark::State& state, ExactProducts products, WeightsPath path) {
  const int N = static_cast<int>(state.range(0));
  Element e(N);
  for (auto _ : state) {
    ocfem::barycentric_weights(products, path, N, e.x.data(), e.w.data(), &e.shift, e.low.data());
    benchmark::DoNotOptimize(e.w.data());
  }
}

void matrices(benchmark::State& state, ExactProducts products, MatrixPath path) {
  const int N = static_cast<int>(state.range(0));
  Element e(N);
  Vec A(e.x.size() * e.x.size()), B(A.size());
  for (auto _ : state) {
    ocfem::barycentric_matrices(products, path, N, e.x.data(), e.w.data(), A.data(), B.data(),
                                e.low.data());
    benchmark::DoNotOptimize(B.data());
  }
}

void quadrature(benchmark::State& state, ExactProducts products) {
  const int N = static_cast<int>(state.range(0));
  const int m = (N + 1) / 2;
  Element e(N);
  Vec nodes(static_cast<std::size_t>(m)), nodes_low(nodes.size()), rule(nodes.size()),
      rule_low(nodes.size()), q(e.x.size());
  ocfem::gauss_legendre_rule(m, nodes.data(), nodes_low.data(), rule.data(), rule_low.data());
  for (auto _ : state) {
    ocfem::interpolatory_weights(products, N, e.x.data(), e.w.data(), e.shift, m, nodes.data(),
                                 nodes_low.data(), rule.data(), q.data(), rule_low.data());
    benchmark::DoNotOptimize(q.data());
  }
}

// A, then B: by two passes, or A alone and both again.
void a_then_b(benchmark::State& state, bool two_passes) {
  const int N = static_cast<int>(state.range(0));
  Element e(N);
  Vec A(e.x.size() * e.x.size()), B(A.size()), kept(2 * e.x.size());
  const ExactProducts products = fastest();
  constexpr MatrixPath kAuto = MatrixPath::kAutomatic;
  for (auto _ : state) {
    if (two_passes) {
      ocfem::barycentric_matrix_a(products, kAuto, N, e.x.data(), e.w.data(), A.data(), B.data(),
                                  kept.data(), e.low.data());
      ocfem::barycentric_matrix_b(products, kAuto, N, e.x.data(), e.w.data(), A.data(), B.data(),
                                  kept.data(), e.low.data());
    } else {
      ocfem::barycentric_matrices(products, kAuto, N, e.x.data(), e.w.data(), A.data(), nullptr,
                                  e.low.data());
      ocfem::barycentric_matrices(products, kAuto, N, e.x.data(), e.w.data(), A.data(), B.data(),
                                  e.low.data());
    }
    benchmark::DoNotOptimize(B.data());
  }
}

void Paths_Weights_Small(benchmark::State& s) {
  weights(s, fastest(), WeightsPath::kAutomatic);
}
void Paths_Weights_General(benchmark::State& s) {
  weights(s, fastest(), WeightsPath::kGeneral);
}
void Paths_Fused_Weights(benchmark::State& s) {
  weights(s, ExactProducts::kFused, WeightsPath::kGeneral);
}
void Paths_Split_Weights(benchmark::State& s) {
  weights(s, ExactProducts::kSplitting, WeightsPath::kGeneral);
}
void Paths_Fused_Matrices(benchmark::State& s) {
  matrices(s, ExactProducts::kFused, MatrixPath::kAutomatic);
}
void Paths_Split_Matrices(benchmark::State& s) {
  matrices(s, ExactProducts::kSplitting, MatrixPath::kAutomatic);
}
void Paths_Fused_Quadrature(benchmark::State& s) {
  quadrature(s, ExactProducts::kFused);
}
void Paths_Split_Quadrature(benchmark::State& s) {
  quadrature(s, ExactProducts::kSplitting);
}
void Paths_Matrices_TwoPasses(benchmark::State& s) {
  a_then_b(s, true);
}
void Paths_Matrices_AThenBoth(benchmark::State& s) {
  a_then_b(s, false);
}
void Paths_Matrices_Fast(benchmark::State& s) {
  matrices(s, fastest(), MatrixPath::kAutomatic);
}
void Paths_Matrices_Careful(benchmark::State& s) {
  matrices(s, fastest(), MatrixPath::kCareful);
}

}  // namespace

BENCHMARK(Paths_Weights_Small)->DenseRange(3, 16);
BENCHMARK(Paths_Weights_General)->DenseRange(3, 16);
BENCHMARK(Paths_Fused_Weights)->Arg(8)->Arg(32)->Arg(100)->Arg(400);
BENCHMARK(Paths_Split_Weights)->Arg(8)->Arg(32)->Arg(100)->Arg(400);
BENCHMARK(Paths_Fused_Matrices)->Arg(8)->Arg(32)->Arg(100)->Arg(400);
BENCHMARK(Paths_Split_Matrices)->Arg(8)->Arg(32)->Arg(100)->Arg(400);
BENCHMARK(Paths_Fused_Quadrature)->Arg(8)->Arg(32)->Arg(100)->Arg(400);
BENCHMARK(Paths_Split_Quadrature)->Arg(8)->Arg(32)->Arg(100)->Arg(400);
BENCHMARK(Paths_Matrices_TwoPasses)->Arg(12)->Arg(32)->Arg(100)->Arg(400);
BENCHMARK(Paths_Matrices_AThenBoth)->Arg(12)->Arg(32)->Arg(100)->Arg(400);
BENCHMARK(Paths_Matrices_Fast)->Arg(4)->Arg(12)->Arg(32)->Arg(100);
BENCHMARK(Paths_Matrices_Careful)->Arg(4)->Arg(12)->Arg(32)->Arg(100);
