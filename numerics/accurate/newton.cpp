// Newton on the recurrence for the zeros, kLanes at a time (see newton.hpp).
#include "accurate/newton.hpp"

#include <cmath>

#include "core/parallel.hpp"
#include "core/sturm.hpp"

namespace ocfem {
namespace jacobi {
namespace {

// Newton for the zeros[i], i in [begin, end), that lie on the frame's side of 1/2 (all of them
// when symmetric), only the marked ones when only_marked, kLanes at a time. A zero that leaves
// (0, 1) or does not settle within kMaxNewton steps has failed.
void newton(const Problem& p, const Recurrence& r, bool from_upper, int begin, int end,
            bool only_marked) {
  int index[kLanes];
  int i = begin;
  while (i < end) {
    int used = 0;
    for (; i < end && used < kLanes; ++i) {
      const ZeroStatus status = p.status(i);
      if (status == ZeroStatus::kFailed || (only_marked && status != ZeroStatus::kMarked)) continue;
      const double x = p.value(i);
      const bool upper_side = !std::isless(x, 0.5);
      if (!p.symmetric && upper_side != from_upper) continue;
      index[used++] = i;
    }
    if (used == 0) break;
    RelativeLanes rl;
    PlainLanes pl;
    double u[kLanes];
    double last_step[kLanes];
    bool done[kLanes];
    for (int l = 0; l < kLanes; ++l) {
      const double x = p.value(index[l < used ? l : used - 1]);
      u[l] = from_upper ? 1.0 - x : x;
      last_step[l] = 1.0;
      done[l] = l >= used;
    }
    for (int step = 0; step < kMaxNewton; ++step) {
      const double* value;
      const double* slope;
      if (r.form == Form::kRelative) {
        for (int l = 0; l < kLanes; ++l)
          rl.u[l] = u[l];
        evaluate_relative(r, rl);
        value = rl.R;
        slope = rl.Rp;
      } else {
        for (int l = 0; l < kLanes; ++l)
          pl.x[l] = u[l];
        evaluate_plain(r, pl);
        value = pl.P1;
        slope = pl.D1;
      }
      bool all_done = true;
      for (int l = 0; l < used; ++l) {
        if (done[l]) continue;
        const double d = slope[l];
        const double next = usable_slope(value[l], d) ? u[l] - value[l] / d : -1.0;
        if (!(std::isgreater(next, 0.0) && std::isless(next, 1.0))) {
          p.fail(index[l]);
          done[l] = true;
          continue;
        }
        const double step_size = std::fabs(next - u[l]);
        const bool settled = !std::isgreater(step_size, kNewtonTolerance * next) ||
                             at_noise_floor(step_size, last_step[l], next);
        last_step[l] = step_size;
        if (settled) {
          p.found(index[l], from_upper ? 1.0 - next : next);
          u[l] = next;
          done[l] = true;
        } else {
          u[l] = next;
          all_done = false;
        }
      }
      if (all_done) break;
      if (step == kMaxNewton - 1) {
        for (int l = 0; l < used; ++l) {
          if (!done[l]) p.fail(index[l]);
        }
      }
    }
  }
}

}  // namespace

// newton over zeros[begin .. end): every zero runs in its own lane, so that any split of the
// range gives the same results; large degrees split it over threads.
void newton_split(const Problem& p, const Recurrence& r, bool from_upper, int begin, int end,
                  bool only_marked) {
  const int count = end - begin;
  const int threads = parallel::threads_for(
      kDegreeNanoseconds * static_cast<double>(count) * p.n * 4.0, (count + kLanes - 1) / kLanes);
  parallel::for_ranges(count, threads, [&](int first, int last) {
    newton(p, r, from_upper, begin + first, begin + last, only_marked);
  });
}

}  // namespace jacobi
}  // namespace ocfem
