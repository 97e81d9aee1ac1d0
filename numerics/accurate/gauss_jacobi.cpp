// The zeros of the Jacobi polynomials on [0, 1] to full double precision: the driver.
//
// Outline (after Hale & Townsend, "Fast and accurate computation of Gauss-Legendre and
// Gauss-Jacobi quadrature nodes and weights", SIAM J. Sci. Comput. 35 (2013) A652-A674, with the
// recurrence in place of their asymptotic expansions of the polynomial):
//   1. start values from the asymptotic formulas for the zeros (Gatteschi & Pittaluga in the
//      interior, Gatteschi's Bessel-zero formula near the ends), or, for weights outside their
//      reach, from a bracket of each zero's own (a tree of Sturm counts) and Laguerre's method
//      kept inside it;
//   2. Newton on the three-term recurrence, eight zeros side by side, each zero seen from its
//      nearer end of [0, 1] (u = x or u = 1 - x) and the recurrence taken in Reinsch's
//      difference form about that end, so that a zero near an end keeps its relative accuracy;
//   3. a proof of the node set: every midpoint between neighbours has the right Sturm count,
//      no zero lies between the outermost zeros and their ends (counted in each end's frame),
//      and no two neighbours are closer than kSeparation units in the last place; a zero that
//      fails is found again in its own bracket and polished by Newton, and a zero no bracket can
//      isolate ends the work;
//   4. the smallest zeros, where n^2 x is of order 1, polished by a Newton step on Reinsch's
//      form in long double, so that they are accurate relative to themselves (the largest
//      zero is a double near 1 and needs only absolute accuracy).
// Small degrees with moderate weights (n <= 32, alfa, beta < 11) take a leaner form of the same
// steps, every zero in one pass of vector lanes, a step of fifth order from the local expansion
// that the differential equation gives, the proof's counts in the first pass (see "Small
#include "accurate/gauss_jacobi.hpp"

#include <cmath>
#include <cstddef>

#include "accurate/bracket_search.hpp"
#include "accurate/newton.hpp"
#include "accurate/node_set_proof.hpp"
#include "accurate/polish.hpp"
#include "accurate/small_degree.hpp"
#include "accurate/starts.hpp"
#include "accurate/zero_paths.hpp"
#include "core/sturm.hpp"

