// What the stages of the accurate zeros share: the degree, the three frames of the recurrence
// (the plain one in x for Sturm counts and bisection, and one seen from each end for Newton),
// and the zeros in the making, where a zero marked for another search is negated (a NaN where a
// search failed; core/sturm.hpp, is_marked).
#ifndef OCFEM_NUMERICS_ACCURATE_ZEROS_PROBLEM_HPP
#define OCFEM_NUMERICS_ACCURATE_ZEROS_PROBLEM_HPP

#include "core/recurrence.hpp"

namespace ocfem {
namespace jacobi {

struct Problem {
  int n;
  bool symmetric;
  Recurrence xframe;  // plain form, (alfa, beta), for Sturm counts and bisection
  Recurrence lower;   // Newton seen from x = 0
  Recurrence upper;   // Newton seen from x = 1 (unused when symmetric)
  double* zeros;
};

// A problem's outputs and size; its recurrences are the caller's to fill.
inline Problem problem_of(int n, bool symmetric, double* zeros) {
  Problem p;
  p.n = n;
  p.symmetric = symmetric;
  p.zeros = zeros;
  return p;
}

// The three frames of p (p.n and p.symmetric set) in one block of tables, 6 (n + 1) doubles, 4
// (n + 1) when symmetric (block may be null: coefficients on the spot), each prepared: the plain
// form in x for Sturm counts and bisection, and Newton's frames seen from each end, in
// Reinsch's form while alfa, beta <= kModerate, else the plain form (the x frame itself from
// x = 0, with prepare's coefficients). False when a coefficient leaves the doubles.
bool prepare_frames(Problem& p, double alfa, double beta, double* block);

}  // namespace jacobi
}  // namespace ocfem

#endif
