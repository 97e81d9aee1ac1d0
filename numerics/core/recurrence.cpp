// The recurrence's tables and its difference-form kernel: prepare fills and checks a frame's
// coefficients (core/recurrence.hpp gives the forms), relative_steps runs Reinsch's form in
// kLanes lanes. References: Reinsch's difference form as in Oliver, Numer. Math. 11 (1968), and
// Gentleman, Comput. J. 12 (1969).
#include "core/recurrence.hpp"

#include <cmath>

namespace ocfem {
namespace jacobi {

bool prepare(Recurrence& r) {
  double smallest_h = 1.0;
  bool finite = true;
  for (int k = 2; k <= r.n; ++k) {
    double f, s;
    r.make(k, f, s);
    if (r.first) {
      r.first[k] = f;
      r.second[k] = s;
    }
    finite = finite && std::isfinite(f) && std::isfinite(s);
    smallest_h = std::fmin(smallest_h, std::fabs(s));
  }
  if (!finite) return false;
  if (r.form == Form::kPlain) {
    if (std::isless(smallest_h, kCoefficientFloor)) return false;
    if (std::isless(smallest_h, kSparseChecksFloor)) {
      // h >= 2^(e - 1) with e = exponent_of(h) <= -59: (h / 2)^s >= 2^(s (e - 2)).
      const int per_step = 2 - scaled::exponent_of(smallest_h);
      r.stride = 480 / per_step < 1 ? 1 : 480 / per_step;
    } else {
      r.stride = scaled::kCheckEvery;
    }
  } else {
    r.stride = scaled::kCheckEvery;
  }
  return true;
}

// The plain form's table for Sturm counts and bisection: from the one-division coefficients while
// alfa, beta <= kModerate and a table is at hand, else the quotient-by-quotient ones.
bool prepare_counts(Recurrence& r) {
  r.one_division = r.form == Form::kPlain && r.first && r.a <= kModerate && r.b <= kModerate;
  return prepare(r);
}

namespace {

// `count` steps of the difference form with coefficients q[j], c[j], and their derivatives in u:
//   D_k' = q_k (R_{k-1} + u R_{k-1}') - c_k D_{k-1}',  R_k' = R_{k-1}' + D_k'.
// From degree 3 on, with alfa, beta <= kModerate, |u q_k| <= 2^12 and 2^-18 <= |c_k| <= 2^10, so
// one step changes the pair (R, D) by at most 2^30 either way and a rescaling check every
// scaled::kCheckEvery steps keeps it normal; the derivative pair, driven by the same matrix and
// by q_k R_{k-1}, rides on the same exponent. Degrees 1 and 2 are checked one by one
// (first_alone: the first step of this call is degree 2).
OCFEM_CLONES
void relative_steps(int count, const double* q, const double* c, bool first_alone,
                    RelativeLanes& s) {
  // The state in locals, so that it stays in registers across the steps.
  double u[kLanes], R[kLanes], D[kLanes], Rp[kLanes], Dp[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    u[l] = s.u[l];
    R[l] = s.R[l];
    D[l] = s.D[l];
    Rp[l] = s.Rp[l];
    Dp[l] = s.Dp[l];
  }
  int j = 0;
  while (j < count) {
    const int block_end = j == 0 && first_alone             ? 1
                          : count - j < scaled::kCheckEvery ? count
                                                            : j + scaled::kCheckEvery;
    for (; j < block_end; ++j) {
      const double qj = q[j];
      const double cj = c[j];
      OCFEM_LANE_LOOP
      for (int l = 0; l < kLanes; ++l)
        reinsch_step(u[l], qj, cj, R[l], D[l], Rp[l], Dp[l]);
    }
    rescale_lanes(R, D, Rp, Dp, s.e);
  }
  for (int l = 0; l < kLanes; ++l) {
    s.R[l] = R[l];
    s.D[l] = D[l];
    s.Rp[l] = Rp[l];
    s.Dp[l] = Dp[l];
  }
}

}  // namespace

// R_n(u) and R_n'(u) of the difference form in all lanes.
void evaluate_relative(const Recurrence& r, RelativeLanes& s) {
  const double q1 = relative_q1(r.a, r.b, r.a + r.b);
  for (int l = 0; l < kLanes; ++l) {
    const double uq = s.u[l] * q1;
    s.R[l] = 1.0 + uq;
    s.D[l] = uq;
    s.Rp[l] = q1;
    s.Dp[l] = q1;
    s.e[l] = 0;
  }
  rescale_lanes(s.R, s.D, s.Rp, s.Dp, s.e);
  // Degree 2 is checked alone, so that its possibly large coefficients are seen at once.
  bool first = true;
  run_degrees(r, 2, [&s, &first](int count, const double* q, const double* c) {
    relative_steps(count, q, c, first, s);
    first = false;
  });
}

}  // namespace jacobi
}  // namespace ocfem
