// The node-set proof's checks and the marks they leave (see node_set_proof.hpp).
#include "accurate/node_set_proof.hpp"

#include <cmath>
#include <cstddef>
#include <memory>
#include <new>

#include "core/parallel.hpp"
#include "core/sturm.hpp"

namespace ocfem {
namespace jacobi {
namespace {

// The zeros next to a failure: counted, and with mark marked, once each.
struct Marks {
  const Problem& p;
  bool mark;
  int marked = 0;

  void flag(int i) {
    if (!mark || p.mark(i)) ++marked;
  }
};

// The values themselves: found and inside (0, 1) (the largest also 1 itself where top_one), and
// neighbours at least kSeparation units in the last place apart.
void check_values(const Problem& p, int limit, bool top_one, Marks& m) {
  for (int i = 0; i < limit; ++i) {
    if (!p.usable(i) && !(top_one && i == limit - 1)) m.flag(i);
  }
  for (int i = 0; i + 1 < limit; ++i) {
    if (!p.usable(i) || !p.usable(i + 1)) continue;
    // Neighbours closer than kSeparation units in the last place are not told apart by their
    // midpoint's count: a zero found twice lies a unit or two from its copy, the midpoint on
    // the zero itself, and the count there may come out either way. Both are found again by
    // bisection; a set whose zeros stay that close is not proven.
    if (!(bits_of(p.value(i)) + kSeparation < bits_of(p.value(i + 1)))) {
      m.flag(i);
      m.flag(i + 1);
    }
  }
}

// The outermost zeros: no zero between either of them and its end of [0, 1], counted in the
// frame of that end a little beyond the zero (the mirror image of the lower end when
// symmetric). With the midpoints' counts this leaves exactly one zero in each of the n
// brackets, the outermost ones closed tightly on the outside, so that a zero found twice next
// to an end, with the end's own zero missing, cannot pass. Next to 1 the reach is at least four
// units in the last place of the zero, which a correctly rounded zero may be off by relative to
// its distance from 1.
void check_ends(const Problem& p, int limit, bool top_one, Marks& m) {
  const auto beyond = [](double u, double ulps) {
    const double reach = kEndReach * u > ulps ? kEndReach * u : ulps;
    return u - reach;
  };
  if (limit > 0 && p.usable(0) && frame_zeros_below(p.lower, beyond(p.value(0), 0.0)) != 0)
    m.flag(0);
  if (!p.symmetric && !top_one && limit > 0 && p.usable(limit - 1)) {
    const double top = p.value(limit - 1);
    const double u = beyond(1.0 - top, 4.0 * (top - std::nextafter(top, 0.0)));
    if (std::isgreater(u, 0.0) && frame_zeros_below(p.upper, u) != 0) m.flag(limit - 1);
  }
}

// The counts at the first `midpoints` midpoints (midpoint_counts), on several threads for large
// degrees, the marks made once all counts are in: the same marks.
void check_midpoints(const Problem& p, int limit, int midpoints, Marks& m) {
  const auto flag_pair = [&m, limit](int i) {
    m.flag(i);
    if (i + 1 < limit) m.flag(i + 1);
  };
  const int groups = (midpoints + kLanes - 1) / kLanes;
  const int threads =
      parallel::threads_for(kDegreeNanoseconds * static_cast<double>(midpoints) * p.n, groups);
  if (threads > 1) {
    std::unique_ptr<unsigned char[]> failed(new (std::nothrow) unsigned char[midpoints]);
    if (failed) {
      unsigned char* f = failed.get();
      parallel::for_ranges(groups, threads, [&p, limit, midpoints, f](int g0, int g1) {
        const int from = g0 * kLanes;
        const int to = g1 * kLanes < midpoints ? g1 * kLanes : midpoints;
        for (int i = from; i < to; ++i)
          f[i] = 0;
        midpoint_counts(p.xframe, p.zeros, limit, from, to, [f](int i) { f[i] = 1; });
      });
      for (int i = 0; i < midpoints; ++i) {
        if (f[i]) flag_pair(i);
      }
      return;
    }
  }
  midpoint_counts(p.xframe, p.zeros, limit, 0, midpoints, flag_pair);
}

}  // namespace

int verify_and_mark(const Problem& p, int limit, bool mark, int counted) {
  const int n = p.n;
  Marks m{p, mark};
  // The largest zero may lie within half a unit of 1 and round to it: proven where the upper
  // frame counts exactly one zero below 2^-54 (the midpoint below it proves the others).
  const bool top_one = !p.symmetric && limit == n && p.status(n - 1) == ZeroStatus::kFound &&
                       bits_of(p.value(n - 1)) == bits_of(1.0) &&
                       frame_zeros_below(p.upper, 0x1p-54) == 1;
  check_values(p, limit, top_one, m);
  if (m.marked > 0 && !mark) return m.marked;
  check_ends(p, limit, top_one, m);
  if (m.marked > 0 && !mark) return m.marked;
  const int all = p.symmetric ? limit : n - 1;
  check_midpoints(p, limit, counted >= 0 && counted < all ? counted : all, m);
  return m.marked;
}

}  // namespace jacobi

bool jacobi_node_set_proven(int n, double alfa, double beta, const double* zeros) {
  using namespace jacobi;
  if (n < 2 || zeros == nullptr) return false;
  const bool symmetric = alfa == beta;
  const std::size_t per_table = static_cast<std::size_t>(n) + 1;
  const TableRoom room(per_table * (symmetric ? 4 : 6));
  std::unique_ptr<double[]> copy(new (std::nothrow) double[static_cast<std::size_t>(n)]);
  if (!copy) return false;
  for (int i = 0; i < n; ++i)
    copy[i] = zeros[i];
  Problem p = problem_of(n, symmetric, copy.get());
  if (!prepare_frames(p, alfa, beta, room.data())) return false;
  return is_node_set(copy.get(), n) && verify_and_mark(p, symmetric ? n / 2 : n, false) == 0;
}

}  // namespace ocfem
