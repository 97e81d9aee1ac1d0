// Interpolatory quadrature weights by the m-point Gauss-Legendre rule (t_k, W_k) on [0, 1]:
//   q_j = int_0^1 l_j = sum_k W_k l_j(t_k),  exact since deg l_j = N - 1 <= 2m - 1,
// and with the first barycentric form [BT (3.1)], [Hi (2.3)],
//   q_j = w_j sum_k c_k / (t_k - x_j),  c_k = W_k ell(t_k),  ell(t) = prod_k (t - x_k),
// a Cauchy-matrix product of O(mN) operations. Each ell(t_k) is a compensated product [Gr] in
// scaled form (core/node_products.hpp), all c_k of a chunk share the largest of their powers of
// two, and the sums over k are compensated [ORO]. Rule nodes come as pairs t_k + t_low_k (a
// double-double rule): every difference t_k - x_j, in ell(t_k) and in the quotient, is formed
// exactly by TwoSum [Kn] and gets t_low_k added before it is used, so that the pair enters to
// first order and the sum is that of the exact rule, not of the rule rounded to doubles (whose
// half-ulp node errors would move it by eps/2 sum_k W_k |t_k l_j'(t_k)|, hundreds of ulps for
// steep bases). A rule node that equals a collocation node x_p adds its W_k to q_p alone when it
// has no low part, and goes through the careful formula when it has one. Node sets outside the
// fast bounds take the careful formula (wide arithmetic) for every rule node.
//  [BT]  J.-P. Berrut, L. N. Trefethen, Barycentric Lagrange interpolation, SIAM Review 46
//        (2004) 501-517.
//  [Hi]  N. J. Higham, The numerical stability of barycentric Lagrange interpolation, IMA J.
//        Numer. Anal. 24 (2004) 547-556.
//  [Gr]  S. Graillat, Accurate floating-point product and exponentiation, IEEE Trans. Comput.
//        58 (2009) 994-1000.
//  [ORO] T. Ogita, S. M. Rump, S. Oishi, Accurate sum and dot product, SIAM J. Sci. Comput. 26
//        (2005) 1955-1988 (Sum2).
//  [Kn]  D. E. Knuth, The Art of Computer Programming 2, 3rd ed. (1998), 4.2.2 (TwoSum).
//  [De]  T. J. Dekker, A floating-point technique for extending the available precision,
//        Numer. Math. 18 (1971) 224-242 (TwoProduct).
#include "core/interpolatory_weights.hpp"

#include <cmath>
#include <limits>

#include "core/node_products.hpp"
#include "core/node_scans.hpp"
#include "core/parallel.hpp"
#include "core/wide_pair.hpp"

