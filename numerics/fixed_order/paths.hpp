// The fixed order's special paths, each selectable, so that tests can run every path against the
// general one on the same inputs and the bench can measure what each gains. Every path gives the
// same bits; a path that does not serve an input hands it on as the automatic choice does.
#ifndef OCFEM_NUMERICS_FIXED_ORDER_PATHS_HPP
#define OCFEM_NUMERICS_FIXED_ORDER_PATHS_HPP

namespace ocfem {
namespace fixed_order {

// The range proofs of the checked forms: the bounds of range_proof.hpp, with the exact tests
// only where they prove nothing (kAutomatic), or the exact tests alone (kExactOnly). Same bits,
// same reports.
enum class ProofPath { kAutomatic, kExactOnly };

// jacobi_roots_checked with the given proof.
bool jacobi_roots_checked_on(ProofPath proof, int n, int N, double alfa, double beta,
                             double* roots);

// The derivative matrices: the small element (N <= kSmallNodes, nodes in [0, 1]) in AVX2 lanes
// or row by row, or the general path, whose columns are plain where range_proof.hpp proves them
// normal (kGeneral) or guarded throughout (kGeneralGuarded).
enum class MatrixPath { kAutomatic, kSmallWide, kSmallRows, kGeneral, kGeneralGuarded };

// collocation_matrices (checked: collocation_matrices_checked, whose report it returns) on the
// given path. N <= 0 writes nothing and gives false. With ProofPath::kExactOnly a checked run
// takes the general path, with the exact tests alone.
bool collocation_matrices_on(MatrixPath path, bool checked, int N, const double* roots, double* A,
                             double* B, ProofPath proof = ProofPath::kAutomatic);

// The Lagrange basis at one point: up to kScalarNodes = 5 nodes scalar and unrolled (kTiny), up
// to 16 in vector lanes, unscaled (kSmallLanes), in scaled blocks of kVectorBlock polynomials
// (kBlocks), or every polynomial guarded, the general path (kGuarded). A special path that
// meets a factor it cannot take, or nodes beyond its size, leaves the element to kGuarded.
enum class BasisPath { kAutomatic, kTiny, kSmallLanes, kBlocks, kGuarded };

// lagrange_basis on the given path. N <= 0 writes nothing.
void lagrange_basis_on(BasisPath path, int N, const double* node, double x, double* value);

}  // namespace fixed_order
}  // namespace ocfem

#endif
