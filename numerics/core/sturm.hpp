// Sturm counts of the plain recurrence, for both modes: the sign changes of P_0(x), ..., P_n(x)
// give the number of zeros of P_n above x (the three-term recurrence with h_k > 0 is a Sturm
// sequence: Sturm, "Memoire sur la resolution des equations numeriques", 1835; Szego,
// Orthogonal Polynomials, 3.3), so that n less them are the zeros below x. On that one count
// (count_change, in sturm_step and frame_zeros_below) rest the isolation of zeros in brackets of
// their own (a tree of counts), the proof of an accurate node set (midpoint_counts;
// accurate/node_set_proof.cpp) and the confirmation of given zeros that the fixed order asks for
// (jacobi_zeros_confirmed). The plain kernel gives P_n and P_n' in the same pass, for the searches
// inside the brackets.
#ifndef OCFEM_NUMERICS_CORE_STURM_HPP
#define OCFEM_NUMERICS_CORE_STURM_HPP

#include <cmath>

#include "core/recurrence.hpp"

namespace ocfem {

// True when Sturm counts prove that zeros[0 .. n - 1] (strictly ascending inside (0, 1)) are the
// n zeros of that polynomial in order, each within 2^-30 (about 1e-9) of the true zero and that
// window narrower than 0.009 of the distance to its nearer neighbour (0 and 1 counting as the
// outermost zeros' neighbours), so within 0.01 of the true zeros' own spacing. O(n^2)
// operations, a fraction of what the zeros themselves cost. False also where it cannot tell:
// zeros within about 1e-7 of each other or of an end, alfa or beta within 2^-10 of -1, alfa,
// beta about 1e72 and beyond, n < 1. Never throws, raises no floating-point exception.
bool jacobi_zeros_confirmed(int n, double alfa, double beta, const double* zeros);

namespace jacobi {

struct PlainLanes {
  double x[kLanes];
  double P0[kLanes], P1[kLanes], D0[kLanes], D1[kLanes];
  int e[kLanes];
  // Twice the sign changes of P_0 .. P_k, counted without branches from sign = copysign(1, P_k):
  // a change adds 1 - sign_k sign_{k-1} = 2 (a zero P_k sits between P_{k-1} and P_{k+1} of
  // opposite signs, so it counts once whichever sign it is given).
  double changes2[kLanes];
  double sign[kLanes];
};

// `count` steps of P_k = (x - g_k) P_{k-1} - h_k P_{k-2} and of its derivative

// The count of sign changes along a sequence, without branches: sign = copysign(1, the last
// value), and changes2 grows by 1 - sign_k sign_{k-1}, 2 at each change of sign (a zero value
// counts with the sign of +0 or -0 it has).
OCFEM_ALWAYS_INLINE void count_change(double next, double& sign, double& changes2) {
  const double sp = std::copysign(1.0, next);
  changes2 += 1.0 - sp * sign;
  sign = sp;
}

// One degree of the plain recurrence at x, P = (x - g) P1 - h P0, with the count of sign changes.
OCFEM_ALWAYS_INLINE void sturm_step(double x, double g, double h, double& P0, double& P1,
                                    double& sign, double& changes2) {
  const double p = (x - g) * P1 - h * P0;
  count_change(p, sign, changes2);
  P0 = P1;
  P1 = p;
}

// P_n(x), P_n'(x) and the sign changes in all lanes (s.x in, the rest out).
void evaluate_plain(const Recurrence& r, PlainLanes& s);

// The sign changes of P_0(x), ..., P_n(x) in all lanes (s.x in, s.changes2 out): n minus the
// number of zeros below x.
void count_changes(const Recurrence& r, PlainLanes& s);

// The zeros below a point from the changes that count_changes or evaluate_plain leaves.
inline int zeros_below(const Recurrence& r, double changes2) {
  return r.n - static_cast<int>(0.5 * changes2);
}

// The zeros of the frame's P_n below u (0 <= u < 1), one point, by Sturm counts in the frame's
// own form. In the plain form that is n minus the sign changes of P_0(u), ..., P_n(u). In
// Reinsch's form R_k = P_k / p_k with p_k = P_k(0) of sign (-1)^k, so that P_{k-1} P_k < 0
// exactly where R_{k-1} R_k > 0: the zeros below u are the sign changes of R_0(u), ..., R_n(u),
// which that form gives accurately relative to u next to its end (where the plain form carries
// an absolute rounding of g_k ~ 1/2). Every step is checked for rescaling; only the signs are
// kept.
int frame_zeros_below(const Recurrence& r, double u);

// The checks of a node set run on the bits: a loop of floating-point comparisons may be
// vectorised into signalling ones, which a NaN (the mark of a failed search) would trap. For
// doubles in (0, 1) the order of the bit patterns is the order of the values, and a NaN, a
// negative value or a zero falls outside [bits(smallest subnormal), bits(1) - 1].
using scaled::bits_of;

inline bool inside_unit_interval(double v) {
  return bits_of(v) - 1u < 0x3FEFFFFFFFFFFFFFu;
}

// n values strictly ascending inside (0, 1).
inline bool is_node_set(const double* z, int n) {
  bool ok = true;
  for (int i = 0; i < n; ++i)
    ok = ok && inside_unit_interval(z[i]) && (i == 0 || bits_of(z[i - 1]) < bits_of(z[i]));
  return ok;
}

// An interval of [0, 1] between two points whose Sturm counts are known: below_lo zeros lie
// below lo, below_hi below hi.
struct Span {
  double lo, hi;
  int below_lo, below_hi;
};

// The isolation of the marked zeros (isolate_marked) splits spans in halves down to this depth
// at most: below it no span of [0, 1] has a double inside.
constexpr int kMaxDepth = 1100;

// The midpoint of a span that is to be split, into mid; false when no double lies inside.
inline bool span_midpoint(const Span& s, double& mid) {
  mid = s.lo + 0.5 * (s.hi - s.lo);
  return std::isgreater(mid, s.lo) && std::isless(mid, s.hi);
}

// The Sturm count at mid clamped into the span's own: counts that rounding makes fall out of
// order are put in order (a bracket is only a place to search, the proof comes after).
inline int clamped(const Span& s, int below) {
  return below < s.below_lo ? s.below_lo : below > s.below_hi ? s.below_hi : below;
}

// The Sturm counts (zeros below) at points[0 .. count) of the plain recurrence r, kLanes side
// by side, large sets of points on several threads (see counts_at in sturm.cpp).
void counts_at(const Recurrence& r, const double* points, int count, int* below);

// The brackets of the marked zeros form one tree: [0, 1] (0 zeros below 0, n below 1) is halved
// at its midpoint, and so is every half that holds two zeros or more, one of them marked, until
// each marked zero i has a span of its own, i zeros below its lower end and i + 1 below its
// upper one. That takes two or three counts per zero, where the search of each zero from
// [0, 1] takes some fifty evaluations. The tree depends on the marks alone, so that it can be
// grown a level at a time, every split of a level counted at once (isolate_marked), or depth
// first with a few kilobytes of stack (without memory, DepthFirst): the same brackets,
// the same searches, the same bits. False when a span to be split has no double inside or lies
// deeper than kMaxDepth.
//
// A level at a time: spans and next have room for n + 1 spans, points and below for n values;
// marked_below[t] is the number of marked zeros below index t (t <= n).
struct Isolation {
  Span* spans;
  Span* next;
  double* points;
  int* below;
  const int* marked_below;
};

inline bool holds_marked(const int* marked_below, const Span& s) {
  return marked_below[s.below_hi] != marked_below[s.below_lo];
}

// The spans of the marked zeros (those of marked_below) among the n = r.n zeros, a level at a
// time, into lo[i], hi[i] for each marked zero i; false when the tree fails.
bool isolate_marked(const Recurrence& r, const Isolation& w, double* lo, double* hi);

// Depth first: next() gives the spans of the marked zeros in ascending order, one per call,
// each with the index of its zero; false when there are none left or the tree fails (failed).
// The stack holds the upper halves still to be visited, their lower ends the current position.
// marked(t) says whether zero t (t < limit) is marked.
template <class Marked>
struct DepthFirst {
  const Recurrence& r;
  Marked marked;
  int limit;
  double at = 0.0;  // the current position and the zeros below it
  int below_at = 0;
  int depth = 0;
  double pending_hi[kMaxDepth + 1];
  int pending_below[kMaxDepth + 1];
  bool failed = false;

