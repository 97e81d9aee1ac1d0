// The zeros found again where the node-set proof failed: each marked zero isolated in a bracket
// of its own by a tree of Sturm counts (core/sturm.hpp), then searched there by bisection on the
// counts until the bracket holds it alone and by Laguerre's method kept inside the bracket
// (Laguerre's iteration for a polynomial with real zeros converges to the zero next to its start
// monotonically and cubically: Householder, The Numerical Treatment of a Single Nonlinear
// Equation, 1970, 4.5; Wilkinson, The Algebraic Eigenvalue Problem, 7.47-7.48), with P_n'' from
// the differential equation of the Jacobi polynomials.
#ifndef OCFEM_NUMERICS_ACCURATE_BRACKET_SEARCH_HPP
#define OCFEM_NUMERICS_ACCURATE_BRACKET_SEARCH_HPP

#include "accurate/zeros_problem.hpp"

namespace ocfem {
namespace jacobi {

// For every zero i marked (or failed) in [0, limit), the i-th zero (from 0)
// found again: each isolated in a bracket of its own, then searched there, large sets on several
// threads; without the memory for the brackets, depth first, every zero searched as soon as its
// bracket is known. Leaves the results marked, for the polishing Newton; false
// when no bracket narrower than a few units in the last place could be formed for one of them.
bool bisect_marked(const Problem& p, int limit);

}  // namespace jacobi
}  // namespace ocfem

#endif