namespace ocfem {
namespace {

using namespace bary;  // NOLINT(google-build-using-namespace): the kernels' own helpers
using error_free::product_error;

constexpr int kQBlock = 64;
constexpr int kRuleChunk = 512;
// About what one (rule node, collocation node) pair costs in either sweep on one thread, for the
// choice of threads.
constexpr double kPairNanoseconds = 1.4;

// acc_j += c / (t + t_low - x_j) with compensated sums [ORO], for the block j0 .. j0 + len - 1.
// The difference is the pair d + d_low (TwoSum [Kn] of t and -x_j, t_low added, renormalised).
// One division, r = fl(1 / d), gives a = fl(c r) within about an ulp of c / d, and the exact
// residual of a d (TwoProduct [De]) corrects it to first order:
//   c / (d + d_low) = a + ((c - a d) - a d_low) / (d + d_low) ~ a + ((c - p - e) - a d_low) r,
// p + e = a d exactly, c - p exact (p lies within a few ulps of c). The correction joins the
// compensation. |d| >= 2^-40 and |d_low| <= 2^-52 |d| here, so that the first order is exact to
// about 2^-100 relative; |a| < 2^42, and the caller takes the splitting where |c| < 2^-900, so
// that the fused product error, where it is used, is exact and both ways give the same bits.
template <bool kFused>
OCFEM_ALWAYS_INLINE void cauchy_add_body(const double* __restrict x, int len, double t,
                                         double t_low, double c, double c_low,
                                         double* __restrict sum, double* __restrict comp) {
  for (int j = 0; j < len; ++j) {
    double d;
    double dl;
    two_sum(t, -x[j], d, dl);
    with_low_part(d, dl, t_low);
    const double r = 1.0 / d;
    const double a = c * r;
    const double p = a * d;
    const double e = product_error<kFused>(a, d, p);
    const double correction = ((((c - p) - e) - a * dl) + c_low) * r;
    const double s = sum[j] + a;
    const double bb = s - sum[j];
    comp[j] += ((sum[j] - (s - bb)) + (a - bb)) + correction;
    sum[j] = s;
  }
}

OCFEM_PRODUCT_KERNEL(void, cauchy_add_kernel, cauchy_add_body,
                     (const double* __restrict x, int len, double t, double t_low, double c,
                      double c_low, double* __restrict sum, double* __restrict comp),
                     (x, len, t, t_low, c, c_low, sum, comp))

// cauchy_add_body with the fused product error only where |c| >= 2^-900.
void cauchy_add(const double* x, int len, double t, double t_low, double c, double c_low,
                double* sum, double* comp, ExactProducts products) {
  const bool fused =
      products == ExactProducts::kFused && std::isgreaterequal(std::fabs(c), 0x1p-900);
  cauchy_add_kernel(fused ? ExactProducts::kFused : ExactProducts::kSplitting, x, len, t, t_low, c,
                    c_low, sum, comp);
}

// The careful formula for the rule nodes t_k + t_low_k (k < count, count <= kRuleChunk; t_low and
// W_low may be null): q_j += w_j sum_k c_k / (t_k + t_low_k - x_j), c_k = W_k ell(t_k), in wide
// arithmetic, nothing allocated: ell the careful product over the exact differences (the low
// part entering each factor), c_k the pair of its product with the rule weight (W_k + W_low_k,
// TwoProduct [De]), each difference the pair of TwoSum [Kn] with t_low_k added, each quotient to
// second order (quotient_pair), and the sum over k compensated [ORO] in wide form before it is
// multiplied by w_j and joins q_j: where two collocation nodes lie a few ulps apart, the sums of
// their weights cancel to that relative size and keep their accuracy. A rule node equal to a
// collocation node x_p adds W_k to q_p alone when it has no low part; with one, its factor
// t_k - x_p is t_low_k itself, and the formula holds as it stands.
void careful_rule_nodes(int N, const double* x, const double* w, int shift, int count,
                        const double* t, const double* t_low, const double* W, const double* W_low,
                        double* q) {
  bool halve = false;
  for (int i = 0; i < N; ++i)
    halve = halve || std::isgreater(std::fabs(x[i]), kHalveAbove);
  for (int k = 0; k < count; ++k)
    halve = halve || std::isgreater(std::fabs(t[k]), kHalveAbove);
  const auto low = [&](int k) { return t_low ? t_low[k] : 0.0; };
  WidePair c[kRuleChunk];
  int hit[kRuleChunk];
  for (int k = 0; k < count; ++k) {
    hit[k] = low(k) == 0.0 ? node_index(N, x, t[k]) : -1;
    c[k] = WidePair{0.0, 0.0, 0};
    if (hit[k] >= 0) continue;
    double ph;
    double pl;
    long ex;
    careful_product(N, x, t[k], -1, halve, ph, pl, ex, low(k));
    const double Wl = W_low ? W_low[k] : 0.0;
    double p;
    double perr;
    two_product(ph, W[k], p, perr);
    c[k] = wide_pair(p, perr + (pl * W[k] + ph * Wl), ex + shift);
  }
  for (int j = 0; j < N; ++j) {
    WideSum acc;
    for (int k = 0; k < count; ++k) {
      if (hit[k] >= 0 || c[k].m == 0.0) continue;
      const bool half = halve && (std::fabs(t[k]) > 0x1p+1019 || std::fabs(x[j]) > 0x1p+1019);
      const double h = half ? 0.5 : 1.0;
      double dh;
      double dl;
      two_sum(t[k] * h, -(x[j] * h), dh, dl);
      const WidePair d = wide_pair(dh, dl + low(k) * h, half ? 1 : 0);
      Wide hi;
      Wide lo;
      quotient_pair(c[k], d, hi, lo);
      wide_add(acc, hi);
      wide_add(acc, lo);
    }
    q[j] = quiet_add(q[j], as_double(mul(wide_total(acc), wide(w[j]))));
  }
  for (int k = 0; k < count; ++k) {
    if (hit[k] >= 0) q[hit[k]] = quiet_add(q[hit[k]], W[k]);
  }
}

// The rule: nodes t_k (+ low parts), weights W_k (+ low parts); either low part may be null.
struct Rule {
  const double* nodes;
  const double* nodes_low;
  const double* weights;
  const double* weights_low;
  double low(int k) const { return nodes_low ? nodes_low[k] : 0.0; }
};

// The stages of quadrature_with below (fast_bounds .. fast_rule) are always inlined into it: as
// calls they cost a weights read 4-11 % at N = 3 .. 12.
// Whether every rule node lies within the fast bounds of the collocation nodes, or on one of
// them (then hits is set), and the weights are finite and not all zero (wmax the largest
// |w_j|). The bounds are the halved distances of each rule node to the collocation nodes: the
// smallest (a rule node on a collocation node, or nodes too near for halves, give 0) and the
// largest. With both sets ascending (the plug-in's case) one merge finds them: rounding is
// monotone, so that the smallest lies next to t_k and the largest at an end, the same values as
// distance_bounds' full scans.
OCFEM_ALWAYS_INLINE bool fast_bounds(int N, const double* x, const double* w, int m,
                                     const double* rule_nodes, double& wmax, bool& hits) {
  wmax = 0.0;
  hits = false;
  bool fast = true;
  const bool merge = ascending(N, x) && ascending(m, rule_nodes);
  if (merge) wmax = largest_magnitude(N, w);
  int next = 0;  // with merge: the first collocation node not below t_k
  for (int k = 0; k < m && fast; ++k) {
    const double t = rule_nodes[k];
    double hmin;
    double hmax;
    if (merge) {
      const double half = 0.5 * t;
      while (next < N && x[next] < t)
        ++next;
      hmin = next < N ? std::fabs(half - 0.5 * x[next]) : kInf;
      if (next > 0) hmin = smaller_of(hmin, std::fabs(half - 0.5 * x[next - 1]));
      hmax = larger_of(std::fabs(half - 0.5 * x[0]), std::fabs(half - 0.5 * x[N - 1]));
    } else {
      distance_bounds(N, x, w, t, hmin, hmax, wmax);
    }
    if (hmin == 0.0) {
      fast = node_index(N, x, t) >= 0;
      hits = true;
      continue;
    }
    fast = std::isgreaterequal(2.0 * hmin, kFastLow) && std::islessequal(hmax, 0.5 * kFastHigh);
  }
  return fast && wmax > 0.0 && std::isfinite(wmax);
}

// What the fast formula shares over its chunks of rule nodes.
struct FastJob {
  int N;
  const double* x;
  const double* w;
  int shift;
  Rule rule;
  bool hits;  // whether any rule node may equal a collocation node
  int ew;     // the exponent of the largest |w_j|
  int threads;
  ExactProducts products;
};

// A rule node on a collocation node (hit >= 0) adds its weight there; one with a low part as
// well (hit = kCareful) is added by the careful formula after the chunk; hit = -1 elsewhere.
constexpr int kCareful = -2;

// One chunk of up to kRuleChunk rule nodes from k0: c_k = W_k ell(t_k) as pairs c + cl, all
// scaled by 2^top, the largest power of two of the chunk's ell(t_k).
struct Chunk {
  int k0;
  int count;
  long top;
  double c[kRuleChunk];
  double cl[kRuleChunk];
  long ce[kRuleChunk];
  int hit[kRuleChunk];
};

// ell(t_k) for kLanes rule nodes at a time; large elements spread the groups over threads
// (each writes its own c[k], ce[k]).
OCFEM_ALWAYS_INLINE void chunk_products(const FastJob& job, Chunk& ch) {
  const int groups = (ch.count + kLanes - 1) / kLanes;
  parallel::for_ranges(groups, job.threads, [&](int first, int last) {
    const int stop = last * kLanes < ch.count ? last * kLanes : ch.count;
    for (int b = first * kLanes; b < stop; b += kLanes) {
      const int len = ch.count - b < kLanes ? ch.count - b : kLanes;
      double tk[kLanes];
      double tl[kLanes];
      double ph[kLanes];
      double pl[kLanes];
      long pe[kLanes];
      for (int l = 0; l < len; ++l) {
        tk[l] = job.rule.nodes[ch.k0 + b + l];
        tl[l] = job.rule.low(ch.k0 + b + l);
      }
      node_polynomial_block(job.products, job.N, job.x, tk, tl, len, ph, pl, pe);
      for (int l = 0; l < len; ++l) {
        const int k = b + l;
        if (ch.hit[k] != -1) continue;
        ch.c[k] = ph[l] + pl[l];
        ch.cl[k] = pl[l] - (ch.c[k] - ph[l]);
        ch.ce[k] = pe[l];
      }
    }
  });
}

// The chunk's hits, its products ell(t_k) and their common power of two, then c_k = W_k ell(t_k)
// as the pair c + cl, the product formed exactly (TwoProduct [De]) and the low parts of both
// factors added: where two collocation nodes lie a few ulps apart, the sums for their weights
// cancel to that relative size, and the roundings of W_k and ell(t_k) would otherwise be all
// that is left of them.
OCFEM_ALWAYS_INLINE void chunk_terms(const FastJob& job, Chunk& ch) {
  for (int k = 0; k < ch.count; ++k) {
    ch.hit[k] = job.hits ? node_index(job.N, job.x, job.rule.nodes[ch.k0 + k]) : -1;
    if (ch.hit[k] >= 0 && job.rule.low(ch.k0 + k) != 0.0) ch.hit[k] = kCareful;
  }
  chunk_products(job, ch);
  ch.top = std::numeric_limits<long>::min();
  for (int k = 0; k < ch.count; ++k) {
    if (ch.hit[k] == -1) ch.top = ch.ce[k] > ch.top ? ch.ce[k] : ch.top;
  }
  for (int k = 0; k < ch.count; ++k) {
    if (ch.hit[k] != -1) continue;
    const double e = scale_down(ch.c[k], ch.ce[k] - ch.top);
    const double el = scale_down(ch.cl[k], ch.ce[k] - ch.top);
    const double W = job.rule.weights[ch.k0 + k];
    const double Wl = job.rule.weights_low ? job.rule.weights_low[ch.k0 + k] : 0.0;
    double p;
    double perr;
    two_product(W, e, p, perr);
    ch.c[k] = p;
    ch.cl[k] = perr + (W * el + Wl * e);
  }
}

// q_j += (w_j 2^-ew) acc_j 2^(top + shift + ew) for the collocation nodes j0 .. j0 + len - 1,
// acc_j = sum_k c_k / (t_k - x_j) compensated [ORO], each term below 2^42 (|t_k - x_j| >= 2^-40,
// |c_k| < 2), and the weights of the rule nodes that fall on these nodes.
OCFEM_ALWAYS_INLINE void chunk_sums(const FastJob& job, const Chunk& ch, int j0, int len,
                                    double* q) {
  double sum[kQBlock];
  double comp[kQBlock];
  double extra[kQBlock];
  for (int t = 0; t < len; ++t)
    sum[t] = comp[t] = extra[t] = 0.0;
  for (int k = 0; k < ch.count; ++k) {
    const int p = ch.hit[k];
    if (p >= 0) {
      if (p >= j0 && p < j0 + len) extra[p - j0] += job.rule.weights[ch.k0 + k];
      continue;
    }
    if (p == kCareful) continue;
    cauchy_add(job.x + j0, len, job.rule.nodes[ch.k0 + k], job.rule.low(ch.k0 + k), ch.c[k],
               ch.cl[k], sum, comp, job.products);
  }
  for (int t = 0; t < len; ++t) {
    const double wj = times_two_to(job.w[j0 + t], -job.ew);
    const double share = ch.top == std::numeric_limits<long>::min()
                             ? 0.0
                             : to_double(wj * (sum[t] + comp[t]), ch.top + job.shift + job.ew);
    q[j0 + t] += share + extra[t];
  }
}

// The fast formula over the rule nodes in chunks of kRuleChunk: up to kRuleChunk rule nodes (N up
// to about 1000 with m = N / 2) the sums run in one piece; beyond, each chunk adds its rounded
// share to q. The sums run in blocks of kQBlock collocation nodes, on threads for large
// elements (each block writes its own q[j]).
OCFEM_ALWAYS_INLINE void fast_rule(const FastJob& job, int m, double* q) {
  const int N = job.N;
  Chunk ch;
  for (int k0 = 0; k0 < m; k0 += kRuleChunk) {
    ch.k0 = k0;
    ch.count = m - k0 < kRuleChunk ? m - k0 : kRuleChunk;
    chunk_terms(job, ch);
    const int qblocks = (N + kQBlock - 1) / kQBlock;
    parallel::for_ranges(qblocks, job.threads, [&](int first, int last) {
      const int stop = last * kQBlock < N ? last * kQBlock : N;
      for (int j0 = first * kQBlock; j0 < stop; j0 += kQBlock)
        chunk_sums(job, ch, j0, N - j0 < kQBlock ? N - j0 : kQBlock, q);
    });
    for (int k = 0; k < ch.count; ++k) {
      if (ch.hit[k] != kCareful) continue;
      const double* weights_low = job.rule.weights_low;
      careful_rule_nodes(N, job.x, job.w, job.shift, 1, job.rule.nodes + k0 + k,
                         job.rule.nodes_low + k0 + k, job.rule.weights + k0 + k,
                         weights_low ? weights_low + k0 + k : nullptr, q);
    }
  }
}

void quadrature_with(int N, const double* x, const double* w, int shift, int m, const Rule& rule,
                     double* q, ExactProducts products) {
  if (N <= 0) return;
  if (N == 1) {
    double s = 0.0;
    for (int k = 0; k < m; ++k)
      s += rule.weights[k];
    q[0] = s;
    return;
  }
  double wmax;
  bool hits;
  const bool fast = fast_bounds(N, x, w, m, rule.nodes, wmax, hits);
  for (int j = 0; j < N; ++j)
    q[j] = 0.0;
  if (fast) {
    // Threads for large elements, by the work of both sweeps over all rule nodes.
    const int threads =
        parallel::threads_for(2.0 * kPairNanoseconds * m * N, parallel::kMaxThreads);
    fast_rule(FastJob{N, x, w, shift, rule, hits, exponent_of(wmax), threads, products}, m, q);
    return;
  }
  // Careful route: the basis values at the rule nodes in wide arithmetic, in chunks of
  // kRuleChunk rule nodes (nothing allocated).
  for (int k0 = 0; k0 < m; k0 += kRuleChunk) {
    const int count = m - k0 < kRuleChunk ? m - k0 : kRuleChunk;
    careful_rule_nodes(N, x, w, shift, count, rule.nodes + k0,
                       rule.nodes_low ? rule.nodes_low + k0 : nullptr, rule.weights + k0,
                       rule.weights_low ? rule.weights_low + k0 : nullptr, q);
  }
}

}  // namespace

void interpolatory_weights(int N, const double* x, const double* w, int shift, int m,
                           const double* rule_nodes, const double* rule_nodes_low,
                           const double* rule_weights, double* q, const double* rule_weights_low) {
  quadrature_with(N, x, w, shift, m,
                  Rule{rule_nodes, rule_nodes_low, rule_weights, rule_weights_low}, q,
                  usable_products());
}

void interpolatory_weights(ExactProducts products, int N, const double* x, const double* w,
                           int shift, int m, const double* rule_nodes, const double* rule_nodes_low,
                           const double* rule_weights, double* q, const double* rule_weights_low) {
  quadrature_with(N, x, w, shift, m,
                  Rule{rule_nodes, rule_nodes_low, rule_weights, rule_weights_low}, q,
                  usable_products(products));
}

}  // namespace ocfem
