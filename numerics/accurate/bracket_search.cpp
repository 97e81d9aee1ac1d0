// Bisection on Sturm counts and Laguerre's method inside each marked zero's bracket (see
// bracket_search.hpp).
#include "accurate/bracket_search.hpp"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <memory>
#include <new>

#include "accurate/newton.hpp"
#include "core/parallel.hpp"
#include "core/sturm.hpp"

namespace ocfem {
namespace jacobi {
namespace {

// Laguerre's step for the zero of P_n next to x in the direction asked for (below: the zero lies
// below x), from the Newton step w = P_n(x) / P_n'(x) and P_n'' of the differential equation
// of the Jacobi polynomials in the frame (the hypergeometric equation, DLMF 18.8.1 and 15.10.1),
//   x (1 - x) P'' + (b + 1 - (a + b + 2) x) P' + n (n + a + b + 1) P = 0:
// with G = P' / P, H = G^2 - P'' / P,
//   x' = x - n / (G +- sqrt((n - 1)(n H - G^2))) = x - n w / (1 +- s),
//   s = sqrt((n - 1)((n - 1) - n P P'' / P'^2)),
//   P P'' / P'^2 = -w (b + 1 - (a + b + 2) x + n (n + a + b + 1) w) / (x (1 - x)).
// For a polynomial with real zeros only, from x between two neighbouring zeros, the two choices
// of sign land between x and each of them (Laguerre's bounds), and the iteration converges to
// that zero monotonically and cubically (Householder, The Numerical Treatment of a Single
// Nonlinear Equation, 1970, 4.5; Wilkinson, The Algebraic Eigenvalue Problem, 7.47-7.48). Zero
// where there is no sound step (no Newton step, a negative radicand, the direction not reached):
// the caller bisects.
inline double laguerre_step(const Recurrence& r, double n_ab, double x, double w, bool below) {
  const double uu = x * (1.0 - x);
  // |w| < 2^30, n (n + a + b + 1) < 2^260 (the coefficients' floor bounds a and b) and
  // x (1 - x) > 2^-600 keep every product below 2^950.
  if (!(w != 0.0 && std::isless(std::fabs(w), 0x1p+30) && std::isgreater(uu, 0x1p-600))) return 0.0;
  const double drift = (r.b + 1.0) - (r.a + r.b + 2.0) * x;
  const double ratio = -w * (drift + n_ab * w) / uu;
  const double m = r.n - 1.0;
  const double radicand = m * (m - r.n * ratio);
  if (!std::isgreater(radicand, 0.0)) return 0.0;
  const double s = std::sqrt(radicand);
  // A positive step moves down. The sign of Newton's step, or the other where s > 1.
  const bool with_newton = (w > 0.0) == below;
  if (with_newton) return r.n * w / (1.0 + s);
  if (!std::isgreater(s, 1.0)) return 0.0;
  return r.n * w / (1.0 - s);
}

struct Searches {
  int index[kLanes];
  double lo[kLanes], hi[kLanes];
  int below_lo[kLanes], below_hi[kLanes];
  PlainLanes s;
};

// Laguerre's step in lane l, whose bracket holds its zero alone, from its trial point x
// (above: the zero lies below x): the next trial point into next (left as it is, the bracket's
// midpoint, where the step fails or leaves the bracket); true when the search has settled on
// next. Steps are judged relative to the distance to the nearer end; the noise floor by
// Laguerre's steps alone (a bisection's step halves the last one by construction). A step below
// the tolerance settles even where it rounds onto an end of the bracket (x itself), and a
// bracket as narrow as the tolerance settles too. Next to 1 the x frame resolves the zero only
// to units in the last place of x: a step of 2^-48 x settles too, and the polishing Newton in
// the frame of 1 does the rest.
inline bool laguerre_inside(const Recurrence& r, double n_ab, const Searches& b, int l, bool above,
                            double& last_step, double& next) {
  const double x = b.s.x[l];
  const double d = b.s.D1[l];
  const double w = usable_slope(b.s.P1[l], d) ? b.s.P1[l] / d : 0.0;
  const double step = laguerre_step(r, n_ab, x, w, above);
  const double trial = x - step;
  const bool inside = std::isgreater(trial, b.lo[l]) && std::isless(trial, b.hi[l]);
  const double scale = std::fmin(x, 1.0 - x);
  const double size = std::fabs(step);
  const double tolerance = std::fmax(0x1p-40 * scale, 0x1p-48 * x);
  if (step != 0.0 && !std::isgreater(size, tolerance)) {
    next = inside ? trial : x;
    return true;
  }
  if (inside) {
    next = trial;
    const bool settled = at_noise_floor(size, last_step, scale);
    last_step = size;
    return settled;
  }
  return !std::isgreater(b.hi[l] - b.lo[l], tolerance);
}

// The count at lane l's trial point narrows its bracket; true when the bracket then holds the
// zero alone, above whether the zero lies below the point.
inline bool narrow_bracket(const Recurrence& r, Searches& b, int l, bool& above) {
  const int target = b.index[l] + 1;
  const double x = b.s.x[l];
  const int below = zeros_below(r, b.s.changes2[l]);
  above = below >= target;
  if (above) {
    b.hi[l] = x;
    b.below_hi[l] = below;
  } else {
    b.lo[l] = x;
    b.below_lo[l] = below;
  }
  return b.below_lo[l] == target - 1 && b.below_hi[l] == target;
}

// Searches side by side in kLanes lanes, each for the zero index[l] (the (index[l] + 1)-th from
// below) inside (lo[l], hi[l]), whose ends have below_lo[l] and below_hi[l] zeros below them,
// from the trial point s.x[l]: bisection on Sturm counts of the plain recurrence in x until the
// bracket holds that zero alone, then Newton kept inside the bracket (a step that would leave it
// is a bisection), settled at 2^-40 relative to the distance to the nearer end. Stores each
// result still marked, for the polishing Newton; a zero fails where no bracket narrower than a
// few units in the last place could be formed. feed(b, l) puts the next search into lane l and
// says whether there was one: a lane that settles takes the next at once, so that the lanes
// stay busy. Each lane's search depends on its own start alone: the same results whatever the
// order in which they are fed.
// A search from a bracket that holds its zero alone (bisect_marked) settles within some ten
// evaluations: Laguerre's steps from the bracket's midpoint, bisection where they fail, about 40
// bisections where they fail throughout. More than kMaxSearch means counts that rounding has
// made useless, and the set fails.
constexpr int kMaxSearch = 256;

template <class Feed>
void search_lanes(const Problem& p, Feed feed) {
  const Recurrence& r = p.xframe;
  const double n_ab = static_cast<double>(p.n) * (p.n + r.a + r.b + 1.0);
  Searches b;
  double last_step[kLanes];
  int steps[kLanes];
  bool busy[kLanes];
  const auto load = [&](int l) {
    b.s.x[l] = 0.5;
    busy[l] = feed(b, l);
    last_step[l] = 1.0;
    steps[l] = 0;
  };
  bool any = false;
  for (int l = 0; l < kLanes; ++l) {
    load(l);
    any = any || busy[l];
  }
  while (any) {
    evaluate_plain(r, b.s);
    any = false;
    for (int l = 0; l < kLanes; ++l) {
      if (!busy[l]) continue;
      bool above;
      const bool alone = narrow_bracket(r, b, l, above);
      const double lo = b.lo[l], hi = b.hi[l];
      const double mid = lo + 0.5 * (hi - lo);
      double next = mid;
      bool failed = false;
      bool finished = alone && laguerre_inside(r, n_ab, b, l, above, last_step[l], next);
      if (!finished && !(std::isgreater(mid, lo) && std::isless(mid, hi))) {
        // No double left between the ends: the zero is lo or hi to the last place.
        next = mid;
        failed = !alone;
        finished = true;
      } else if (!finished && ++steps[l] >= kMaxSearch) {
        failed = true;
        finished = true;
      }
      if (finished) {
        // The result stays marked, for the polishing Newton.
        if (failed) {
          p.fail(b.index[l]);
        } else {
          p.marked_at(b.index[l], next);
        }
        load(l);
      } else {
        b.s.x[l] = next;
      }
      any = any || busy[l];
    }
  }
}

// A search (search_lanes) for zero i in its bracket, from the bracket's midpoint.
inline void start_search(Searches& b, int l, int i, double lo, double hi) {
  b.index[l] = i;
  b.lo[l] = lo;
  b.hi[l] = hi;
  b.below_lo[l] = i;
  b.below_hi[l] = i + 1;
  b.s.x[l] = lo + 0.5 * (hi - lo);
}

}  // namespace

bool bisect_marked(const Problem& p, int limit) {
  const int n = p.n;
  const std::size_t spans = static_cast<std::size_t>(n) + 1;
  const std::size_t values = static_cast<std::size_t>(n) + 1;
  std::unique_ptr<Span[]> span_room(new (std::nothrow) Span[2 * spans]);
  std::unique_ptr<double[]> double_room(new (std::nothrow) double[3 * values]);
  std::unique_ptr<int[]> int_room(new (std::nothrow) int[3 * values]);
  if (!span_room || !double_room || !int_room) {
    DepthFirst tree(
        p.xframe, [&p](int t) { return p.status(t) != ZeroStatus::kFound; }, limit);
    search_lanes(p, [&tree](Searches& b, int l) {
      Span s;
      if (!tree.next(s)) return false;
      start_search(b, l, s.below_lo, s.lo, s.hi);
      return true;
    });
    if (tree.failed) return false;
    for (int i = 0; i < limit; ++i) {
      if (p.status(i) == ZeroStatus::kFailed) return false;
    }
    return true;
  }
  double* lo = double_room.get();
  double* hi = lo + values;
  int* marked_below = int_room.get();
  int* index = marked_below + values;
  int marked = 0;
  for (int t = 0; t <= n; ++t) {
    marked_below[t] = marked;
    if (t < limit && p.status(t) != ZeroStatus::kFound) index[marked++] = t;
  }
  const Isolation w{span_room.get(), span_room.get() + spans, hi + values, index + values,
                    marked_below};
  if (marked == 0) return true;
  if (!isolate_marked(p.xframe, w, lo, hi)) return false;
  // The searches, kLanes marked zeros to a group.
  const int groups = (marked + kLanes - 1) / kLanes;
  const int threads =
      parallel::threads_for(kDegreeNanoseconds * static_cast<double>(marked) * n * 8.0, groups);
  std::atomic<bool> failed{false};
  parallel::for_ranges(groups, threads, [&](int g0, int g1) {
    int k = g0 * kLanes;
    const int end = g1 * kLanes < marked ? g1 * kLanes : marked;
    bool loaded[kLanes] = {};
    search_lanes(p, [&](Searches& b, int l) {
      // Once a zero has failed, the set has: the other searches stop.
      if (loaded[l] && p.status(b.index[l]) == ZeroStatus::kFailed)
        failed.store(true, std::memory_order_relaxed);
      loaded[l] = k < end && !failed.load(std::memory_order_relaxed);
      if (!loaded[l]) return false;
      const int i = index[k++];
      start_search(b, l, i, lo[i], hi[i]);
      return true;
    });
    for (int j = g0 * kLanes; j < end; ++j) {
      if (p.status(index[j]) == ZeroStatus::kFailed) failed.store(true, std::memory_order_relaxed);
    }
  });
  return !failed.load();
}

}  // namespace jacobi
}  // namespace ocfem