  DepthFirst(const Recurrence& counts, Marked marks, int count)
      : r(counts), marked(marks), limit(count) {
    pending_hi[0] = 1.0;
    pending_below[0] = r.n;
    depth = 1;
  }

  // Marked zeros between the counts lo (included) and hi (excluded).
  bool marked_in(int from, int to) const {
    for (int t = from; t < to && t < limit; ++t) {
      if (marked(t)) return true;
    }
    return false;
  }

  bool next(Span& bracket) {
    while (depth > 0 && !failed) {
      Span s{at, pending_hi[depth - 1], below_at, pending_below[depth - 1]};
      if (!marked_in(s.below_lo, s.below_hi) || s.below_hi - s.below_lo == 1) {
        // Done with this span: the position moves to its upper end.
        --depth;
        at = s.hi;
        below_at = s.below_hi;
        if (holds_one_marked(s)) {
          bracket = s;
          return true;
        }
        continue;
      }
      double mid;
      if (!span_midpoint(s, mid) || depth > kMaxDepth) {
        failed = true;
        break;
      }
      int below;
      counts_at(r, &mid, 1, &below);
      // The upper half stays on the stack; the lower one is visited first.
      pending_hi[depth] = mid;
      pending_below[depth] = clamped(s, below);
      ++depth;
    }
    return false;
  }

  bool holds_one_marked(const Span& s) const {
    return s.below_hi - s.below_lo == 1 && marked_in(s.below_lo, s.below_hi);
  }
};

// The Sturm counts at the midpoints first .. last - 1 (midpoint i lies between zeros[i] and
// its right neighbour: zeros[i + 1] for i + 1 < limit, and, when symmetric, 1/2 for odd n or
// the mirror image of zeros[i] for even n), kLanes at a time; fail(i) for each midpoint whose
// count is not i + 1 zeros below it. Midpoints next to a NaN are skipped. Reads the zeros'
// magnitudes only, so that marking (a change of sign) meanwhile changes nothing.
template <class Fail>
void midpoint_counts(const Recurrence& r, const double* z, int limit, int first, int last,
                     Fail fail) {
  const int n = r.n;
  int i = first;
  while (i < last) {
    PlainLanes s;
    int which[kLanes];
    int used = 0;
    for (; i < last && used < kLanes; ++i) {
      const double left = std::fabs(z[i]);
      const double right = i + 1 < limit ? std::fabs(z[i + 1]) : n % 2 == 1 ? 0.5 : 1.0 - left;
      if (std::isnan(left) || std::isnan(right)) continue;
      which[used] = i;
      s.x[used++] = left + 0.5 * (right - left);
    }
    if (used == 0) continue;
    for (int l = used; l < kLanes; ++l)
      s.x[l] = s.x[0];
    count_changes(r, s);
    for (int l = 0; l < used; ++l) {
      const int below = zeros_below(r, s.changes2[l]);
      if (below != which[l] + 1) fail(which[l]);
    }
  }
}

}  // namespace jacobi
}  // namespace ocfem

#endif
