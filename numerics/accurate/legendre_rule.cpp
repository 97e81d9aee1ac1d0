// The Gauss-Legendre rule on [0, 1] in double-double, from the double zeros of the accurate mode.

#include "accurate/legendre_rule.hpp"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "accurate/gauss_jacobi.hpp"
#include "core/cpu_variants.hpp"
#include "core/error_free.hpp"
#include "core/parallel.hpp"

namespace ocfem {
//
// References:
//  [De] T. J. Dekker, A floating-point technique for extending the available precision, Numer.
//       Math. 18 (1971) 224-242: TwoProduct by Veltkamp's splitting, and the double-length
//       ("double-double") arithmetic built on it.
//  [Kn] D. E. Knuth, The Art of Computer Programming 2, 3rd ed. (1998), 4.2.2: TwoSum.
//  [HT] N. Hale, A. Townsend, Fast and accurate computation of Gauss-Legendre and Gauss-Jacobi
//       quadrature nodes and weights, SIAM J. Sci. Comput. 35 (2013) A652-A674, eq. (3.4).

namespace {

// A value hi + lo with |lo| <= ulp(hi) / 2.
struct Pair {
  double hi;
  double lo;
};

// a + b exactly for |a| >= |b| (or a = 0) [De].
inline Pair quick_two_sum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a + b exactly, any order of magnitudes [Kn].
inline Pair two_sum(double a, double b) {
  Pair r;
  error_free::two_sum(a, b, r.hi, r.lo);
  return r;
}

// a b exactly [De]: Veltkamp's splitting into 26-bit halves (no fma; |a|, |b| far below 2^995
// and the product far above the underflow threshold, as everywhere in the rule).
inline Pair two_product(double a, double b) {
  const double p = a * b;
  return {p, error_free::split_product_error(a, b, p)};
}

// a b exactly for an integer b of at most 26 bits: b needs no splitting [De].
inline Pair two_product_small(double a, double b) {
  const double p = a * b;
  const double ca = error_free::kSplitter * a;
  const double ah = ca - (ca - a);
  const double al = a - ah;
  return {p, (ah * b - p) + al * b};
}

// Double-double operations [De], each within a few units of 2^-104 relative (the sum absolute
// in its larger term).
inline Pair add(Pair a, Pair b) {
  Pair s = two_sum(a.hi, b.hi);
  const Pair t = two_sum(a.lo, b.lo);
  s = quick_two_sum(s.hi, s.lo + t.hi);
  return quick_two_sum(s.hi, s.lo + t.lo);
}

inline Pair negated(Pair a) {
  return {-a.hi, -a.lo};
}

inline Pair mul(Pair a, Pair b) {
  const Pair p = two_product(a.hi, b.hi);
  return quick_two_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

inline Pair mul(Pair a, double b) {
  const Pair p = two_product(a.hi, b);
  return quick_two_sum(p.hi, p.lo + a.lo * b);
}

// The products and the quotient by an integer b of at most 26 bits.
inline Pair mul_small(Pair a, double b) {
  const Pair p = two_product_small(a.hi, b);
  return quick_two_sum(p.hi, p.lo + a.lo * b);
}

inline Pair quot_small(Pair a, double b) {
  const double q = a.hi / b;
  const Pair p = two_product_small(q, b);
  return quick_two_sum(q, (((a.hi - p.hi) - p.lo) + a.lo) / b);
}

inline Pair quot(Pair a, Pair b) {
  const double q = a.hi / b.hi;
  const Pair r = add(a, negated(mul(b, q)));
  return quick_two_sum(q, r.hi / b.hi);
}

// The Legendre polynomials P_m and P_{m-1} (P_k(1) = 1) in double-double at kRuleLanes points
// side by side, by the recurrence
//   (k + 1) P_{k+1} = (2k + 1) t P_k - k P_{k-1},  P_0 = 1, P_1 = t,
// whose integer coefficients are exact doubles of at most 26 bits (m < 2^24).
constexpr int kRuleLanes = 8;
// About what one degree of the recurrence costs per node in double-double on one thread, for
// the choice of threads.
constexpr double kRuleNanoseconds = 6.0;

OCFEM_CLONES
void legendre_lanes(int m, const double* __restrict th, const double* __restrict tl,
                    double* __restrict ph, double* __restrict pl, double* __restrict qh,
                    double* __restrict ql) {
  double ah[kRuleLanes];
  double al[kRuleLanes];
  double bh[kRuleLanes];
  double bl[kRuleLanes];
  for (int l = 0; l < kRuleLanes; ++l) {
    ah[l] = 1.0;
    al[l] = 0.0;
    bh[l] = th[l];
    bl[l] = tl[l];
  }
  for (int k = 1; k < m; ++k) {
    const double odd = 2.0 * k + 1.0;
    const double kk = static_cast<double>(k);
    const double k1 = k + 1.0;
    OCFEM_LANE_LOOP
    for (int l = 0; l < kRuleLanes; ++l) {
      const Pair tb = mul(Pair{th[l], tl[l]}, Pair{bh[l], bl[l]});
      const Pair next =
          quot_small(add(mul_small(tb, odd), negated(mul_small(Pair{ah[l], al[l]}, kk))), k1);
      ah[l] = bh[l];
      al[l] = bl[l];
      bh[l] = next.hi;
      bl[l] = next.lo;
    }
  }
  for (int l = 0; l < kRuleLanes; ++l) {
    ph[l] = bh[l];
    pl[l] = bl[l];
    qh[l] = ah[l];
    ql[l] = al[l];
  }
}

}  // namespace

// The m-point Gauss-Legendre rule on [0, 1] in double-double.
//
// Nodes: the double zeros of the accurate solver (x within about an ulp), then one Newton step
// in double-double arithmetic [De], [Kn] on the Legendre recurrence at t = 2x - 1, formed
// exactly as a pair (TwoSum of 2x and -1):
//   dt = P_m(t) / P_m'(t),  x' = x - dt / 2  (a double step, added exactly),
// with P_m(t) in double-double and the derivative in double from
//   (1 - t^2) P_m'(t) = m (P_{m-1}(t) - t P_m(t)),  1 - t^2 = 4 x (1 - x).
// Newton converges quadratically: from a start within an ulp the error left is of order
// P''/P' dt^2 <= m^2 dt^2, some 2^-90 relative to x even at the ends, where x ~ 1/m^2. The
// upper half is mirrored exactly in double-double, x_{m-1-i} = 1 - x_i, and the middle node of
// odd m is 1/2 with no low part.
//
// Weights: the classical formula [HT, eq. (3.4)], W = 2 / ((1 - t^2) P_m'(t)^2) on [-1, 1],
// halved for [0, 1] and written with the identity above at a zero of P_m:
//   W = (1 - t'^2) / (m P_{m-1}(t'))^2 = 4 x' (1 - x') / (m P_{m-1}(t'))^2,
// in double-double and rounded once, so that each weight is within about half an ulp (and a
// few units of 2^-100) of the exact weight. P_{m-1}(t') comes from P_{m-1}(t) of the recurrence
// to first order, P_{m-1}(t') = P_{m-1}(t) - dt P_{m-1}'(t) with (1 - t^2) P_{m-1}'(t) =
// m (t P_{m-1}(t) - P_m(t)) in double; the term left out is of order m^4 dt^2, far below 2^-100.
bool gauss_legendre_rule(int m, double* nodes, double* nodes_low, double* weights) {
  return gauss_legendre_rule(m, nodes, nodes_low, weights, nullptr);
}

bool gauss_legendre_rule(int m, double* nodes, double* nodes_low, double* weights,
                         double* weights_low) {
  if (m < 1 || m >= (1 << 24) || nodes == nullptr || weights == nullptr) return false;
  if (!gauss_jacobi_zeros(m, 0.0, 0.0, nodes)) return false;
  const int half = m / 2;
  const double md = static_cast<double>(m);
  const int lower = m - half;  // the lower half and, for odd m, the middle node 1/2
  // Groups of kRuleLanes nodes are independent (each writes its own nodes and their mirror
  // images): large rules spread them over threads.
  const int groups = (lower + kRuleLanes - 1) / kRuleLanes;
  std::atomic<bool> failed{false};
  parallel::for_ranges(
      groups, parallel::threads_for(kRuleNanoseconds * m * lower, groups),
      [&](int first, int last) {
        bool ok = true;
        const int stop = last * kRuleLanes < lower ? last * kRuleLanes : lower;
        for (int i0 = first * kRuleLanes; i0 < stop; i0 += kRuleLanes) {
          double th[kRuleLanes];
          double tl[kRuleLanes];
          double ph[kRuleLanes];
          double pl[kRuleLanes];
          double qh[kRuleLanes];
          double ql[kRuleLanes];
          for (int l = 0; l < kRuleLanes; ++l) {
            const int i = i0 + l < lower ? i0 + l : lower - 1;  // spare lanes repeat the last node
            const Pair t = two_sum(2.0 * (i == half ? 0.5 : nodes[i]), -1.0);
            th[l] = t.hi;
            tl[l] = t.lo;
          }
          legendre_lanes(m, th, tl, ph, pl, qh, ql);
          for (int l = 0; l < kRuleLanes && i0 + l < lower; ++l) {
            const int i = i0 + l;
            const bool middle = i == half;  // odd m: the node 1/2, P_m(0) = 0 exactly
            const double x = middle ? 0.5 : nodes[i];
            const double s = 4.0 * x * (1.0 - x);  // 1 - t^2, for the first-order terms
            const double dp = md * (qh[l] - th[l] * ph[l]) / s;
            const double dt = middle ? 0.0 : ph[l] / dp;
            const Pair xn = quick_two_sum(x, -0.5 * dt);
            const double dq = md * (th[l] * qh[l] - ph[l]) / s;
            const Pair q = add(Pair{qh[l], ql[l]}, Pair{-dt * dq, 0.0});
            Pair rest = two_sum(1.0, -xn.hi);
            rest = quick_two_sum(rest.hi, rest.lo - xn.lo);
            const Pair w = quot(mul(mul(xn, rest), 4.0), mul(mul(q, q), md * md));
            ok = ok && std::isfinite(w.hi) && std::isgreater(w.hi, 0.0) && std::isfinite(xn.lo);
            nodes[i] = xn.hi;
            if (nodes_low) nodes_low[i] = xn.lo;
            weights[i] = w.hi;
            if (weights_low) weights_low[i] = w.lo;
            if (!middle) {
              nodes[m - 1 - i] = rest.hi;
              if (nodes_low) nodes_low[m - 1 - i] = rest.lo;
              weights[m - 1 - i] = w.hi;
              if (weights_low) weights_low[m - 1 - i] = w.lo;
            }
          }
        }
        if (!ok) failed.store(true, std::memory_order_relaxed);
      });
  return !failed.load(std::memory_order_relaxed);
}

bool gauss_legendre_rule(int m, double* nodes, double* weights) {
  return gauss_legendre_rule(m, nodes, nullptr, weights);
}

// The last few rules of more points than a caller keeps for itself, shared between threads.
namespace {

constexpr int kCachedRules = 4;

struct RuleCache {
  std::mutex lock;
  std::shared_ptr<const LegendreRule> rules[kCachedRules];
  int next = 0;
};

RuleCache& rule_cache() {
  static RuleCache cache;
  return cache;
}

std::shared_ptr<const LegendreRule> find_rule(RuleCache& cache, int m) {
  for (const auto& r : cache.rules) {
    if (r && r->m == m) return r;
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<const LegendreRule> shared_legendre_rule(int m) noexcept {
  if (m < 1) return nullptr;
  try {
    RuleCache& cache = rule_cache();
    {
      std::lock_guard<std::mutex> hold(cache.lock);
      if (auto found = find_rule(cache, m)) return found;
    }
    // Made outside the lock: other sizes need not wait for it.
    auto rule = std::make_shared<LegendreRule>();
    rule->storage.reset(new (std::nothrow) double[4 * static_cast<std::size_t>(m)]);
    if (!rule->storage) return nullptr;
    rule->m = m;
    double* base = rule->storage.get();
    if (!gauss_legendre_rule(m, base, base + m, base + 2 * m, base + 3 * m)) return nullptr;
    std::lock_guard<std::mutex> hold(cache.lock);
    if (auto found = find_rule(cache, m)) return found;  // another thread was quicker
    cache.rules[cache.next] = rule;
    cache.next = (cache.next + 1) % kCachedRules;
    return rule;
  } catch (...) {
    // A refused allocation of the shared block or a lock the system refused: no rule.
    return nullptr;
  }
}

}  // namespace ocfem
