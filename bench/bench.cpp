// Each case runs twice in one process: through the library ("Library") and as the plain
// transcription of the order of operations ("Plain"). The table at the end gives their ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "host.hpp"
#include "numerics.hpp"
#include "plain_order.hpp"

namespace {

using host::plugin;

// Sizes N with both end points: n = N - 2.
const std::vector<long> kSizes = {3, 6, 12, 32, 100, 400, 1000};

struct Plain {
  std::vector<double> roots, A, B, values;
  // A set_parameter as written: fresh buffers, the node set, both matrices.
  void recompute(int n, int N, double alfa, double beta) {
    roots.assign(static_cast<size_t>(N), 0.0);
    A.assign(static_cast<size_t>(N) * N, 0.0);
    B.assign(static_cast<size_t>(N) * N, 0.0);
    values.assign(static_cast<size_t>(N), 0.0);
    plain::roots(n, N, alfa, beta, roots.data());
    plain::matrices(N, roots.data(), A.data(), B.data());
  }
};

// One set_parameter through the loaded library; alfa alternates so that every call recomputes.
void Recompute_Library(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  host::Element e(plugin());
  e.element(N - 2, "BOTH", 0.0, 0.0);
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    benchmark::DoNotOptimize(e.set("alfa", flip ? 0.25 : 0.0));
  }
}

void Recompute_Plain(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  Plain p;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    p.recompute(N - 2, N, flip ? 0.25 : 0.0, 0.0);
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
  double at = 0.37;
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
    plain::lagrange(N, x.data(), 0.37, value.data());
    benchmark::DoNotOptimize(value.data());
  }
}

// calc for "matrixA" through the loaded library, against a bare copy of the same doubles.
void CopyOut_Library(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  host::Element e(plugin());
  e.element(N - 2, "BOTH", 0.0, 0.0);
  std::vector<double> out(static_cast<size_t>(N) * N);
  const int id = 2;
  int status = 0;
  char message[1024];
  for (auto _ : state) {
    plugin().calc(&e.handle, "matrixA", &id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, out.data(), nullptr, nullptr, &status, message);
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

// A host's whole use of one element: create, the four parameters, every result, destroy.
void HostUse_Library(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  const host::Plugin& p = plugin();
  for (auto _ : state) {
    host::Element e(p);
    e.element(N - 2, "BOTH", 0.0, 0.0);
    for (int id : {0, 1, 2, 3, 5})
      benchmark::DoNotOptimize(e.result(id).data());
    benchmark::DoNotOptimize(e.result(4, 0.37).data());
  }
}

// The same as written: every parameter recomputes everything, four times over.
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
    plain::lagrange(N, p.roots.data(), 0.37, p.values.data());
    benchmark::DoNotOptimize(out.data());
  }
}

// Collects each case's time so that the pairs can be set side by side.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void ratios() const {
    std::printf("\n%-24s %14s %14s %8s\n", "case", "library", "plain", "ratio");
    for (const auto& [name, t] : times_) {
      const size_t at = name.find("_Library");
      if (at == std::string::npos) continue;
      std::string other = name;
      other.replace(at, 8, "_Plain");
      const auto it = times_.find(other);
      if (it == times_.end() || it->second <= 0.0) continue;
      std::string shown = name;
      shown.erase(at, 8);
      std::printf("%-24s %14.1f %14.1f %8.3f\n", shown.c_str(), t, it->second, t / it->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

#define OCFEM_PAIR(name)                                                           \
  BENCHMARK(name##_Library)->ArgsProduct({kSizes})->Unit(benchmark::kMicrosecond); \
  BENCHMARK(name##_Plain)->ArgsProduct({kSizes})->Unit(benchmark::kMicrosecond)

OCFEM_PAIR(Recompute);
OCFEM_PAIR(Roots);
OCFEM_PAIR(Matrices);
OCFEM_PAIR(Lagrange);
OCFEM_PAIR(CopyOut);
OCFEM_PAIR(HostUse);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  collector.ratios();
  benchmark::Shutdown();
  return 0;
}
