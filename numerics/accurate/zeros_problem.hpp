// What the stages of the accurate zeros share: the degree, the three frames of the recurrence
// (the plain one in x for Sturm counts and bisection, and one seen from each end for Newton),
// and the zeros in the making, each with its status.
#ifndef OCFEM_NUMERICS_ACCURATE_ZEROS_PROBLEM_HPP
#define OCFEM_NUMERICS_ACCURATE_ZEROS_PROBLEM_HPP

#include <cmath>

#include "core/recurrence.hpp"
#include "core/sturm.hpp"

namespace ocfem {
namespace jacobi {

// Where a zero stands: found (by Newton, or a start value not yet moved), marked for another
// search (by the node-set proof, or a search's result still to be polished), or failed (no
// value: its search left (0, 1) or did not settle).
enum class ZeroStatus { kFound, kMarked, kFailed };

// The status lives in the value itself, so that it takes no memory at any degree: a marked zero
// is held negated, a failed one as NaN. The accessors of Problem are the one place that knows.
struct Problem {
  int n;
  bool symmetric;
  Recurrence xframe;  // plain form, (alfa, beta), for Sturm counts and bisection
  Recurrence lower;   // Newton seen from x = 0
  Recurrence upper;   // Newton seen from x = 1 (unused when symmetric)
  double* zeros;

  ZeroStatus status(int i) const {
    return std::isnan(zeros[i])     ? ZeroStatus::kFailed
           : std::signbit(zeros[i]) ? ZeroStatus::kMarked
                                    : ZeroStatus::kFound;
  }
  // The value of a found or marked zero.
  double value(int i) const { return std::fabs(zeros[i]); }
  void found(int i, double x) const { zeros[i] = x; }
  // A value still to be polished: marked.
  void marked_at(int i, double x) const { zeros[i] = -x; }
  void fail(int i) const { zeros[i] = std::nan(""); }
  // Marks zero i for another search, a failed one from 1/2; true when it was not marked before.
  bool mark(int i) const {
    if (status(i) == ZeroStatus::kMarked) return false;
    zeros[i] = status(i) == ZeroStatus::kFailed ? -0.5 : -zeros[i];
    return true;
  }
  // Found, with a value inside (0, 1) (see core/sturm.hpp, inside_unit_interval).
  bool usable(int i) const { return inside_unit_interval(zeros[i]); }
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
