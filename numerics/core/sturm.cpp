// The Sturm counts of the plain recurrence (see sturm.hpp): its lane kernel, the count in a
// frame of its own next to an end, the counts at many points on several threads, the tree that
// isolates zeros, and the confirmation of given zeros.
#include "core/sturm.hpp"

#include <cmath>
#include <cstddef>
#include <memory>
#include <new>

#include "core/parallel.hpp"

namespace ocfem {
namespace jacobi {

namespace {

// `count` steps of P_k = (x - g_k) P_{k-1} - h_k P_{k-2} (sturm_step), counting the sign changes
// of P_0, ..., P_k, and with kSlope of its derivative D_k = (x - g_k) D_{k-1} + P_{k-1} -
// h_k D_{k-2}, whose pair rides on the lanes' exponents (rescale_lanes); without, only the signs
// are kept. See kSparseChecksFloor for the rescaling stride.
template <bool kSlope>
OCFEM_ALWAYS_INLINE void plain_body(int count, const double* g, const double* h, int stride,
                                    PlainLanes& s) {
  // The state in locals, so that it stays in registers across the steps.
  double x[kLanes], P0[kLanes], P1[kLanes], D0[kLanes], D1[kLanes], changes2[kLanes], sign[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    x[l] = s.x[l];
    P0[l] = s.P0[l];
    P1[l] = s.P1[l];
    D0[l] = kSlope ? s.D0[l] : 0.0;
    D1[l] = kSlope ? s.D1[l] : 0.0;
    changes2[l] = s.changes2[l];
    sign[l] = s.sign[l];
  }
  int j = 0;
  while (j < count) {
    const int block_end = count - j < stride ? count : j + stride;
    for (; j < block_end; ++j) {
      const double gj = g[j];
      const double hj = h[j];
      OCFEM_LANE_LOOP
      for (int l = 0; l < kLanes; ++l) {
        if constexpr (kSlope) {
          const double d = (x[l] - gj) * D1[l] + P1[l] - hj * D0[l];
          D0[l] = D1[l];
          D1[l] = d;
        }
        sturm_step(x[l], gj, hj, P0[l], P1[l], sign[l], changes2[l]);
      }
    }
    rescale_lanes<!kSlope>(P0, P1, D0, D1, s.e);
  }
  for (int l = 0; l < kLanes; ++l) {
    s.P0[l] = P0[l];
    s.P1[l] = P1[l];
    if constexpr (kSlope) {
      s.D0[l] = D0[l];
      s.D1[l] = D1[l];
    }
    s.changes2[l] = changes2[l];
    s.sign[l] = sign[l];
  }
}

OCFEM_CLONES
void plain_steps(int count, const double* g, const double* h, int stride, PlainLanes& s) {
  plain_body<true>(count, g, h, stride, s);
}

OCFEM_CLONES
void count_steps(int count, const double* g, const double* h, int stride, PlainLanes& s) {
  plain_body<false>(count, g, h, stride, s);
}

// Degree 1 in every lane, P_0 = 1 and P_1 = x - g_1 (with D_0 = 0, D_1 = 1 when kSlope), then
// the degrees 2 .. n.
template <bool kSlope>
void run_plain(const Recurrence& r, PlainLanes& s) {
  const double g1 = (1.0 + r.b) / ((1.0 + r.a) + (1.0 + r.b));
  for (int l = 0; l < kLanes; ++l) {
    s.P0[l] = 1.0;
    s.P1[l] = s.x[l] - g1;
    if constexpr (kSlope) {
      s.D0[l] = 0.0;
      s.D1[l] = 1.0;
      s.e[l] = 0;
    }
    s.sign[l] = std::copysign(1.0, s.P1[l]);
    s.changes2[l] = 1.0 - s.sign[l];
  }
  run_degrees(r, 2, [&r, &s](int count, const double* g, const double* h) {
    (kSlope ? plain_steps : count_steps)(count, g, h, r.stride, s);
  });
}

}  // namespace

void evaluate_plain(const Recurrence& r, PlainLanes& s) {
  run_plain<true>(r, s);
}

void count_changes(const Recurrence& r, PlainLanes& s) {
  run_plain<false>(r, s);
}

int frame_zeros_below(const Recurrence& r, double u) {
  const bool plain = r.form == Form::kPlain;
  const double first =
      plain ? -(1.0 + r.b) / ((1.0 + r.a) + (1.0 + r.b)) : u * relative_q1(r.a, r.b, r.a + r.b);
  double v0 = 1.0;  // P_{k-1} or R_{k-1}
  double v1 = plain ? u + first : 1.0 + first;
  double d = first;                      // D_1 (Reinsch's form only)
  double sign = std::copysign(1.0, v1);  // after P_0 = R_0 = 1
  double changes2 = 1.0 - sign;
  for (int k = 2; k <= r.n; ++k) {
    double f, s;
    r.at(k, f, s);
    double next;
    if (plain) {
      next = (u - f) * v1 - s * v0;
    } else {
      d = u * f * v1 - s * d;
      next = v1 + d;
    }
    count_change(next, sign, changes2);
    v0 = v1;
    v1 = next;
    const double big = std::fabs(v0) + std::fabs(v1) + (plain ? 0.0 : std::fabs(d));
    if (scaled::needs_rescale(big)) {
      const int shift = scaled::normalising_shift(big);
      v0 = scaled::times_two_to(v0, shift);
      v1 = scaled::times_two_to(v1, shift);
      if (!plain) d = scaled::times_two_to(d, shift);
    }
  }
  const int changes = static_cast<int>(0.5 * changes2);
  return plain ? r.n - changes : changes;
}

// The Sturm counts (zeros below) at points[0 .. count), kLanes side by side, large sets of
// points on several threads. The levels of a tree of counts (isolate_marked) come one after the
// other, most of them of a few milliseconds: they take threads from an eighth of the work that
// others need for it, so that the tree's work is spread too.
constexpr double kLevelWeight = 8.0;

void counts_at(const Recurrence& r, const double* points, int count, int* below) {
  const int groups = (count + kLanes - 1) / kLanes;
  const int threads = parallel::threads_for(
      kLevelWeight * kDegreeNanoseconds * static_cast<double>(count) * r.n, groups);
  parallel::for_ranges(groups, threads, [&r, points, count, below](int g0, int g1) {
    for (int g = g0; g < g1; ++g) {
      PlainLanes s;
      const int first = g * kLanes;
      const int used = count - first < kLanes ? count - first : kLanes;
      for (int l = 0; l < kLanes; ++l)
        s.x[l] = points[first + (l < used ? l : 0)];
      count_changes(r, s);
      for (int l = 0; l < used; ++l)
        below[first + l] = zeros_below(r, s.changes2[l]);
    }
  });
}

bool isolate_marked(const Recurrence& r, const Isolation& w, double* lo, double* hi) {
  Span* spans = w.spans;
  Span* next = w.next;
  int count = 1;
  spans[0] = Span{0.0, 1.0, 0, r.n};
  for (int depth = 0; depth <= kMaxDepth; ++depth) {
    int open = 0;
    for (int j = 0; j < count; ++j) {
      const Span& s = spans[j];
      if (!holds_marked(w.marked_below, s)) continue;
      if (s.below_hi - s.below_lo == 1) {
        lo[s.below_lo] = s.lo;
        hi[s.below_lo] = s.hi;
      } else {
        if (!span_midpoint(s, w.points[open])) return false;
        spans[open++] = s;
      }
    }
    if (open == 0) return true;
    if (depth == kMaxDepth) return false;
    counts_at(r, w.points, open, w.below);
    for (int j = 0; j < open; ++j) {
      const Span& s = spans[j];
      const double mid = w.points[j];
      const int b = clamped(s, w.below[j]);
      next[2 * j] = Span{s.lo, mid, s.below_lo, b};
      next[2 * j + 1] = Span{mid, s.hi, b, s.below_hi};
    }
    Span* t = spans;
    spans = next;
    next = t;
    count = 2 * open;
  }
  return false;
}

namespace {

// The confirmation of given zeros (see jacobi_zeros_confirmed): Sturm counts at
// z_i -+ kConfirmReach. Count i below the left point and i + 1 below the right one for every i,
// with windows narrower than kConfirmFraction of the distance s_i from z_i to its nearer
// neighbour (0 and 1 counting as the neighbours of the outermost zeros): the n windows are
// disjoint and each holds an odd number of zeros, so, with n zeros in all, exactly one. A zero
// within 0.009 s_i of z_i also lies within 0.01 of its own spacing, since the true spacing is at
// least (1 - 2 * 0.009) s_i.
constexpr double kConfirmFraction = 0.009;
// The windows' half width, about 1e-9: a Newton correction of that size is what a settled
// search may leave. The plain recurrence in x places the sign change of P_n with an absolute
// error of a few hundred roundings of 1 at the degrees it is used for, far inside it; zeros
// closer than kConfirmReach / kConfirmFraction to each other or to an end are left undecided.
constexpr double kConfirmReach = 0x1p-30;
// Next to alfa, beta = -1 the coefficients' alfa + beta + 2 cancels: exponents that close to
// -1 are left undecided too.
constexpr double kConfirmNearMinusOne = 0x1p-10;

bool confirm(int n, double alfa, double beta, const double* z) {
  if (n < 1 || z == nullptr) return false;
  if (!(std::isfinite(alfa) && std::isfinite(beta) && std::isgreater(alfa, -1.0) &&
        std::isgreater(beta, -1.0)))
    return false;
  if (!is_node_set(z, n)) return false;
  if (std::isless(1.0 + alfa, kConfirmNearMinusOne) ||
      std::isless(1.0 + beta, kConfirmNearMinusOne))
    return false;
  for (int i = 0; i < n; ++i) {
    const double below = i > 0 ? z[i] - z[i - 1] : z[i];
    const double above = i + 1 < n ? z[i + 1] - z[i] : 1.0 - z[i];
    if (std::isless(kConfirmFraction * (below < above ? below : above), kConfirmReach))
      return false;
  }
  if (n == 1) {
    // The zero (1 + beta) / ((1 + alfa) + (1 + beta)) itself, to a few roundings (below 2^-50
    // of it): 1 + alfa and 1 + beta are exact next to -1, where alfa + beta + 2 would cancel.
    const double zero = (1.0 + beta) / ((1.0 + alfa) + (1.0 + beta));
    return std::isless(std::fabs(z[0] - zero) + 0x1p-50 * zero, kConfirmReach);
  }
  const std::size_t per_table = static_cast<std::size_t>(n) + 1;
  const TableRoom room(2 * per_table);
  double* block = room.data();
  Recurrence r{Form::kPlain, alfa, beta, n, 1, block, block ? block + per_table : nullptr};
  bool ok = prepare_counts(r);
  // Points 2i and 2i + 1 are the two sides of z_i.
  for (int i0 = 0; ok && i0 < 2 * n; i0 += kLanes) {
    PlainLanes s;
    const int used = 2 * n - i0 < kLanes ? 2 * n - i0 : kLanes;
    for (int l = 0; l < kLanes; ++l) {
      const int point = i0 + (l < used ? l : 0);
      const double zi = z[point / 2];
      s.x[l] = point % 2 == 0 ? zi - kConfirmReach : zi + kConfirmReach;
    }
    count_changes(r, s);
    for (int l = 0; l < used; ++l) {
      const int point = i0 + l;
      ok = ok && zeros_below(r, s.changes2[l]) == point / 2 + point % 2;
    }
  }
  return ok;
}

}  // namespace

}  // namespace jacobi

bool jacobi_zeros_confirmed(int n, double alfa, double beta, const double* zeros) {
  return jacobi::confirm(n, alfa, beta, zeros);
}

}  // namespace ocfem
