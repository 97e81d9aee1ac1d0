// The paths of the accurate zeros against each other on the cases the small one serves
// (n <= 32, alfa, beta < 11): ZerosPath_Small and ZerosPath_General compute the same node sets
// by accurate/zero_paths.hpp's choice, over a set of weights per degree (symmetric and not,
// next to -1 and up to the edge of the small path's reach), so that one iteration is one sweep.
// Compare the medians of interleaved repetitions:
//   ocfem_bench --benchmark_filter=ZerosPath --benchmark_repetitions=15
//               --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <vector>

#include "accurate/zero_paths.hpp"

namespace {

struct Weights {
  double alfa, beta;
};

constexpr Weights kWeights[] = {{0.0, 0.0}, {2.5, -0.25},  {-0.5, 0.5},  {1.0, 1.0},
                                {7.5, 1.0}, {-0.999, 3.0}, {10.9, 10.9}, {0.5, 10.5}};

void run_path(benchmark::State& state, ocfem::ZeroPath path) {
  const int n = static_cast<int>(state.range(0));
  std::vector<double> x(static_cast<std::size_t>(n));
  for (auto _ : state) {
    for (const Weights& w : kWeights) {
      if (!ocfem::jacobi_zeros_by(path, n, w.alfa, w.beta, x.data()))
        return state.SkipWithError("no zeros on this path");
      benchmark::DoNotOptimize(x.data());
    }
  }
}

void ZerosPath_Small(benchmark::State& state) {
  run_path(state, ocfem::ZeroPath::small);
}

void ZerosPath_General(benchmark::State& state) {
  run_path(state, ocfem::ZeroPath::general);
}

}  // namespace

BENCHMARK(ZerosPath_Small)->Arg(2)->Arg(3)->Arg(5)->Arg(8)->Arg(12)->Arg(20)->Arg(32);
BENCHMARK(ZerosPath_General)->Arg(2)->Arg(3)->Arg(5)->Arg(8)->Arg(12)->Arg(20)->Arg(32);
