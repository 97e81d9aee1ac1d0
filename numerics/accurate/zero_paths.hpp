// The paths of the accurate zeros, selectable: the general one, which serves every degree and
// weight, and the one for small degrees (accurate/small_degree.hpp), which the automatic choice
// takes where it serves (n <= 32, alfa, beta < 11) and which hands a case it cannot prove to
// the general one. Tests run each path against the other on the same inputs; bench/paths_zeros.cpp
// measures what the small one gains.
#ifndef OCFEM_NUMERICS_ACCURATE_ZERO_PATHS_HPP
#define OCFEM_NUMERICS_ACCURATE_ZERO_PATHS_HPP

namespace ocfem {

enum class ZeroPath {
  automatic,  // the small path where it serves and succeeds, else the general one
  small,      // the small path alone: false where it does not serve or cannot prove its set
  general,    // the general path alone
};

// How a search for the zeros went, when they came from the path for small degrees; all 0
// otherwise. small_passes: its passes; its steps are of fifth order from starts within about
// 1e-6, so that it mostly settles in one to three passes, and a step that lost its order would
// cost passes, not accuracy. small_counts: the Sturm counts of its proof found right, one at
// each midpoint between neighbouring zeros (n - 1, or n / 2 for alfa = beta, the mirror image
// holding the rest).
struct ZeroSearch {
  int small_passes = 0;
  int small_counts = 0;
};

// The zeros of gauss_jacobi_zeros (with top_may_round, of gauss_jacobi_zeros_to_one) by the
// path asked for, with the search's record in search when it is not null. Degree 1 and the
// refusals of bad input are the same on every path.
bool jacobi_zeros_by(ZeroPath path, int n, double alfa, double beta, double* zeros,
                     bool top_may_round = false, ZeroSearch* search = nullptr);

}  // namespace ocfem

#endif