namespace ocfem {
namespace jacobi {
namespace {

// The asymptotic start values are tried while alfa, beta <= kAsymptotic: up to about 100 they
// leave only a few zeros to the bisection, at 1000 most.
constexpr double kAsymptotic = 200.0;

// Degree 1: the mean of the weight. Quarters past 2^1000, exactly: no sum that could overflow in
// any rounding mode. Below, 1 + alfa and 1 + beta are exact next to -1, where alfa + beta + 2
// would cancel, and next to 1 the zero is 1 less its distance from 1, a1 / (a1 + b1), accurate
// relative to itself; it stands as 1.0, where that is asked for, when it rounds there.
bool degree_one(double alfa, double beta, bool top_may_round, double* zeros) {
  const bool big = std::isgreater(alfa, 0x1p+1000) || std::isgreater(beta, 0x1p+1000);
  const double b1 = big ? 0.25 * beta + 0.25 : 1.0 + beta;
  const double a1 = big ? 0.25 * alfa + 0.25 : 1.0 + alfa;
  double x = b1 / (a1 + b1);
  if (!std::isless(x, 1.0)) x = 1.0 - a1 / (a1 + b1);
  if (!(std::isgreater(x, 0.0) && (std::isless(x, 1.0) || (top_may_round && x == 1.0))))
    return false;
  zeros[0] = x;
  return true;
}

// Newton on the marked zeros (all of them: only_marked false) in both frames.
void newton_both(const Problem& p, int limit, bool only_marked) {
  newton_split(p, p.lower, false, 0, limit, only_marked);
  if (!p.symmetric) newton_split(p, p.upper, true, 0, limit, only_marked);
}

// Steps 1 to 3: start values and Newton (or every zero marked, beyond the asymptotic
// formulas' reach), the proof, and the failed zeros found again. A zero's bracket does not
// depend on which others are marked, so that a zero searched once would be found again where it
// was: once every zero has been searched (no asymptotic starts), a set that fails its proof
// fails for good. After asymptotic starts a search may move a zero next to one never searched,
// which is marked then and searched on the next attempt. False when a bracket cannot be formed;
// proven says whether the set passed its proof.
bool search_and_prove(const Problem& p, int limit, bool asymptotic, bool& proven) {
  const int n = p.n;
  if (asymptotic) {
    asymptotic_start(n, p.lower.a, p.lower.b, limit, p.zeros);
    newton_both(p, limit, false);
  } else {
    for (int i = 0; i < limit; ++i)
      p.marked_at(i, 0.5);
  }
  if (p.symmetric && n % 2 == 1) p.found(n / 2, 0.5);
  proven = false;
  for (int attempt = 0; attempt < 3; ++attempt) {
    proven = (asymptotic || attempt > 0) && verify_and_mark(p, limit, true) == 0;
    if (proven || (attempt > 0 && !asymptotic)) break;
    if (!bisect_marked(p, limit)) return false;
    newton_both(p, limit, true);
  }
  return true;
}

// Step 4 and the end: the smallest zeros polished, each between its neighbours, the mirror
// image, and the set checked once more, a proven set only at the midpoints next to the zeros
// that moved (the others stand). A largest zero that rounds to 1 stands, where asked for, when
// proven (see verify_and_mark) or the mirror image of a proven smallest zero.
bool polish_and_check(const Problem& p, int limit, bool proven, bool top_may_round) {
  const int n = p.n;
  const int half = n / 2;
  double* zeros = p.zeros;
  const bool symmetric = p.symmetric;
  const int present = symmetric ? (n % 2 == 1 ? half + 1 : half) : n;
  const int refined = refine_smallest(p, limit, [&](int i, double& floor, double& ceiling) {
    floor = i > 0 ? zeros[i - 1] : 0.0;
    ceiling = i + 1 < present ? zeros[i + 1] : symmetric ? 0.5 : 1.0;
  });
  if (symmetric) {
    for (int i = 0; i < half; ++i)
      zeros[n - 1 - i] = 1.0 - zeros[i];
  }
  return verify_and_mark(p, limit, false, proven ? (refined > 1 ? refined : 1) : -1) == 0 &&
         (is_node_set(zeros, n) ||
          (top_may_round && bits_of(zeros[n - 1]) == bits_of(1.0) && is_node_set(zeros, n - 1)));
}

// The general path, n >= 2.
bool general_zeros(int n, double alfa, double beta, double* zeros, bool top_may_round) {
  const bool symmetric = alfa == beta;
  // One block for every table: the plain form in x, and the two frames.
  const TableRoom room((static_cast<std::size_t>(n) + 1) * (symmetric ? 4 : 6));
  Problem p = problem_of(n, symmetric, zeros);
  if (!prepare_frames(p, alfa, beta, room.data())) return false;
  // The zeros handled directly: all of them, or the lower half when symmetric (the middle zero
  // of odd n is 1/2).
  const int limit = symmetric ? n / 2 : n;
  const bool asymptotic =
      std::isless(alfa, kAsymptotic + 0.5) && std::isless(beta, kAsymptotic + 0.5);
  bool proven;
  return search_and_prove(p, limit, asymptotic, proven) &&
         polish_and_check(p, limit, proven, top_may_round);
}

// Whether the small path serves the case.
bool small_serves(int n, double alfa, double beta) {
  return n <= kSmallDegree && std::isless(alfa, kSmallWeight) && std::isless(beta, kSmallWeight);
}

}  // namespace
}  // namespace jacobi

bool jacobi_zeros_by(ZeroPath path, int n, double alfa, double beta, double* zeros,
                     bool top_may_round, ZeroSearch* search) {
  if (search) *search = ZeroSearch();
  if (n < 1 || zeros == nullptr) return false;
  if (!(std::isfinite(alfa) && std::isfinite(beta) && std::isgreater(alfa, -1.0) &&
        std::isgreater(beta, -1.0)))
    return false;
  if (n == 1) return jacobi::degree_one(alfa, beta, top_may_round, zeros);
  // The recurrence coefficients leave the doubles from about 1e72 on (the zeros are refused
  // there below); far beyond, at 2^512, the refusal comes before any arithmetic, whose sums
  // could otherwise overflow near the largest double or in a directed rounding mode.
  if (!(std::isless(alfa, 0x1p+512) && std::isless(beta, 0x1p+512))) return false;
  if (path != ZeroPath::general && jacobi::small_serves(n, alfa, beta)) {
    ZeroSearch small;
    if (jacobi::small_zeros(n, alfa, beta, zeros, small)) {
      if (search) *search = small;
      return true;
    }
  }
  if (path == ZeroPath::small) return false;
  return jacobi::general_zeros(n, alfa, beta, zeros, top_may_round);
}

bool gauss_jacobi_zeros(int n, double alfa, double beta, double* zeros) {
  return jacobi_zeros_by(ZeroPath::automatic, n, alfa, beta, zeros);
}

bool gauss_jacobi_zeros_to_one(int n, double alfa, double beta, double* zeros) {
  return jacobi_zeros_by(ZeroPath::automatic, n, alfa, beta, zeros, true);
}

}  // namespace ocfem
