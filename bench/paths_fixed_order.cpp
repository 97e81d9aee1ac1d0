// The fixed order's special paths, each against the path that would serve the same inputs without
// it, on the same node sets (0, the Gauss-Legendre zeros, 1). A special path stays where the
// medians of interleaved repetitions show at least 1.2x on the cases it serves:
//
//   ocfem_bench --benchmark_filter=Path_ --benchmark_repetitions=15
//               --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <vector>

#include "fixed_order/fixed_order.hpp"
#include "fixed_order/paths.hpp"

namespace {

using ocfem::fixed_order::BasisPath;
using ocfem::fixed_order::MatrixPath;
using ocfem::fixed_order::ProofPath;

constexpr double kPathPoint = 0.37;  // no node

// The nodes by the checked search, which gives jacobi_roots's bits where it reports them valid.
std::vector<double> legendre_nodes(int N) {
  std::vector<double> x(static_cast<size_t>(N));
  ocfem::fixed_order::jacobi_roots_checked_on(ProofPath::kAutomatic, N - 2, N, 0.0, 0.0, x.data());
  return x;
}

template <MatrixPath kPath, bool kChecked, ProofPath kProof = ProofPath::kAutomatic>
void Path_Matrices(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  const std::vector<double> x = legendre_nodes(N);
  std::vector<double> A(x.size() * x.size()), B(A.size());
  for (auto _ : state) {
    bool valid = ocfem::fixed_order::collocation_matrices_on(kPath, kChecked, N, x.data(), A.data(),
                                                             B.data(), kProof);
    benchmark::DoNotOptimize(valid);
    benchmark::DoNotOptimize(A.data());
  }
}

template <ProofPath kProof>
void Path_RootsChecked(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  std::vector<double> x(static_cast<size_t>(N));
  for (auto _ : state) {
    bool valid = ocfem::fixed_order::jacobi_roots_checked_on(kProof, N - 2, N, 0.0, 0.0, x.data());
    benchmark::DoNotOptimize(valid);
    benchmark::DoNotOptimize(x.data());
  }
}

template <BasisPath kPath>
void Path_Basis(benchmark::State& state) {
  const int N = static_cast<int>(state.range(0));
  const std::vector<double> x = legendre_nodes(N);
  std::vector<double> value(x.size());
  for (auto _ : state) {
    ocfem::fixed_order::lagrange_basis_on(kPath, N, x.data(), kPathPoint, value.data());
    benchmark::DoNotOptimize(value.data());
  }
}

// The small element's two forms and the general path, plain and checked, at every size the
// small element serves.
const std::vector<long> kSmallMatrixSizes = {2, 3, 4, 5, 6, 8, 10, 12, 13, 14, 16};
#define OCFEM_MATRIX_PATH(path, checked, name)                 \
  BENCHMARK_TEMPLATE(Path_Matrices, MatrixPath::path, checked) \
      ->Name("Path_Matrices" name "_" #path)                   \
      ->ArgsProduct({kSmallMatrixSizes})                       \
      ->Unit(benchmark::kNanosecond)
OCFEM_MATRIX_PATH(kSmallWide, false, "");
OCFEM_MATRIX_PATH(kSmallRows, false, "");
OCFEM_MATRIX_PATH(kGeneral, false, "");
OCFEM_MATRIX_PATH(kSmallWide, true, "Checked");
OCFEM_MATRIX_PATH(kSmallRows, true, "Checked");
OCFEM_MATRIX_PATH(kGeneral, true, "Checked");
#undef OCFEM_MATRIX_PATH

// The general path's own special paths, on the sizes it serves: the plain columns where they are
// proven normal against guarded columns throughout, and in the checked forms the range bounds
// against the exact tests alone.
const std::vector<long> kGeneralSizes = {17, 32, 100, 400};
BENCHMARK_TEMPLATE(Path_Matrices, MatrixPath::kGeneral, false)
    ->Name("Path_MatricesGeneral_kPlainColumns")
    ->ArgsProduct({kGeneralSizes})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(Path_Matrices, MatrixPath::kGeneralGuarded, false)
    ->Name("Path_MatricesGeneral_kGuardedColumns")
    ->ArgsProduct({kGeneralSizes})
    ->Unit(benchmark::kMicrosecond);
void Path_MatricesChecked_kBound(benchmark::State& state) {
  Path_Matrices<MatrixPath::kGeneral, true, ProofPath::kAutomatic>(state);
}
void Path_MatricesChecked_kExactOnly(benchmark::State& state) {
  Path_Matrices<MatrixPath::kGeneral, true, ProofPath::kExactOnly>(state);
}
BENCHMARK(Path_MatricesChecked_kBound)->ArgsProduct({kGeneralSizes})->Unit(benchmark::kMicrosecond);
BENCHMARK(Path_MatricesChecked_kExactOnly)
    ->ArgsProduct({kGeneralSizes})
    ->Unit(benchmark::kMicrosecond);
const std::vector<long> kRootSizes = {3, 6, 12, 32, 100, 400};
BENCHMARK_TEMPLATE(Path_RootsChecked, ProofPath::kAutomatic)
    ->Name("Path_RootsChecked_kBound")
    ->ArgsProduct({kRootSizes})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(Path_RootsChecked, ProofPath::kExactOnly)
    ->Name("Path_RootsChecked_kExactOnly")
    ->ArgsProduct({kRootSizes})
    ->Unit(benchmark::kMicrosecond);

// The basis: the unrolled scalar form (N <= 3, measured up to 5) and the lanes (N <= 16) against
// the lanes and the blocks that would serve them otherwise; the blocks against the guarded form.
const std::vector<long> kBasisSizes = {2, 3, 4, 5, 6, 8, 12, 16, 24, 32, 64};
#define OCFEM_BASIS_PATH(path)                    \
  BENCHMARK_TEMPLATE(Path_Basis, BasisPath::path) \
      ->Name("Path_Basis_" #path)                 \
      ->ArgsProduct({kBasisSizes})                \
      ->Unit(benchmark::kNanosecond)
OCFEM_BASIS_PATH(kTiny);
OCFEM_BASIS_PATH(kSmallLanes);
OCFEM_BASIS_PATH(kBlocks);
OCFEM_BASIS_PATH(kGuarded);
#undef OCFEM_BASIS_PATH

}  // namespace
