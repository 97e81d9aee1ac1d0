// The proof of an accurate node set by Sturm counts (core/sturm.hpp): every midpoint between
// neighbours has the right count, no zero lies between the outermost zeros and their ends
// (counted in each end's own frame, Reinsch's form about that end), and no two neighbours are
// closer than kSeparation units in the last place. With n zeros in (0, 1) that leaves exactly
// one zero in each of the n brackets, the outermost ones closed tightly on the outside: the i-th
// value is the i-th zero.
#ifndef OCFEM_NUMERICS_ACCURATE_NODE_SET_PROOF_HPP
#define OCFEM_NUMERICS_ACCURATE_NODE_SET_PROOF_HPP

#include <cstdint>

#include "accurate/zeros_problem.hpp"

namespace ocfem {
namespace jacobi {

// How far beyond an outermost zero, relative to its distance from its end, the end count is
// taken: far above the error a settled zero may carry in its frame, far below the relative
// distance between the two outermost zeros of any set of distinct double zeros.
constexpr double kEndReach = 0x1p-24;
// The least distance between neighbouring zeros, in units in the last place, that the proof
// accepts (for positive doubles the difference of the bit patterns counts them).
constexpr std::uint64_t kSeparation = 16;

// Checks zeros[0 .. limit) (the lower half and its mirror image when symmetric): finite,
// inside (0, 1), strictly ascending, and the Sturm count at every midpoint between neighbours
// equal to the number of zeros below it; with counted >= 0, at the first `counted` midpoints
// only (the others proven before, their zeros unchanged since). Marks every zero next to a
// failure (a failed one from 1/2) and returns how many it marked. Large degrees count on
// several threads, and mark once all counts are in: the same marks.
int verify_and_mark(const Problem& p, int limit, bool mark, int counted = -1);

}  // namespace jacobi

// The proof of verify_and_mark run on a given node set zeros[0 .. n - 1], n >= 2, alfa, beta
// finite, > -1 and below 2^512: true when the set is proven (for alfa = beta, its lower half,
// the mirror image holding the rest). Nothing is marked or moved; false also where the tables'
// coefficients leave the doubles. The general path's proof, as the tests meet it on sets it
// must refuse.
bool jacobi_node_set_proven(int n, double alfa, double beta, const double* zeros);

}  // namespace ocfem

#endif
