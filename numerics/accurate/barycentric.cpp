// The accurate kernels on any set of distinct nodes: all of "FULL", and the weights and the
// derivatives at a point of "STANDARD".
//
// References, cited by the routines below:
//  [BT]  J.-P. Berrut, L. N. Trefethen, Barycentric Lagrange interpolation, SIAM Review 46
//        (2004) 501-517.
//  [Hi]  N. J. Higham, The numerical stability of barycentric Lagrange interpolation, IMA J.
//        Numer. Anal. 24 (2004) 547-556.
//  [BTr] R. Baltensperger, M. R. Trummer, Spectral differencing with a twist, SIAM J. Sci.
//        Comput. 24 (2003) 1465-1487.
//  [We]  B. D. Welfert, Generation of pseudospectral differentiation matrices I, SIAM J. Numer.
//        Anal. 34 (1997) 1640-1657.
//  [SW]  C. Schneider, W. Werner, Some new aspects of rational interpolation, Math. Comp. 47
//        (1986) 285-299.
//  [De]  T. J. Dekker, A floating-point technique for extending the available precision,
//        Numer. Math. 18 (1971) 224-242 (TwoProduct by Veltkamp's splitting, no fma).
//  [Kn]  D. E. Knuth, The Art of Computer Programming 2, 3rd ed. (1998), 4.2.2 (TwoSum).
//  [ORO] T. Ogita, S. M. Rump, S. Oishi, Accurate sum and dot product, SIAM J. Sci. Comput. 26
//        (2005) 1955-1988 (Sum2: compensated summation).
//  [Gr]  S. Graillat, Accurate floating-point product and exponentiation, IEEE Trans. Comput.
//        58 (2009) 994-1000 (CompProd: compensated product).
#include "accurate/barycentric.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "core/cpu_variants.hpp"
#include "core/error_free.hpp"
#include "core/parallel.hpp"
#include "core/scaled.hpp"

namespace ocfem {
namespace {

using std::size_t;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The fast paths take node differences inside [2^-40, 2^40]: then every product step changes a
// magnitude by at most 2^41 < 2^kStepBits, and the running products stay within [2^-848, 2^848],
// where Veltkamp's splitting cannot overflow and no product's error term leaves the normal range.
constexpr double kFastLow = 0x1p-40;
constexpr double kFastHigh = 0x1p+40;
// Beyond this magnitude node differences are formed from halves, so that none overflows.
constexpr double kHalveAbove = 0x1p+1020;

constexpr int kBlock = kVectorBlock;

using scaled::exponent_of;
using scaled::normalising_shift;
using scaled::times_two_to;

// std::fmax and std::fmin where a NaN can only come as the second argument: the first is kept
// for a NaN, by quiet comparisons, and the compiler needs no NaN handling of its own.
inline double larger_of(double current, double v) {
  return std::isgreater(v, current) ? v : current;
}
inline double smaller_of(double current, double v) {
  return std::isless(v, current) ? v : current;
}

using error_free::kSplitter;
using error_free::two_sum;

// The rounding error e = a b - p of p = fl(a b), exactly, whenever |a|, |b| < 2^995 and
// ilogb(a) + ilogb(b) >= -970 (then a b - p is a multiple of 2^-1074 and every partial product
// below is exact). Two ways, with the same bits wherever both are exact:
//  - kFused = false: Dekker's TwoProduct [De], Veltkamp's splitting of both factors into 26-bit
//    halves a = ah + al, b = bh + bl, e = al bl - (((p - ah bh) - al bh) - ah bl); the "+ 0.0"
//    turns the -0 that this order can give for an exact product into the +0 of the fused form;
//  - kFused = true: e = fma(a, b, -p), one rounding of the exact a b - p, which is a double.
// The fused form is only instantiated inside functions compiled for a processor with fma.
template <bool kFused>
OCFEM_ALWAYS_INLINE double product_error(double a, double b, double p) {
  if constexpr (kFused) {
    return std::fma(a, b, -p);
  } else {
    return error_free::split_product_error(a, b, p) + 0.0;
  }
}

// TwoProduct [De]: p + e = a * b exactly (barring underflow), p = fl(a * b). Needs |a|, |b|
// below 2^995; exact when ilogb(a) + ilogb(b) >= -970.
template <bool kFused = false>
OCFEM_ALWAYS_INLINE void two_product(double a, double b, double& p, double& e) {
  p = a * b;
  e = product_error<kFused>(a, b, p);
}

// One step of the compensated product [Gr] by the factor dh + dl (the exact difference of two
// nodes): (ph + pl) * (dh + dl) to first order in the small parts,
//   ph' + e = ph * dh exactly,  pl' = pl * dh + (e + ph * dl).
template <bool kFused = false>
OCFEM_ALWAYS_INLINE void product_step(double& ph, double& pl, double dh, double dl) {
  double p;
  double e;
  two_product<kFused>(ph, dh, p, e);
  pl = pl * dh + (e + ph * dl);
  ph = p;
}

// The difference dh + dl (TwoSum's pair) of a point given as a pair and a node, with the point's
// low part added and the pair renormalised: dh = fl(dh + dl + low), dl the rest. Needs |dh| far
// above |dl + low| (the fast paths keep |dh| >= 2^-40); with low = 0 it changes no bit.
OCFEM_ALWAYS_INLINE void with_low_part(double& dh, double& dl, double low) {
  const double r = dl + low;
  const double s = dh + r;
  dl = r - (s - dh);
  dh = s;
}

// Whether this processor runs the kernels compiled with fused multiply-add (OCFEM_FUSED_TARGET):
// asked once, then remembered.
bool fused_supported() {
#if OCFEM_HAVE_FUSED
  static const bool supported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx2");
  }();
  return supported;
#else
  return false;
#endif
}

// The pair (ph, pl) with the exponent ex brought to ph in [1, 2): both parts scaled by one
// power of two (exactly), the exponent moved by it; 0, infinities and NaN stay as they are.
template <class Exponent>
OCFEM_ALWAYS_INLINE void normalise_pair(double& ph, double& pl, Exponent& ex) {
  const int k = normalising_shift(ph);
  ph = times_two_to(ph, k);
  pl = times_two_to(pl, k);
  ex -= k;
}

// The mantissa pair (ph, pl) rescaled by one power of two when ph has left [kLow, kHigh].
OCFEM_ALWAYS_INLINE void rescale_pair(double& ph, double& pl, int& ex) {
  if (!scaled::needs_rescale(ph)) return;
  normalise_pair(ph, pl, ex);
}

// m * 2^e as a double with no overflow exception: beyond the range of doubles an infinity of
// the sign of m, below it a subnormal or a zero (underflow raises no trap the library avoids).
OCFEM_ALWAYS_INLINE double to_double(double m, long e) {
  if (m == 0.0 || !std::isfinite(m)) return m;
  const long top = static_cast<long>(exponent_of(m)) + e;
  if (top > 1023) return std::copysign(kInf, m);
  if (top < -1100) return std::copysign(0.0, m);
  return times_two_to(m, static_cast<int>(e));
}

// A value with a wide exponent: v = m * 2^e, m in [1, 2) in magnitude or m = 0. The careful
// paths run on these, so that no intermediate result leaves the range of doubles.
struct Wide {
  double m;
  long e;
};

inline Wide wide(double v) {
  if (v == 0.0 || !std::isfinite(v)) return {v, 0};
  const int k = exponent_of(v);
  return {std::scalbn(v, -k), k};
}

inline Wide normal(double m, long e) {
  Wide r = wide(m);
  r.e += e;
  return r;
}

inline Wide mul(Wide a, Wide b) {
  return normal(a.m * b.m, a.e + b.e);
}
inline Wide quot(Wide a, Wide b) {
  return normal(a.m / b.m, a.e - b.e);
}

inline Wide add(Wide a, Wide b) {
  if (a.m == 0.0) return b;
  if (b.m == 0.0) return a;
  const long top = a.e > b.e ? a.e : b.e;
  const long da = a.e - top;
  const long db = b.e - top;
  const double ma = da < -1100 ? 0.0 : std::ldexp(a.m, static_cast<int>(da));
  const double mb = db < -1100 ? 0.0 : std::ldexp(b.m, static_cast<int>(db));
  return normal(ma + mb, top);
}

inline double as_double(Wide a) {
  return to_double(a.m, a.e);
}

// A value as a mantissa pair (m + ml) 2^e, m in [1, 2) or 0, ml far below an ulp of m: the
// careful matrices' and quadrature's products and quotients to about 2^-100.
struct WidePair {
  double m;
  double ml;
  long e;
};

inline WidePair wide_pair(double hi, double lo, long e) {
  if (!std::isfinite(hi)) return {hi, 0.0, 0};
  double s;
  double t;
  two_sum(hi, lo, s, t);
  if (s == 0.0) return {0.0, 0.0, 0};
  const int k = exponent_of(s);
  return {std::scalbn(s, -k), std::scalbn(t, -k), e + k};
}

// c / d for pairs, to second order: r = fl(cm / dm), r dm = p + perr exactly [De], and
// Newton's correction ((cm - p - perr) + cl - r dl) / dm, as (r + corr) 2^(ce - de).
inline void quotient_pair(const WidePair& c, const WidePair& d, Wide& hi, Wide& lo) {
  if (d.m == 0.0 || !std::isfinite(c.m) || !std::isfinite(d.m)) {  // no distinct nodes
    hi = Wide{c.m / d.m, 0};
    lo = Wide{0.0, 0};
    return;
  }
  const double r = c.m / d.m;
  double p;
  double perr;
  two_product(r, d.m, p, perr);
  const double corr = ((((c.m - p) - perr) + c.ml) - r * d.ml) / d.m;
  hi = normal(r, c.e - d.e);
  lo = normal(corr, c.e - d.e);
}

// The pair hi + lo of two wide values as one mantissa pair.
inline WidePair pair_of(Wide hi, Wide lo) {
  if (hi.m == 0.0) return wide_pair(lo.m, 0.0, lo.e);
  if (!std::isfinite(hi.m)) return {hi.m, 0.0, 0};
  const double l =
      lo.m == 0.0 ? 0.0
                  : (lo.e - hi.e < -1100 ? 0.0 : std::ldexp(lo.m, static_cast<int>(lo.e - hi.e)));
  return wide_pair(hi.m, l, hi.e);
}

// a b for pairs, to about 2^-100: TwoProduct [De] of the mantissas and the cross terms.
inline WidePair pair_product(const WidePair& a, const WidePair& b) {
  double p;
  double perr;
  two_product(a.m, b.m, p, perr);
  return wide_pair(p, perr + (a.m * b.ml + a.ml * b.m), a.e + b.e);
}

inline double pair_to_double(const WidePair& a) {
  return to_double(a.m + a.ml, a.e);
}

// a + b with no exception: sums beyond the range become infinities of their sign, and
// infinities of opposite signs a (quiet) NaN.
inline double quiet_add(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return kNaN;
  if (std::isinf(a) || std::isinf(b)) {
    if (std::isinf(a) && std::isinf(b) && std::signbit(a) != std::signbit(b)) return kNaN;
    return std::isinf(a) ? a : b;
  }
  if (std::fabs(a) < 0x1p+1022 && std::fabs(b) < 0x1p+1022) return a + b;
  const double half = 0.5 * a + 0.5 * b;
  return std::fabs(half) > 0.5 * std::numeric_limits<double>::max() ? std::copysign(kInf, half)
                                                                    : 2.0 * half;
}

// Compensated sum [ORO] of wide values, aligned to the largest exponent.
struct WideSum {
  double s = 0.0;
  double c = 0.0;
  long top = 0;
  bool any = false;
};

// ell-type product prod_{k != skip} (center + center_low - x[k]) for any finite nodes and
// center, as (ph + pl) * 2^ex with ph in [1, 2): every factor is normalised before it enters, so
// that no step can overflow or underflow; differences come from halves when the values are huge.
// A center given as a pair (center_low far below an ulp of center) enters each factor exactly
// but for the rounding of the factor's own low part.
void careful_product(int N, const double* x, double center, int skip, bool halve, double& ph,
                     double& pl, long& ex, double center_low = 0.0) {
  ph = 1.0;
  pl = 0.0;
  ex = 0;
  const bool center_big = std::fabs(center) > 0x1p+1019;
  for (int k = 0; k < N; ++k) {
    if (k == skip) continue;
    const bool half = halve && (center_big || std::fabs(x[k]) > 0x1p+1019);
    const double h = half ? 0.5 : 1.0;
    double dh;
    double dl;
    two_sum(center * h, -(x[k] * h), dh, dl);
    if (center_low != 0.0) {
      double s;
      double e;
      two_sum(dh, dl + center_low * h, s, e);
      dh = s;
      dl = e;
    }
    if (dh == 0.0) {
      ph = 0.0;
      pl = 0.0;
      ex = 0;
      return;
    }
    const int kd = -exponent_of(dh);
    dh = std::scalbn(dh, kd);
    dl = std::scalbn(dl, kd);
    ex -= kd - (half ? 1 : 0);
    product_step(ph, pl, dh, dl);
    const int kp = -exponent_of(ph);
    ph = std::scalbn(ph, kp);
    pl = std::scalbn(pl, kp);
    ex -= kp;
  }
}

// ---------------------------------------------------------------------------------------------
// Weights.

// Compensated products p_j = prod_{k != j} (x_j - x_k) for the block j0 .. j0 + len - 1, as
// (ph + pl) * 2^ex, and the smallest |x_j - x_k| each saw. Nodes within [-2^39, 2^39]: every
// factor lies below 2^40 in magnitude; the caller redoes a block whose smallest factor fell
// below 2^-40 with careful_product (the products of such a block, exact or not, are dropped).
// With kN > 0 the node count is the constant kN and the block the whole set (j0 = 0, len = kN),
// so that the loops unroll; the operations are the same.
template <bool kFused, int kN = 0>
OCFEM_ALWAYS_INLINE void weight_block_body(int n, const double* x, int j0, int block_len,
                                           double* ph, double* pl, int* ex, double* smallest) {
  const int N = kN > 0 ? kN : n;
  const int len = kN > 0 ? kN : block_len;
  double xj[kBlock];
  for (int t = 0; t < len; ++t) {
    xj[t] = x[j0 + t];
    ph[t] = 1.0;
    pl[t] = 0.0;
    ex[t] = 0;
    smallest[t] = kInf;
  }
  for (int k0 = 0; k0 < N; k0 += scaled::kCheckEvery) {
    const int k1 = N - k0 < scaled::kCheckEvery ? N : k0 + scaled::kCheckEvery;
    for (int k = k0; k < k1; ++k) {
      const double xk = x[k];
      const int own = k - j0;
      const int stop1 = (own >= 0 && own < len) ? own : len;
      const int start2 = (own >= 0 && own < len) ? own + 1 : len;
      for (int t = 0; t < stop1; ++t) {
        double dh;
        double dl;
        two_sum(xj[t], -xk, dh, dl);
        smallest[t] = std::fabs(dh) < smallest[t] ? std::fabs(dh) : smallest[t];
        product_step<kFused>(ph[t], pl[t], dh, dl);
      }
      for (int t = start2; t < len; ++t) {
        double dh;
        double dl;
        two_sum(xj[t], -xk, dh, dl);
        smallest[t] = std::fabs(dh) < smallest[t] ? std::fabs(dh) : smallest[t];
        product_step<kFused>(ph[t], pl[t], dh, dl);
      }
    }
    for (int t = 0; t < len; ++t)
      rescale_pair(ph[t], pl[t], ex[t]);
  }
}

OCFEM_CLONES
void weight_block(int N, const double* x, int j0, int len, double* ph, double* pl, int* ex,
                  double* smallest) {
  weight_block_body<false>(N, x, j0, len, ph, pl, ex, smallest);
}

#if OCFEM_HAVE_FUSED
OCFEM_FUSED_TARGET
void weight_block_fused(int N, const double* x, int j0, int len, double* ph, double* pl, int* ex,
                        double* smallest) {
  weight_block_body<true>(N, x, j0, len, ph, pl, ex, smallest);
}
#endif

// 1 / (ph + pl), ph normal and non-zero, as a pair hi + lo, from one Newton correction with the
// exact residual: q = fl(1 / ph), h + l = q ph exactly [De], r = ((1 - h) - l) - q pl, then
// 1 / (ph + pl) = q + q r to second order; hi = fl(q + q r) and lo its rounding error.
inline void reciprocal(double ph, double pl, double& hi, double& lo) {
  const double q = 1.0 / ph;
  double h;
  double l;
  two_product(q, ph, h, l);
  const double r = ((1.0 - h) - l) - q * pl;
  const double c = q * r;
  hi = q + c;
  lo = (q - hi) + c;
}

// Runs the products for the nodes of the blocks first_block up to last_block (kBlock nodes
// each) and hands (j, mantissa, exponent) of 1/p_j to store, in ascending j.
template <class Store>
void weight_blocks(int N, const double* x, bool fast, bool halve, bool fused, int first_block,
                   int last_block, Store store) {
  double ph[kBlock];
  double pl[kBlock];
  int ex[kBlock];
  double smallest[kBlock];
  const int end = last_block * kBlock < N ? last_block * kBlock : N;
  for (int j0 = first_block * kBlock; j0 < end; j0 += kBlock) {
    const int len = N - j0 < kBlock ? N - j0 : kBlock;
    if (fast) {
#if OCFEM_HAVE_FUSED
      if (fused)
        weight_block_fused(N, x, j0, len, ph, pl, ex, smallest);
      else
        weight_block(N, x, j0, len, ph, pl, ex, smallest);
#else
      static_cast<void>(fused);
      weight_block(N, x, j0, len, ph, pl, ex, smallest);
#endif
    }
    for (int t = 0; t < len; ++t) {
      double h = ph[t];
      double l = pl[t];
      long e = fast ? ex[t] : 0;
      if (!fast || !std::isgreaterequal(smallest[t], kFastLow)) {
        careful_product(N, x, x[j0 + t], j0 + t, halve, h, l, e);
      } else {
        normalise_pair(h, l, e);
      }
      if (h == 0.0) {
        store(j0 + t, kInf, 0.0, 0L);  // repeated node: no weight exists
      } else {
        double hi;
        double lo;
        reciprocal(h, l, hi, lo);  // hi in (0.5, 1]
        store(j0 + t, hi, lo, -e);
      }
    }
  }
}

// About what one factor of a product costs on one thread, for the choice of threads.
constexpr double kFactorNanoseconds = 0.75;

// The products of every node on `threads` threads, held in fresh arrays: the mantissas and their
// low parts in held (2 N doubles), the exponents in exponents. False, with nothing computed,
// when the arrays cannot be had. Kept out of line, so that small elements' inlined path stays
// as lean as it was.
OCFEM_NOINLINE bool weights_on_threads(int N, const double* x, bool fast, bool halve, bool fused,
                                       int threads, std::unique_ptr<double[]>& held,
                                       std::unique_ptr<long[]>& exponents) {
  const size_t n = static_cast<size_t>(N);
  held.reset(new (std::nothrow) double[2 * n]);
  exponents.reset(new (std::nothrow) long[n]);
  if (!held || !exponents) return false;
  double* m = held.get();
  long* e = exponents.get();
  parallel::for_ranges((N + kBlock - 1) / kBlock, threads, [=](int first, int last) {
    weight_blocks(N, x, fast, halve, fused, first, last,
                  [=](int j, double mj, double mj_low, long ej) {
                    m[j] = mj;
                    m[n + static_cast<size_t>(j)] = mj_low;
                    e[j] = ej;
                  });
  });
  return true;
}

// weight_blocks over every node, (j, mantissa, exponent) handed to store in ascending j. Large
// elements form the products on several threads, held until store takes them in order.
template <class Store>
void for_each_weight(int N, const double* x, bool fast, bool halve, bool fused, Store store) {
  const int blocks = (N + kBlock - 1) / kBlock;
  const int threads = parallel::threads_for(kFactorNanoseconds * N * N, blocks);
  std::unique_ptr<double[]> held;
  std::unique_ptr<long[]> exponents;
  if (threads > 1 && weights_on_threads(N, x, fast, halve, fused, threads, held, exponents)) {
    const size_t n = static_cast<size_t>(N);
    for (int j = 0; j < N; ++j)
      store(j, held[static_cast<size_t>(j)], held[n + static_cast<size_t>(j)],
            exponents[static_cast<size_t>(j)]);
    return;
  }
  weight_blocks(N, x, fast, halve, fused, 0, blocks, store);
}

// The weights of a small element (kN <= kSmallWeights nodes) in the common case, with the node
// count a constant so that the loops have fixed bounds and the split loops around the own node
// fold away, and without for_each_weight's per-weight dispatch and store callback: the same
// products (weight_block_body), reciprocals and stores as for_each_weight and weights_with,
// operation for operation, so that the bits are theirs. Returns false, having settled nothing, when
// the nodes leave the fast bounds, a difference falls below 2^-40, or the weights' exponents call
// for a common power of two or lie too far apart: weights_with then takes over.
constexpr int kSmallWeights = 16;

template <int kN, bool kFused>
OCFEM_ALWAYS_INLINE bool small_weights_body(const double* x, double* w, int* shift, double* w_low) {
  static_assert(kN >= 2 && kN <= kBlock, "one block");
  double largest = 0.0;
  for (int k = 0; k < kN; ++k)
    largest = larger_of(largest, std::fabs(x[k]));
  if (!std::islessequal(largest, 0.5 * kFastHigh)) return false;
  double ph[kN];
  double pl[kN];
  int ex[kN];
  double smallest[kN];
  weight_block_body<kFused, kN>(kN, x, 0, kN, ph, pl, ex, smallest);
  bool near = false;
  for (int t = 0; t < kN; ++t)
    near = near || !std::isgreaterequal(smallest[t], kFastLow);
  if (near) return false;
  double m[kN];
  double m_low[kN];
  long e[kN];
  for (int t = 0; t < kN; ++t) {
    double h = ph[t];
    double l = pl[t];
    long et = ex[t];
    normalise_pair(h, l, et);
    e[t] = -et;
    reciprocal(h, l, m[t], m_low[t]);
  }
  const long reference = exponent_of(m[0]) + e[0];
  bool wide_range = false;
  for (int t = 0; t < kN; ++t) {
    const long top = exponent_of(m[t]) + e[t];
    const long rel = e[t] - reference;
    wide_range = wide_range || top < -1022 || top > 1023 || rel > 1000 || rel < -1000;
  }
  if (wide_range) return false;
  // Every weight a normal double: no common power of two, each stored as weights_with stores it,
  // relative to the first one's exponent and then moved back by it.
  for (int t = 0; t < kN; ++t) {
    const int rel = static_cast<int>(e[t] - reference);
    const double v = times_two_to(m[t], rel);
    w[t] = reference != 0 ? to_double(v, reference) : v;
    if (w_low != nullptr) {
      const double v_low = to_double(m_low[t], rel);
      w_low[t] = reference != 0 ? to_double(v_low, reference) : v_low;
    }
  }
  *shift = 0;
  return true;
}

template <int kN>
bool small_weights_split(const double* x, double* w, int* shift, double* w_low) {
  return small_weights_body<kN, false>(x, w, shift, w_low);
}

#if OCFEM_HAVE_FUSED
template <int kN>
OCFEM_FUSED_TARGET bool small_weights_fused(const double* x, double* w, int* shift, double* w_low) {
  return small_weights_body<kN, true>(x, w, shift, w_low);
}
#endif

using SmallWeights = bool (*)(const double*, double*, int*, double*);

template <int... kN>
constexpr auto small_weights_table(std::integer_sequence<int, kN...>, bool fused) {
  if (fused) {
#if OCFEM_HAVE_FUSED
    return std::array<SmallWeights, sizeof...(kN)>{&small_weights_fused<kN + 2>...};
#endif
  }
  return std::array<SmallWeights, sizeof...(kN)>{&small_weights_split<kN + 2>...};
}

// The small-element path for N in [2, kSmallWeights], false where it does not apply.
bool small_weights(int N, const double* x, double* w, int* shift, double* w_low, bool fused) {
  static constexpr auto split =
      small_weights_table(std::make_integer_sequence<int, kSmallWeights - 1>(), false);
#if OCFEM_HAVE_FUSED
  static constexpr auto with_fma =
      small_weights_table(std::make_integer_sequence<int, kSmallWeights - 1>(), true);
  if (fused) return with_fma[static_cast<size_t>(N - 2)](x, w, shift, w_low);
#else
  static_cast<void>(fused);
#endif
  return split[static_cast<size_t>(N - 2)](x, w, shift, w_low);
}

// w_j = 1 / prod_{k != j} (x_j - x_k) [BT (3.2)], with one common power of two.
//
// Each product runs as Graillat's compensated product [Gr] over the exact differences
// x_j - x_k = dh + dl (TwoSum [Kn]) with Dekker's TwoProduct [De]: the pair (ph, pl) carries the
// product to a relative error near N^2 u^2, so that the weight, 1 / (ph + pl) with one Newton
// correction, is within about half an ulp of the weight of the given double nodes. The pairs
// are rescaled by powers of two every scaled::kCheckEvery factors (scaled.hpp); nodes with
// differences outside [2^-40, 2^40] go through careful_product, which normalises every factor.
//
// The common power of two is 0 when every weight is a normal double, otherwise the middle of the
// weights' binary exponents (moved down just enough that the largest stays finite). With fused
// set (a processor with fma) the exact product errors come from fma, with the same bits.
void weights_with(int N, const double* x, double* w, int* shift, double* w_low, bool fused,
                  bool small = true) {
  *shift = 0;
  if (N <= 0) return;
  if (N == 1) {
    w[0] = 1.0;
    if (w_low != nullptr) w_low[0] = 0.0;
    return;
  }
  if (small && N <= kSmallWeights && small_weights(N, x, w, shift, w_low, fused)) return;
  double largest = 0.0;
  for (int k = 0; k < N; ++k)
    largest = larger_of(largest, std::fabs(x[k]));
  const bool fast = std::islessequal(largest, 0.5 * kFastHigh);
  const bool halve = std::isgreater(largest, kHalveAbove);

  // First pass: weights stored relative to the exponent of the first one, as long as they
  // stay within 2^+-1000 of it; the exponent range is recorded on the way.
  long reference = 0;
  bool have_reference = false;
  bool spread = false;
  long tmin = 0;
  long tmax = 0;
  for_each_weight(N, x, fast, halve, fused, [&](int j, double m, double m_low, long e) {
    if (w_low != nullptr) w_low[j] = 0.0;
    if (!std::isfinite(m)) {
      w[j] = m;
      return;
    }
    const long t = exponent_of(m) + e;
    if (!have_reference) {
      reference = t;
      tmin = tmax = t;
      have_reference = true;
    }
    tmin = t < tmin ? t : tmin;
    tmax = t > tmax ? t : tmax;
    const long rel = e - reference;
    if (rel > 1000 || rel < -1000) spread = true;
    w[j] = spread ? 0.0 : times_two_to(m, static_cast<int>(rel));
    if (w_low != nullptr && !spread) w_low[j] = to_double(m_low, rel);
  });
  if (!have_reference) return;
  long common = 0;
  if (tmin < -1022 || tmax > 1023) {
    common = tmin + (tmax - tmin) / 2;
    if (tmax - common > 1023) common = tmax - 1023;
  }
  if (!spread) {
    const long move = reference - common;
    if (move != 0) {
      for (int j = 0; j < N; ++j)
        w[j] = to_double(w[j], move);
      if (w_low != nullptr) {
        for (int j = 0; j < N; ++j)
          w_low[j] = to_double(w_low[j], move);
      }
    }
  } else {
    // Exponents too far apart to be held relative to one another: the products once more,
    // now stored directly with the common power of two.
    for_each_weight(N, x, fast, halve, fused, [&](int j, double m, double m_low, long e) {
      w[j] = to_double(m, e - common);
      if (w_low != nullptr) w_low[j] = std::isfinite(m) ? to_double(m_low, e - common) : 0.0;
    });
  }
  *shift = static_cast<int>(common);
}

}  // namespace

void barycentric_weights(int N, const double* x, double* w, int* shift, double* w_low) {
  weights_with(N, x, w, shift, w_low, fused_supported());
}

// ---------------------------------------------------------------------------------------------
// Matrices.

namespace {

constexpr int kRows = 128;

// Per-row data of a row block: the node, 1 / w_i as a pair (c + cl) with c split into halves
// for TwoProduct [De], and the row's accumulators.
struct RowBlock {
  double x[kRows];
  double c[kRows];
  double c_hi[kRows];
  double c_lo[kRows];
  double cl[kRows];
  // the sums of 1/d and 1/d^2 (compensated)
  double inv[kRows], inv_c[kRows];
  double inv2[kRows], inv2_c[kRows];
  // exact diagonal of A as a pair, for B
  double diag[kRows], diag_l[kRows];
};

// What a pass of the fast path forms: both matrices at once; A alone; A alone, leaving in B's
// entries and in per-row arrays what a later pass needs for B (kAKeep); B from those (kBFromA).
// The four give A and B the same bits.
enum class Part { kBoth, kA, kAKeep, kBFromA };

// x_i - x_j = dh + dl exactly (TwoSum [Kn]); v = fl(1 / dh) and the correction ev that makes
// v + ev = 1 / (dh + dl) to second order: tv + tve = v dh exactly (product_error), and
//   ev = v ((1 - tv) - tve - v dl).
template <bool kFused>
OCFEM_ALWAYS_INLINE void reciprocal_difference(double xi, double xj, double& dh, double& dl,
                                               double& v, double& ev) {
  dh = xi - xj;
  const double bd = dh - xi;
  dl = (xi - (dh - bd)) + (-xj - bd);
  v = 1.0 / dh;
  const double tv = v * dh;
  const double tve = product_error<kFused>(v, dh, tv);
  ev = v * (((1.0 - tv) - tve) - v * dl);
}

// Adds 1 / d^2 = v2 + (v2e + 2 v ev), with v2 + v2e = v v exactly, to row t's compensated sum
// [ORO] of 1 / d^2, 1 / d = v + ev.
template <bool kFused>
OCFEM_ALWAYS_INLINE void add_inverse_square(RowBlock& __restrict rb, int t, double v, double ev) {
  const double v2 = v * v;
  const double v2e = product_error<kFused>(v, v, v2);
  const double s3 = rb.inv2[t] + v2;
  const double b3 = s3 - rb.inv2[t];
  rb.inv2_c[t] += ((rb.inv2[t] - (s3 - b3)) + (v2 - b3)) + (v2e + 2.0 * v * ev);
  rb.inv2[t] = s3;
}

// The compensated sums [ORO] of 1 / d and 1 / d^2 over the columns of a row block, d = x_i - x_j,
// for the rows from .. to - 1 and column j: 1 / d = v + ev (reciprocal_difference) and
// 1 / d^2 = v2 + (v2e + 2 v ev) with v2 + v2e = v v exactly. Each entry's v and ev are kept in
// its slots of A and B (v_out, ev_out) for the second sweep, which overwrites them: one division
// per entry instead of two. Without kB (A alone) only the sums of 1 / d and v are kept.
template <bool kFused, bool kB>
OCFEM_ALWAYS_INLINE void sums_column_body(RowBlock& __restrict rb, double xj,
                                          double* __restrict v_out, double* __restrict ev_out,
                                          int from, int to) {
  for (int t = from; t < to; ++t) {
    double dh;
    double dl;
    double v;
    double ev;
    reciprocal_difference<kFused>(rb.x[t], xj, dh, dl, v, ev);
    v_out[t] = v;
    const double s2 = rb.inv[t] + v;
    const double b2 = s2 - rb.inv[t];
    rb.inv_c[t] += ((rb.inv[t] - (s2 - b2)) + (v - b2)) + ev;
    rb.inv[t] = s2;
    if constexpr (!kB) continue;
    ev_out[t] = ev;
    add_inverse_square<kFused>(rb, t, v, ev);
  }
}

// B_ij from A_ij + al and 1 / d = v + ev, as entries_column_body describes, into b_out[t].
template <bool kFused>
OCFEM_ALWAYS_INLINE void b_entry(RowBlock& __restrict rb, int t, double a, double al, double v,
                                 double ev, double* __restrict b_out) {
  const double sh = rb.diag[t] - v;
  const double bs = sh - rb.diag[t];
  const double sl = (rb.diag[t] - (sh - bs)) + (-v - bs);
  const double f_rest = sl + (rb.diag_l[t] - ev);
  const double fh = sh + f_rest;
  const double fl = f_rest - (fh - sh);
  const double pb = a * fh;
  // A select of constants rather than of pbe itself, so that the loop stays free of branches.
  const double keep = std::isgreaterequal(std::fabs(pb), 0x1p-900) ? 1.0 : 0.0;
  const double pbe = product_error<kFused>(a, fh, pb) * keep;
  b_out[t] = 2.0 * (pb + (pbe + (a * fl + al * fh)));
}

// Off-diagonal A_ij and B_ij for the rows from .. to - 1 of a block and column j, with weight
// wj + wl (wj split into halves), each to within about half an ulp:
//   d = dh + dl = x_i - x_j exactly (TwoSum [Kn]), 1 / d = v + ev (reciprocal_difference, read
//   from the slots of A_ij and B_ij, where sums_column_body left them),
//   rho = ph + pl = (w_j + wl_j)(c_i + cl_i) = w_j / w_i, ph + pe = w_j c_i exactly [De],
//   q = fl(ph v), tp + te = q dh exactly, r = ((ph - tp) - te) + (pl - q dl),
//   A_ij = q + r v  (one Newton correction of the quotient rho / d), and al the part of q + r v
//   that the rounding of A_ij drops;
//   B_ij = 2 A_ij (A_ii - 1 / d) with A_ii the exact diagonal as a pair (diag + diag_l): the
//   factor f = fh + fl = (diag - v) + (diag_l - ev) as a pair (TwoSum [Kn]), which keeps its
//   accuracy when it cancels, and (A_ij + al)(fh + fl) with A_ij fh formed exactly [De].
// The error of A_ij fh is dropped when |A_ij fh| < 2^-900 (then it might not be a double, and
// the two ways of product_error could differ): such an entry keeps an ulp's accuracy.
// With kPart kA, A_ij alone, with the same bits; with kAKeep, al in B_ij's place.
template <bool kFused, Part kPart>
OCFEM_ALWAYS_INLINE void entries_column_body(RowBlock& __restrict rb, double xj, double wj,
                                             double wj_hi, double wj_lo, double wl,
                                             double* __restrict a_out, double* __restrict b_out,
                                             int from, int to) {
  for (int t = from; t < to; ++t) {
    const double xi = rb.x[t];
    const double dh = xi - xj;
    const double bd = dh - xi;
    const double dl = (xi - (dh - bd)) + (-xj - bd);
    const double v = a_out[t];
    const double ph = wj * rb.c[t];
    double pe;
    if constexpr (kFused) {
      pe = std::fma(wj, rb.c[t], -ph);
    } else {
      pe = (wj_lo * rb.c_lo[t] -
            (((ph - wj_hi * rb.c_hi[t]) - wj_lo * rb.c_hi[t]) - wj_hi * rb.c_lo[t])) +
           0.0;
    }
    const double pl = pe + (wj * rb.cl[t] + wl * rb.c[t]);
    const double q = ph * v;
    const double tp = q * dh;
    const double te = product_error<kFused>(q, dh, tp);
    const double r = ((ph - tp) - te) + (pl - q * dl);
    const double rv = r * v;
    const double a = q + rv;
    const double al = (q - a) + rv;
    a_out[t] = a;
    if constexpr (kPart == Part::kA) continue;
    if constexpr (kPart == Part::kAKeep) {
      b_out[t] = al;
      continue;
    }
    const double ev = b_out[t];
    b_entry<kFused>(rb, t, a, al, v, ev, b_out);
  }
}

// The diagonal entries of row i from its compensated sums [ORO] of 1 / d_k and 1 / d_k^2,
// d_k = x_i - x_k over k != i, each term 1 / d_k itself to second order (reciprocal_difference),
// as pairs S = s + sl and Q = q + ql [BT (9.4)], [We], [SW]:
//   A_ii = l_i'(x_i) = S,   B_ii = l_i''(x_i) = S^2 - Q,
// S^2 formed exactly (TwoProduct [De]) and the difference by TwoSum [Kn], so that both are the
// exact diagonals of the double nodes to within about half an ulp (the pairs carry some 100 bits;
// only a sum that cancels to below 2^-45 of its terms could lose that).
inline void exact_diagonals(double s, double sl, double q_sum, double q_comp, double& a,
                            double& b) {
  a = s + sl;
  double p;
  double pe;
  two_product(s, s, p, pe);
  const double q = q_sum + q_comp;
  const double ql = q_comp - (q - q_sum);
  double eh;
  double el;
  two_sum(p, -q, eh, el);
  el += (pe + 2.0 * s * sl) - ql;
  b = eh + el;
}

// Smallest |x_i - x_j| over distinct i, j: from neighbours when the nodes are monotone, else
// over all pairs.
OCFEM_CLONES
double smallest_gap(int N, const double* x) {
  bool ascending = true;
  bool descending = true;
  for (int i = 1; i < N; ++i) {
    ascending = ascending && std::isless(x[i - 1], x[i]);
    descending = descending && std::isgreater(x[i - 1], x[i]);
  }
  double gap = kInf;
  if (ascending || descending) {
    for (int i = 1; i < N; ++i)
      gap = smaller_of(gap, std::fabs(x[i] - x[i - 1]));
    return gap;
  }
  for (int j = 0; j < N; ++j) {
    const double xj = x[j];
    for (int i = j + 1; i < N; ++i)
      gap = smaller_of(gap, std::fabs(x[i] - xj));
  }
  return gap;
}

// The per-row arrays that a kAKeep pass leaves for kBFromA: the exact diagonal of A as a pair.
struct KeptRows {
  double* diag = nullptr;
  double* diag_l = nullptr;
};

// B's diagonal for the rows of a block, as exact_diagonals forms it.
inline void b_diagonals(const RowBlock& rb, int i0, int len, size_t n, double* B) {
  for (int t = 0; t < len; ++t) {
    double a;
    exact_diagonals(rb.diag[t], rb.diag_l[t], rb.inv2[t], rb.inv2_c[t], a,
                    B[static_cast<size_t>(i0 + t) * (n + 1)]);
  }
}

// Row blocks of kRows rows, here those from first_block up to last_block; for each, one sweep
// over the columns forms the exact diagonal sums (sums_column_body) and leaves each entry's
// reciprocal pair in A and B, a second writes A and B column by column (entries_column_body),
// each column's run of kRows entries of A and of B once, while the row block's data stay in the
// first-level cache. The column loops are inlined, so that small elements pay no calls. Row
// blocks share nothing (each writes only its own rows' entries): any split of them between
// threads gives the same bits. With kPart kA, A alone (B is not touched); with kAKeep, A and, in
// B's entries and in kept, what b_from_a_body needs; the same bits of A either way.
template <bool kFused, Part kPart>
OCFEM_ALWAYS_INLINE void matrices_fast_body(int N, const double* x, const double* w,
                                            const double* w_low, int wscale, double* A, double* B,
                                            KeptRows kept, int first_block, int last_block) {
  constexpr bool kB = kPart == Part::kBoth;
  const size_t n = static_cast<size_t>(N);
  RowBlock rb;
  const int end = last_block * kRows < N ? last_block * kRows : N;
  for (int i0 = first_block * kRows; i0 < end; i0 += kRows) {
    const int len = N - i0 < kRows ? N - i0 : kRows;
    for (int t = 0; t < len; ++t) {
      const int i = i0 + t;
      rb.x[t] = x[i];
      // 1 / w_i as a pair [De]: c = fl(1 / w), c + cl = 1 / (w + wl) to second order.
      const double wi = times_two_to(w[i], wscale);
      const double wli = w_low != nullptr ? times_two_to(w_low[i], wscale) : 0.0;
      const double c = 1.0 / wi;
      double h;
      double l;
      two_product(c, wi, h, l);
      rb.c[t] = c;
      rb.cl[t] = c * (((1.0 - h) - l) - c * wli);
      const double cc = kSplitter * c;
      rb.c_hi[t] = cc - (cc - c);
      rb.c_lo[t] = c - rb.c_hi[t];
      rb.inv[t] = rb.inv_c[t] = rb.inv2[t] = rb.inv2_c[t] = 0.0;
    }
    for (int j = 0; j < N; ++j) {
      const size_t at = n * static_cast<size_t>(j) + static_cast<size_t>(i0);
      double* const b_at = kB ? B + at : nullptr;
      const int own = j - i0;
      if (own >= 0 && own < len) {
        sums_column_body<kFused, kB>(rb, x[j], A + at, b_at, 0, own);
        sums_column_body<kFused, kB>(rb, x[j], A + at, b_at, own + 1, len);
      } else {
        sums_column_body<kFused, kB>(rb, x[j], A + at, b_at, 0, len);
      }
    }
    for (int t = 0; t < len; ++t)
      two_sum(rb.inv[t], rb.inv_c[t], rb.diag[t], rb.diag_l[t]);
    if constexpr (kPart == Part::kAKeep) {
      for (int t = 0; t < len; ++t) {
        kept.diag[i0 + t] = rb.diag[t];
        kept.diag_l[i0 + t] = rb.diag_l[t];
      }
    }
    for (int j = 0; j < N; ++j) {
      const size_t at = n * static_cast<size_t>(j) + static_cast<size_t>(i0);
      const double wj = times_two_to(w[j], wscale);
      const double wl = w_low != nullptr ? times_two_to(w_low[j], wscale) : 0.0;
      const double cw = kSplitter * wj;
      const double wj_hi = cw - (cw - wj);
      const double wj_lo = wj - wj_hi;
      double* const b_at = kPart != Part::kA ? B + at : nullptr;
      const int own = j - i0;
      if (own >= 0 && own < len) {
        entries_column_body<kFused, kPart>(rb, x[j], wj, wj_hi, wj_lo, wl, A + at, b_at, 0, own);
        entries_column_body<kFused, kPart>(rb, x[j], wj, wj_hi, wj_lo, wl, A + at, b_at, own + 1,
                                           len);
      } else {
        entries_column_body<kFused, kPart>(rb, x[j], wj, wj_hi, wj_lo, wl, A + at, b_at, 0, len);
      }
    }
    for (int t = 0; t < len; ++t) {
      const size_t ii = static_cast<size_t>(i0 + t) * (n + 1);
      if constexpr (kB) {
        exact_diagonals(rb.diag[t], rb.diag_l[t], rb.inv2[t], rb.inv2_c[t], A[ii], B[ii]);
      } else {
        A[ii] = rb.diag[t] + rb.diag_l[t];  // exact_diagonals' A_ii
      }
    }
  }
}

// B of column j for the rows from .. to - 1 from A_ij (a_in) and the al a kAKeep pass left in
// B_ij (b_io), with 1 / d and its correction formed again as sums_column_body forms them, and
// the sums of 1 / d^2 for the diagonal: the operations of the kBoth pass on the same values.
template <bool kFused>
OCFEM_ALWAYS_INLINE void b_column_body(RowBlock& __restrict rb, double xj,
                                       const double* __restrict a_in, double* __restrict b_io,
                                       int from, int to) {
  for (int t = from; t < to; ++t) {
    double dh;
    double dl;
    double v;
    double ev;
    reciprocal_difference<kFused>(rb.x[t], xj, dh, dl, v, ev);
    add_inverse_square<kFused>(rb, t, v, ev);
    b_entry<kFused>(rb, t, a_in[t], b_io[t], v, ev, b_io);
  }
}

// The kBFromA pass: B for the row blocks first_block up to last_block, after a kAKeep pass on
// the same nodes and weights.
template <bool kFused>
OCFEM_ALWAYS_INLINE void b_from_a_body(int N, const double* x, const double* A, double* B,
                                       KeptRows kept, int first_block, int last_block) {
  const size_t n = static_cast<size_t>(N);
  RowBlock rb;
  const int end = last_block * kRows < N ? last_block * kRows : N;
  for (int i0 = first_block * kRows; i0 < end; i0 += kRows) {
    const int len = N - i0 < kRows ? N - i0 : kRows;
    for (int t = 0; t < len; ++t) {
      rb.x[t] = x[i0 + t];
      rb.diag[t] = kept.diag[i0 + t];
      rb.diag_l[t] = kept.diag_l[i0 + t];
      rb.inv2[t] = rb.inv2_c[t] = 0.0;
    }
    for (int j = 0; j < N; ++j) {
      const size_t at = n * static_cast<size_t>(j) + static_cast<size_t>(i0);
      const int own = j - i0;
      if (own >= 0 && own < len) {
        b_column_body<kFused>(rb, x[j], A + at, B + at, 0, own);
        b_column_body<kFused>(rb, x[j], A + at, B + at, own + 1, len);
      } else {
        b_column_body<kFused>(rb, x[j], A + at, B + at, 0, len);
      }
    }
    b_diagonals(rb, i0, len, n, B);
  }
}

template <bool kFused>
OCFEM_ALWAYS_INLINE void fast_part(Part part, int N, const double* x, const double* w,
                                   const double* w_low, int wscale, double* A, double* B,
                                   KeptRows kept, int first_block, int last_block) {
  switch (part) {
    case Part::kBoth:
      matrices_fast_body<kFused, Part::kBoth>(N, x, w, w_low, wscale, A, B, kept, first_block,
                                              last_block);
      break;
    case Part::kA:
      matrices_fast_body<kFused, Part::kA>(N, x, w, w_low, wscale, A, B, kept, first_block,
                                           last_block);
      break;
    case Part::kAKeep:
      matrices_fast_body<kFused, Part::kAKeep>(N, x, w, w_low, wscale, A, B, kept, first_block,
                                               last_block);
      break;
    case Part::kBFromA:
      b_from_a_body<kFused>(N, x, A, B, kept, first_block, last_block);
      break;
  }
}

OCFEM_CLONES
void matrices_fast_split(Part part, int N, const double* x, const double* w, const double* w_low,
                         int wscale, double* A, double* B, KeptRows kept, int first_block,
                         int last_block) {
  fast_part<false>(part, N, x, w, w_low, wscale, A, B, kept, first_block, last_block);
}

#if OCFEM_HAVE_FUSED
OCFEM_FUSED_TARGET
void matrices_fast_fused(Part part, int N, const double* x, const double* w, const double* w_low,
                         int wscale, double* A, double* B, KeptRows kept, int first_block,
                         int last_block) {
  fast_part<true>(part, N, x, w, w_low, wscale, A, B, kept, first_block, last_block);
}
#endif

// About what one entry costs on one thread, for the choice of threads: both matrices, A alone
// (with or without what B needs kept), B from A.
constexpr double kEntryNanoseconds = 7.0;
constexpr double kEntryANanoseconds = 3.5;
constexpr double kEntryBNanoseconds = 4.0;

void matrices_fast(Part part, int N, const double* x, const double* w, const double* w_low,
                   int wscale, double* A, double* B, KeptRows kept, bool fused) {
  const int blocks = (N + kRows - 1) / kRows;
  const double entry = part == Part::kBoth     ? kEntryNanoseconds
                       : part == Part::kBFromA ? kEntryBNanoseconds
                                               : kEntryANanoseconds;
  const int threads = parallel::threads_for(entry * N * N, blocks);
  parallel::for_ranges(blocks, threads, [=](int first, int last) {
#if OCFEM_HAVE_FUSED
    if (fused) {
      matrices_fast_fused(part, N, x, w, w_low, wscale, A, B, kept, first, last);
      return;
    }
#else
    static_cast<void>(fused);
#endif
    matrices_fast_split(part, N, x, w, w_low, wscale, A, B, kept, first, last);
  });
}

// x_i - x_j as a wide value; halves first when the nodes are huge, so that nothing overflows.
inline Wide difference(double xi, double xj, bool halve) {
  if (!halve || (std::fabs(xi) <= 0x1p+1019 && std::fabs(xj) <= 0x1p+1019)) return wide(xi - xj);
  Wide d = wide(0.5 * xi - 0.5 * xj);
  d.e += 1;
  return d;
}

// x_i - x_j exactly, as a wide pair dh + dl (TwoSum [Kn], on halves when the nodes are huge).
inline void exact_difference(double xi, double xj, bool halve, Wide& dh, Wide& dl) {
  const bool half = halve && (std::fabs(xi) > 0x1p+1019 || std::fabs(xj) > 0x1p+1019);
  const double h = half ? 0.5 : 1.0;
  double s;
  double e;
  two_sum(xi * h, -(xj * h), s, e);
  dh = wide(s);
  dl = wide(e);
  if (half) {
    dh.e += 1;
    dl.e += 1;
  }
}

inline void wide_add(WideSum& acc, Wide v) {
  if (v.m == 0.0) return;
  if (!acc.any) {
    acc.s = v.m;
    acc.c = 0.0;
    acc.top = v.e;
    acc.any = true;
    return;
  }
  if (v.e > acc.top) {
    const long down = acc.top - v.e;
    acc.s = down < -1100 ? 0.0 : std::ldexp(acc.s, static_cast<int>(down));
    acc.c = down < -1100 ? 0.0 : std::ldexp(acc.c, static_cast<int>(down));
    acc.top = v.e;
  }
  const long down = v.e - acc.top;
  const double a = down < -1100 ? 0.0 : std::ldexp(v.m, static_cast<int>(down));
  double s;
  double e;
  two_sum(acc.s, a, s, e);
  acc.s = s;
  acc.c += e;
  // Bring the running sum back near [1, 2) so that it can neither overflow nor underflow.
  if (acc.s != 0.0) {
    const int k = exponent_of(acc.s);
    if (k > 60 || k < -60) {
      acc.s = std::scalbn(acc.s, -k);
      acc.c = std::scalbn(acc.c, -k);
      acc.top += k;
    }
  }
}

inline Wide wide_total(const WideSum& acc) {
  if (!acc.any) return {0.0, 0};
  return normal(acc.s + acc.c, acc.top);
}

// m * 2^k for k <= 2, m finite: scaling down may underflow, never overflow.
inline double scale_down(double m, long k) {
  return k < -1100 ? 0.0 : times_two_to(m, static_cast<int>(k));
}

inline long top_exponent(double m, long e) {
  return m == 0.0 ? std::numeric_limits<long>::min() / 2 : exponent_of(m) + e;
}

// (S - r) for a compensated wide sum S = (s + c) 2^top and a wide r, to the accuracy of the
// pair: the terms are aligned to the larger exponent before they meet.
Wide sum_minus(const WideSum& S, Wide r, Wide r_low) {
  if (!S.any) return add(Wide{-r.m, r.e}, Wide{-r_low.m, r_low.e});
  const long top = std::max(top_exponent(S.s, S.top), top_exponent(r.m, r.e));
  const double sm = scale_down(S.s, S.top - top);
  const double cm = scale_down(S.c, S.top - top);
  const double rm = r.m == 0.0 ? 0.0 : scale_down(r.m, r.e - top);
  const double rl = r_low.m == 0.0 ? 0.0 : scale_down(r_low.m, r_low.e - top);
  return normal((sm - rm) + (cm - rl), top);
}

// sum_minus as a pair: the difference of the high parts by TwoSum [Kn], its error joining the
// low parts.
WidePair sum_minus_pair(const WideSum& S, Wide r, Wide r_low) {
  if (!S.any) return pair_of(Wide{-r.m, r.e}, Wide{-r_low.m, r_low.e});
  const long top = std::max(top_exponent(S.s, S.top), top_exponent(r.m, r.e));
  const double sm = scale_down(S.s, S.top - top);
  const double cm = scale_down(S.c, S.top - top);
  const double rm = r.m == 0.0 ? 0.0 : scale_down(r.m, r.e - top);
  const double rl = r_low.m == 0.0 ? 0.0 : scale_down(r_low.m, r_low.e - top);
  double h;
  double e;
  two_sum(sm, -rm, h, e);
  return wide_pair(h, e + (cm - rl), top);
}

// S^2 - Q for compensated wide sums, with the square of S formed exactly (TwoProduct [De]).
Wide square_minus(const WideSum& S, const WideSum& Q) {
  double p = 0.0;
  double perr = 0.0;
  if (S.any) {
    two_product(S.s, S.s, p, perr);
    perr += 2.0 * S.s * S.c;
  }
  const long ps = 2 * S.top;
  const long top = std::max(
      top_exponent(p, ps), Q.any ? top_exponent(Q.s, Q.top) : std::numeric_limits<long>::min() / 2);
  if (top == std::numeric_limits<long>::min() / 2) return Wide{0.0, 0};
  double hi;
  double hi_err;
  two_sum(scale_down(p, ps - top), -(Q.any ? scale_down(Q.s, Q.top - top) : 0.0), hi, hi_err);
  const double lo = scale_down(perr, ps - top) - (Q.any ? scale_down(Q.c, Q.top - top) : 0.0);
  return normal(hi + (hi_err + lo), top);
}

// 1 / (x_i - x_j) to second order as the wide pair r + r_low: the exact difference dh + dl
// (exact_difference), v = fl(1 / m) for the mantissa m of dh, and Newton's correction with the
// exact residual (TwoProduct [De]), r_low = v ((1 - v m) - v l) for l = dl in the scale of dh;
// also its square r^2 + 2 r r_low as the pair sq + sq_low, v v formed exactly.
inline void reciprocal_wide(double xi, double xj, bool halve, Wide& r, Wide& r_low, Wide& sq,
                            Wide& sq_low) {
  Wide dh;
  Wide dl;
  exact_difference(xi, xj, halve, dh, dl);
  const double l = dl.m == 0.0 ? 0.0 : scale_down(dl.m, dl.e - dh.e);
  const double v = 1.0 / dh.m;
  double t;
  double te;
  two_product(v, dh.m, t, te);
  const double ev = v * (((1.0 - t) - te) - v * l);
  double p;
  double pe;
  two_product(v, v, p, pe);
  r = normal(v, -dh.e);
  r_low = normal(ev, -dh.e);
  sq = normal(p, -2 * dh.e);
  sq_low = normal(pe + 2.0 * v * ev, -2 * dh.e);
}

// The careful path: every entry formed in wide arithmetic and stored by to_double, so that
// entries beyond the range of doubles become infinities of the right sign and no operation
// overflows. The diagonals are the exact ones, from compensated wide sums [ORO] of the
// reciprocals of the differences (reciprocal_wide):
//   A_ii = S = sum_{k != i} 1 / (x_i - x_k),  B_ii = S^2 - sum_{k != i} 1 / (x_i - x_k)^2
// [BT (9.4)], [We], [SW]. The off-diagonal entries are formed in mantissa pairs (WidePair):
// A_ij = ((w_j + wl_j) / (w_i + wl_i)) / (x_i - x_j), the difference exact (TwoSum [Kn]), each
// quotient to second order, and B_ij = 2 A_ij (A_ii - 1 / (x_i - x_j)) with the factor from
// the sum with the term of j removed (sum_minus_pair), so that it keeps its accuracy however
// much it cancels: every entry within about half an ulp of the exact one.
bool matrices_careful(int N, const double* x, const double* w, const double* w_low, double* A,
                      double* B, bool halve) {
  const size_t n = static_cast<size_t>(N);
  bool all_finite = true;
  const auto weight = [&](int j) { return wide_pair(w[j], w_low ? w_low[j] : 0.0, 0); };
  for (int i = 0; i < N; ++i) {
    const size_t ii = static_cast<size_t>(i) * (n + 1);
    const WidePair wi = weight(i);
    WideSum recip;
    WideSum recip2;
    bool row_finite = true;
    // A_ij as a pair, or an infinity of its sign where w_i underflowed to zero.
    const auto entry_a = [&](int j, WidePair& a) {
      Wide dh;
      Wide dl;
      exact_difference(x[i], x[j], halve, dh, dl);
      if (wi.m == 0.0) {
        const double sign =
            std::copysign(1.0, w[j]) * std::copysign(1.0, w[i]) * std::copysign(1.0, dh.m);
        a = WidePair{w[j] == 0.0 ? 0.0 : std::copysign(kInf, sign), 0.0, 0};
        return;
      }
      Wide rh;
      Wide rl;
      quotient_pair(weight(j), wi, rh, rl);
      Wide qh;
      Wide ql;
      quotient_pair(pair_of(rh, rl), pair_of(dh, dl), qh, ql);
      a = pair_of(qh, ql);
    };
    for (int j = 0; j < N; ++j) {
      if (j == i) continue;
      WidePair a;
      entry_a(j, a);
      const double stored = std::isinf(a.m) ? a.m : pair_to_double(a);
      A[static_cast<size_t>(i) + n * static_cast<size_t>(j)] = stored;
      if (std::isinf(stored)) row_finite = false;
      Wide r;
      Wide r_low;
      Wide sq;
      Wide sq_low;
      reciprocal_wide(x[i], x[j], halve, r, r_low, sq, sq_low);
      wide_add(recip, r);
      wide_add(recip, r_low);
      wide_add(recip2, sq);
      wide_add(recip2, sq_low);
    }
    A[ii] = as_double(wide_total(recip));
    if (B == nullptr) {
      all_finite = all_finite && row_finite && std::isfinite(A[ii]);
      continue;
    }
    for (int j = 0; j < N; ++j) {
      if (j == i) continue;
      const size_t at = static_cast<size_t>(i) + n * static_cast<size_t>(j);
      Wide r;
      Wide r_low;
      Wide sq;
      Wide sq_low;
      reciprocal_wide(x[i], x[j], halve, r, r_low, sq, sq_low);
      const WidePair factor = sum_minus_pair(recip, r, r_low);
      WidePair a;
      entry_a(j, a);
      double b;
      if (std::isinf(a.m)) {
        b = factor.m == 0.0 ? 0.0 : std::copysign(kInf, a.m) * std::copysign(1.0, factor.m);
        row_finite = false;
      } else {
        WidePair twice = a;
        twice.e += 1;
        b = pair_to_double(pair_product(twice, factor));
        if (std::isinf(b)) row_finite = false;
      }
      B[at] = b;
    }
    B[ii] = as_double(square_minus(recip, recip2));
    all_finite = all_finite && row_finite && std::isfinite(A[ii]) && std::isfinite(B[ii]);
  }
  return all_finite;
}

}  // namespace

// Off-diagonal entries [BT (9.4)], [We], [SW]:
//   A_ij = (w_j / w_i) / (x_i - x_j),  B_ij = 2 A_ij (A_ii - 1 / (x_i - x_j)),
// and the diagonal entries the exact ones, A_ii = sum_{k != i} 1 / (x_i - x_k) and
// B_ii = A_ii^2 - sum_{k != i} 1 / (x_i - x_k)^2 [BT (9.4)], [We], [SW], from sums compensated
// by Ogita-Rump-Oishi's Sum2 [ORO] of reciprocals formed to second order (exact_diagonals), so
// that every entry lies within about half an ulp (the off-diagonal ones with w_low) of the exact
// matrices of the double nodes, and a row sums to what the exact matrix rounded sums to.
//
// The fast path forms A_ij = w_j / (w_i d_ij) and B_ij from 1 / d_ij, one division per entry
// (formed in the sweep for the diagonal sums and kept in A and B for the sweep that writes the
// entries), with the weights scaled so that the largest lies in [1, 2). Rows run in blocks
// of kRows, column by column, so that the diagonal sums stay in registers and cache and each column
// is written in runs of kRows. It is taken when an a-priori bound shows that no entry nor any
// intermediate leaves the range of doubles: with |w| ratio below 2^rho and smallest node gap at
// least 2^g, |A_ij| <= 2^(rho - g), |A_ii| <= N 2^(rho - g), |B_ij| <= 2 (N + 1) 2^(2 (rho - g)).
// Otherwise matrices_careful forms every entry by exponent arithmetic.
// With fused set, the fast path takes its exact product errors from fma when the bounds also
// keep every one of them a double (w_j c_i for a weight ratio below 2^900, v v for gaps below
// 2^480): then both ways give the same bits.
namespace {

// part says what is formed (Part); the careful path forms A alone for kA and kAKeep, and both
// (A once more, with the same bits) for kBFromA.
bool matrices_with(Part part, int N, const double* x, const double* w, double* A, double* B,
                   double* kept_rows, const double* w_low, bool fused) {
  if (N <= 0) return true;
  const bool formsB = part == Part::kBoth || part == Part::kBFromA;
  if (N == 1) {
    A[0] = 0.0;
    if (formsB) B[0] = 0.0;
    return true;
  }
  double wmax = 0.0;
  double wmin = kInf;
  double xmax = 0.0;
  for (int k = 0; k < N; ++k) {
    const double a = std::fabs(w[k]);
    wmax = larger_of(wmax, a);
    wmin = smaller_of(wmin, a);
    xmax = larger_of(xmax, std::fabs(x[k]));
  }
  const bool halve = std::isgreater(xmax, kHalveAbove);
  bool fast = std::isfinite(wmax) && wmin > 0.0 && std::islessequal(xmax, 0x1p+500);
  if (fast) {
    const double gap = smallest_gap(N, x);
    fast = gap > 0.0 && std::isfinite(gap);
    if (fast) {
      const int rho = exponent_of(wmax) - exponent_of(wmin) + 1;
      const int g = exponent_of(gap);
      fast = rho - g <= 490 && g >= -490;
      fused = fused && rho <= 900 && g <= 480;
    }
  }
  if (fast) {
    KeptRows kept;
    if (kept_rows != nullptr) {
      kept.diag = kept_rows;
      kept.diag_l = kept_rows + N;
    }
    matrices_fast(part, N, x, w, w_low, -exponent_of(wmax), A, B, kept, fused);
    return true;
  }
  return matrices_careful(N, x, w, w_low, A, formsB ? B : nullptr, halve);
}

}  // namespace

bool barycentric_matrices(int N, const double* x, const double* w, double* A, double* B,
                          const double* w_low) {
  return matrices_with(B != nullptr ? Part::kBoth : Part::kA, N, x, w, A, B, nullptr, w_low,
                       fused_supported());
}

bool barycentric_matrix_a(int N, const double* x, const double* w, double* A, double* B,
                          double* kept_rows, const double* w_low) {
  return matrices_with(Part::kAKeep, N, x, w, A, B, kept_rows, w_low, fused_supported());
}

bool barycentric_matrix_b(int N, const double* x, const double* w, double* A, double* B,
                          double* kept_rows, const double* w_low) {
  return matrices_with(Part::kBFromA, N, x, w, A, B, kept_rows, w_low, fused_supported());
}

// ---------------------------------------------------------------------------------------------
// Lagrange basis.

namespace {

constexpr int kLanes = 8;

// ell(at) = prod_k (at - x_k) as (ph + pl) * 2^ex, compensated [Gr] over the exact differences,
// in kLanes interleaved partial products combined at the end. Every |at - x_k| lies in
// [2^-40, 2^40] (checked by the caller), so that every step's product error is a double; the
// lanes are combined with the splitting alone, since their product may fall below 2^-970.
template <bool kFused>
OCFEM_ALWAYS_INLINE void node_polynomial_body(int N, const double* x, double at, double& ph_out,
                                              double& pl_out, long& ex_out) {
  double ph[kLanes];
  double pl[kLanes];
  int ex[kLanes];
  for (int t = 0; t < kLanes; ++t) {
    ph[t] = 1.0;
    pl[t] = 0.0;
    ex[t] = 0;
  }
  const int full = N - N % kLanes;
  int steps = 0;
  for (int k0 = 0; k0 < full; k0 += kLanes) {
    OCFEM_LANE_LOOP
    for (int t = 0; t < kLanes; ++t) {
      double dh;
      double dl;
      two_sum(at, -x[k0 + t], dh, dl);
      product_step<kFused>(ph[t], pl[t], dh, dl);
    }
    if (++steps == scaled::kCheckEvery) {
      steps = 0;
      for (int t = 0; t < kLanes; ++t)
        rescale_pair(ph[t], pl[t], ex[t]);
    }
  }
  for (int k = full; k < N; ++k) {
    double dh;
    double dl;
    two_sum(at, -x[k], dh, dl);
    product_step<kFused>(ph[k - full], pl[k - full], dh, dl);
  }
  double h = 1.0;
  double l = 0.0;
  long e = 0;
  // The lanes lie within [2^-520, 2^520] after rescale_pair, the running product within
  // [2^-500, 2^500] before each step: no product leaves the normal range.
  for (int t = 0; t < kLanes; ++t) {
    rescale_pair(ph[t], pl[t], ex[t]);
    double p;
    double err;
    two_product(h, ph[t], p, err);
    l = (l * ph[t] + h * pl[t]) + err;
    h = p;
    e += ex[t];
    const double a = std::fabs(h);
    if (a > 0x1p+500 || a < 0x1p-500) normalise_pair(h, l, e);
  }
  normalise_pair(h, l, e);
  ph_out = h;
  pl_out = l;
  ex_out = e;
}

OCFEM_CLONES
void node_polynomial_split(int N, const double* x, double at, double& ph, double& pl, long& ex) {
  node_polynomial_body<false>(N, x, at, ph, pl, ex);
}

#if OCFEM_HAVE_FUSED
OCFEM_FUSED_TARGET
void node_polynomial_fused(int N, const double* x, double at, double& ph, double& pl, long& ex) {
  node_polynomial_body<true>(N, x, at, ph, pl, ex);
}
#endif

void node_polynomial(int N, const double* x, double at, double& ph, double& pl, long& ex,
                     bool fused) {
#if OCFEM_HAVE_FUSED
  if (fused) {
    node_polynomial_fused(N, x, at, ph, pl, ex);
    return;
  }
#else
  static_cast<void>(fused);
#endif
  node_polynomial_split(N, x, at, ph, pl, ex);
}

// ell at up to kLanes points at once, each a pair at[l] + at_low[l] (|at_low| below an ulp of at:
// each factor is (at - x_k) with its TwoSum error plus at_low, renormalised, the high part
// dominating by 2^40 at least, so that the pair enters to first order exactly as a double point
// would). The points are in the lanes, each lane one compensated product [Gr] over the nodes in
// ascending order. Every |at - x_k| lies in [2^-40, 2^40] (checked by the caller), and a lane is
// rescaled into [2^-520, 2^520] every scaled::kCheckEvery factors, so that it stays within
// [2^-840, 2^840] and every step's product error is a double. Nothing needs combining at the
// end: for the rule nodes of the quadrature weights, where each product has few factors, the
// single-point form spends as much on combining its partial products as on the product itself.
// Lanes past count repeat the first point. A point on a node gives a zero product, which the
// caller does not use.
template <bool kFused>
OCFEM_ALWAYS_INLINE void node_polynomial_block_body(int N, const double* x, const double* at,
                                                    const double* at_low, int count, double* ph_out,
                                                    double* pl_out, long* ex_out) {
  double t[kLanes];
  double tl[kLanes];
  double ph[kLanes];
  double pl[kLanes];
  int ex[kLanes];
  for (int l = 0; l < kLanes; ++l) {
    t[l] = at[l < count ? l : 0];
    tl[l] = at_low[l < count ? l : 0];
    ph[l] = 1.0;
    pl[l] = 0.0;
    ex[l] = 0;
  }
  int steps = 0;
  for (int k = 0; k < N; ++k) {
    const double xk = x[k];
    OCFEM_LANE_LOOP
    for (int l = 0; l < kLanes; ++l) {
      double dh;
      double dl;
      two_sum(t[l], -xk, dh, dl);
      with_low_part(dh, dl, tl[l]);
      product_step<kFused>(ph[l], pl[l], dh, dl);
    }
    if (++steps == scaled::kCheckEvery) {
      steps = 0;
      for (int l = 0; l < kLanes; ++l)
        rescale_pair(ph[l], pl[l], ex[l]);
    }
  }
  for (int l = 0; l < count; ++l) {
    ph_out[l] = ph[l];
    pl_out[l] = pl[l];
    ex_out[l] = ex[l];
    normalise_pair(ph_out[l], pl_out[l], ex_out[l]);
  }
}

OCFEM_CLONES
void node_polynomial_block_split(int N, const double* x, const double* at, const double* at_low,
                                 int count, double* ph, double* pl, long* ex) {
  node_polynomial_block_body<false>(N, x, at, at_low, count, ph, pl, ex);
}

#if OCFEM_HAVE_FUSED
OCFEM_FUSED_TARGET
void node_polynomial_block_fused(int N, const double* x, const double* at, const double* at_low,
                                 int count, double* ph, double* pl, long* ex) {
  node_polynomial_block_body<true>(N, x, at, at_low, count, ph, pl, ex);
}
#endif

void node_polynomial_block(int N, const double* x, const double* at, const double* at_low,
                           int count, double* ph, double* pl, long* ex, bool fused) {
#if OCFEM_HAVE_FUSED
  if (fused) {
    node_polynomial_block_fused(N, x, at, at_low, count, ph, pl, ex);
    return;
  }
#else
  static_cast<void>(fused);
#endif
  node_polynomial_block_split(N, x, at, at_low, count, ph, pl, ex);
}

// Bounds for the Lagrange kernels: the smallest and largest |at - x_k| / 2 (from halves, so
// that nothing overflows) and the largest |w_k|.
OCFEM_CLONES
void lagrange_scan(int N, const double* x, const double* w, double at, double& hmin, double& hmax,
                   double& wmax) {
  // Plain comparisons vectorise; at is not a NaN here and the nodes and weights are finite.
  double lo[kLanes];
  double hi[kLanes];
  double wm[kLanes];
  for (int t = 0; t < kLanes; ++t) {
    lo[t] = kInf;
    hi[t] = 0.0;
    wm[t] = 0.0;
  }
  const double half = 0.5 * at;
  const int full = N - N % kLanes;
  for (int k0 = 0; k0 < full; k0 += kLanes) {
    OCFEM_LANE_LOOP
    for (int t = 0; t < kLanes; ++t) {
      const double h = std::fabs(half - 0.5 * x[k0 + t]);
      const double a = std::fabs(w[k0 + t]);
      lo[t] = h < lo[t] ? h : lo[t];
      hi[t] = h > hi[t] ? h : hi[t];
      wm[t] = a > wm[t] ? a : wm[t];
    }
  }
  for (int k = full; k < N; ++k) {
    const double h = std::fabs(half - 0.5 * x[k]);
    const double a = std::fabs(w[k]);
    lo[0] = h < lo[0] ? h : lo[0];
    hi[0] = h > hi[0] ? h : hi[0];
    wm[0] = a > wm[0] ? a : wm[0];
  }
  for (int t = 1; t < kLanes; ++t) {
    lo[0] = lo[t] < lo[0] ? lo[t] : lo[0];
    hi[0] = hi[t] > hi[0] ? hi[t] : hi[0];
    wm[0] = wm[t] > wm[0] ? wm[t] : wm[0];
  }
  hmin = lo[0];
  hmax = hi[0];
  wmax = wm[0];
}

OCFEM_CLONES
void lagrange_values(int N, const double* __restrict x, const double* __restrict w, double at,
                     double scale, double* __restrict value) {
  for (int j = 0; j < N; ++j)
    value[j] = (scale * w[j]) / (at - x[j]);
}

// Where at equals a node: its index, else -1.
int node_index(int N, const double* x, double at) {
  for (int k = 0; k < N; ++k)
    if (x[k] == at) return k;
  return -1;
}

void lagrange_careful(int N, const double* x, const double* w, int shift, double at, bool halve,
                      double* value) {
  double ph;
  double pl;
  long ex;
  careful_product(N, x, at, -1, halve, ph, pl, ex);
  const Wide ell = normal(ph + pl, ex + shift);
  for (int j = 0; j < N; ++j) {
    const Wide d = difference(at, x[j], halve);
    value[j] = as_double(quot(mul(ell, wide(w[j])), d));
  }
}

}  // namespace

// The first ("modified Lagrange") form [BT (3.1)], [Hi (2.3)]:
//   l_j(at) = ell(at) w_j / (at - x_j),  ell(at) = prod_k (at - x_k),
// with ell as Graillat's compensated product [Gr] of the exact differences (TwoSum [Kn],
// TwoProduct [De]) in scaled form (scaled.hpp), so that it is within about an ulp of the product
// of the double differences; Higham's analysis then bounds each value's error by a few ulps
// times the condition of the basis at at. Exactly the unit vector at a node. Points far enough
// out that some values leave the range of doubles, or nodes with differences outside
// [2^-40, 2^40], take the careful path: wide exponents, infinities of the right sign.
void barycentric_lagrange(int N, const double* x, const double* w, int shift, double at,
                          double* value) {
  if (N <= 0) return;
  if (std::isnan(at)) {
    for (int j = 0; j < N; ++j)
      value[j] = kNaN;
    return;
  }
  if (std::isinf(at)) {
    // l_j ~ w_j at^(N - 1): the sign of w_j, times that of at for odd N - 1.
    const bool flip = std::signbit(at) && (N - 1) % 2 == 1;
    for (int j = 0; j < N; ++j)
      value[j] = N == 1 ? 1.0 : std::copysign(kInf, flip ? -w[j] : w[j]);
    return;
  }
  double hmin;
  double hmax;
  double wmax;
  lagrange_scan(N, x, w, at, hmin, hmax, wmax);
  if (!(hmin > 0.0)) {
    const int m = node_index(N, x, at);
    if (m >= 0) {
      for (int j = 0; j < N; ++j)
        value[j] = 0.0;
      value[m] = 1.0;
      return;
    }
  }
  double xmax = 0.0;
  if (!std::islessequal(hmax, 0.5 * kFastHigh)) {
    for (int k = 0; k < N; ++k)
      xmax = larger_of(xmax, std::fabs(x[k]));
  }
  const bool halve =
      std::isgreater(xmax, kHalveAbove) || std::isgreater(std::fabs(at), kHalveAbove);
  bool fast = std::isgreaterequal(2.0 * hmin, kFastLow) &&
              std::islessequal(hmax, 0.5 * kFastHigh) && wmax > 0.0 && std::isfinite(wmax);
  if (fast) {
    double ph;
    double pl;
    long ex;
    node_polynomial(N, x, at, ph, pl, ex, fused_supported());
    const double ell = ph + pl;  // in [1, 2) up to rounding
    const long K = ex + shift;
    // |value_j| <= 2 * 2^(K + ilogb(wmax) + 1) / (2 hmin) and the scale times any weight stays
    // within 2^(K + ilogb(wmax) + 2): both must be finite and normal.
    const long top = K + exponent_of(wmax) + 2;
    const long bound = top - exponent_of(2.0 * hmin);
    if (K > -1000 && K < 1000 && top < 1000 && bound < 1000 && top > -960) {
      lagrange_values(N, x, w, at, std::ldexp(ell, static_cast<int>(K)), value);
      return;
    }
  }
  lagrange_careful(N, x, w, shift, at, halve, value);
}

// ---------------------------------------------------------------------------------------------
// Derivatives of the basis at a point.

namespace {

// u_k = 1 / (at - x_k) for k != m, with the compensated sums [ORO] of u_k and u_k^2 over them.
inline void reciprocal_terms(const double* __restrict x, double at, int from, int to,
                             double* __restrict s, double* __restrict sc, double* __restrict q,
                             double* __restrict qc) {
  const int full = from + (to - from) - (to - from) % kLanes;
  for (int k0 = from; k0 < full; k0 += kLanes) {
    OCFEM_LANE_LOOP
    for (int t = 0; t < kLanes; ++t) {
      const double u = 1.0 / (at - x[k0 + t]);
      const double u2 = u * u;
      const double ns = s[t] + u;
      const double bs = ns - s[t];
      sc[t] += (s[t] - (ns - bs)) + (u - bs);
      s[t] = ns;
      const double nq = q[t] + u2;
      const double bq = nq - q[t];
      qc[t] += (q[t] - (nq - bq)) + (u2 - bq);
      q[t] = nq;
    }
  }
  for (int k = full; k < to; ++k) {
    const double u = 1.0 / (at - x[k]);
    const double u2 = u * u;
    double ns;
    double e;
    two_sum(s[0], u, ns, e);
    s[0] = ns;
    sc[0] += e;
    two_sum(q[0], u2, ns, e);
    q[0] = ns;
    qc[0] += e;
  }
}

// The compensated sums [ORO] of u_k = 1 / (at - x_k) and of u_k^2 over k != m, each as a pair
// (high, low), from kLanes interleaved sums combined in a fixed order.
OCFEM_CLONES
void reciprocal_sums(int N, const double* x, double at, int m, double* s_out, double* t_out) {
  double s[kLanes];
  double sc[kLanes];
  double q[kLanes];
  double qc[kLanes];
  for (int t = 0; t < kLanes; ++t)
    s[t] = sc[t] = q[t] = qc[t] = 0.0;
  reciprocal_terms(x, at, 0, m, s, sc, q, qc);
  reciprocal_terms(x, at, m + 1, N, s, sc, q, qc);
  double sh = s[0];
  double sl = sc[0];
  double th = q[0];
  double tl = qc[0];
  for (int t = 1; t < kLanes; ++t) {
    double ns;
    double e;
    two_sum(sh, s[t], ns, e);
    sh = ns;
    sl += e + sc[t];
    two_sum(th, q[t], ns, e);
    th = ns;
    tl += e + qc[t];
  }
  two_sum(sh, sl, s_out[0], s_out[1]);
  two_sum(th, tl, t_out[0], t_out[1]);
}

// max_j |v_j| for values that hold no NaN, in kLanes interleaved maxima.
OCFEM_CLONES
double largest_magnitude(int N, const double* v) {
  double lane[kLanes];
  for (int t = 0; t < kLanes; ++t)
    lane[t] = 0.0;
  const int full = N - N % kLanes;
  for (int k0 = 0; k0 < full; k0 += kLanes) {
    OCFEM_LANE_LOOP
    for (int t = 0; t < kLanes; ++t) {
      const double a = std::fabs(v[k0 + t]);
      lane[t] = a > lane[t] ? a : lane[t];
    }
  }
  for (int k = full; k < N; ++k) {
    const double a = std::fabs(v[k]);
    lane[0] = a > lane[0] ? a : lane[0];
  }
  double r = lane[0];
  for (int t = 1; t < kLanes; ++t)
    r = lane[t] > r ? lane[t] : r;
  return r;
}

// The nearest node m to at, the halved distances to the nearest and the second nearest, and
// the largest |x_k|: kLanes interleaved searches, branch-free, merged in a fixed order (at and
// the nodes are finite here).
OCFEM_CLONES
void nearest_nodes(int N, const double* x, double at, int& m, double& nearest, double& second,
                   double& xmax) {
  double b[kLanes];
  double c[kLanes];
  double id[kLanes];
  double xm[kLanes];
  for (int t = 0; t < kLanes; ++t) {
    b[t] = c[t] = kInf;
    id[t] = 0.0;
    xm[t] = 0.0;
  }
  const double half = 0.5 * at;
  const int full = N - N % kLanes;
  for (int k0 = 0; k0 < full; k0 += kLanes) {
    OCFEM_LANE_LOOP
    for (int t = 0; t < kLanes; ++t) {
      const double h = std::fabs(half - 0.5 * x[k0 + t]);
      const double a = std::fabs(x[k0 + t]);
      const bool better = h < b[t];
      const double other = h < c[t] ? h : c[t];
      c[t] = better ? b[t] : other;
      b[t] = better ? h : b[t];
      id[t] = better ? static_cast<double>(k0 + t) : id[t];
      xm[t] = a > xm[t] ? a : xm[t];
    }
  }
  for (int k = full; k < N; ++k) {
    const double h = std::fabs(half - 0.5 * x[k]);
    const double a = std::fabs(x[k]);
    const int t = k - full;
    const bool better = h < b[t];
    const double other = h < c[t] ? h : c[t];
    c[t] = better ? b[t] : other;
    b[t] = better ? h : b[t];
    id[t] = better ? static_cast<double>(k) : id[t];
    xm[t] = a > xm[t] ? a : xm[t];
  }
  double best = b[0];
  double next = c[0];
  double index = id[0];
  double largest = xm[0];
  for (int t = 1; t < kLanes; ++t) {
    if (b[t] < best) {
      next = best < c[t] ? best : c[t];
      best = b[t];
      index = id[t];
    } else {
      next = b[t] < next ? b[t] : next;
    }
    largest = xm[t] > largest ? xm[t] : largest;
  }
  m = static_cast<int>(index);
  nearest = best;
  second = next;
  xmax = largest;
}

OCFEM_CLONES
void derivative_values(int from, int to, const double* __restrict x, double at,
                       const double* __restrict l, double um, double sh, double sl, double th,
                       double tl, double* __restrict d1, double* __restrict d2) {
  for (int j = from; j < to; ++j) {
    const double u = 1.0 / (at - x[j]);
    const double r = (sh - u) + sl;      // sum over k != j, m of u_k
    const double q = (th - u * u) + tl;  // sum over k != j, m of u_k^2
    const double lu = l[j] * um;         // l_j / (at - x_m): finite even when at nears x_m
    d1[j] = lu + l[j] * r;
    d2[j] = (2.0 * lu) * r + l[j] * (r * r - q);
  }
}

// The careful path for points within 2^-480 of two nodes, or nodes beyond 2^480: every sum
// in wide arithmetic, no intermediate outside the range of doubles.
void derivatives_careful(int N, const double* x, double at, const double* l, int m, double* d1,
                         double* d2) {
  bool halve = std::isgreater(std::fabs(at), kHalveAbove);
  for (int k = 0; k < N; ++k)
    halve = halve || std::isgreater(std::fabs(x[k]), kHalveAbove);
  WideSum s;
  WideSum q;
  for (int k = 0; k < N; ++k) {
    if (k == m) continue;
    const Wide u = quot(Wide{1.0, 0}, difference(at, x[k], halve));
    wide_add(s, u);
    wide_add(q, mul(u, u));
  }
  const Wide S = wide_total(s);
  const Wide T = wide_total(q);
  const Wide um = quot(Wide{1.0, 0}, difference(at, x[m], halve));
  for (int j = 0; j < N; ++j) {
    if (!std::isfinite(l[j])) {  // a value already beyond the range: no derivative is formed
      d1[j] = d2[j] = kNaN;
      continue;
    }
    const Wide lj = wide(l[j]);
    if (j == m) {
      d1[j] = as_double(mul(lj, S));
      const Wide ss = mul(S, S);
      d2[j] = as_double(mul(lj, add(ss, Wide{-T.m, T.e})));
      continue;
    }
    const Wide u = quot(Wide{1.0, 0}, difference(at, x[j], halve));
    const Wide r = add(S, Wide{-u.m, u.e});
    const Wide uu = mul(u, u);
    const Wide qq = add(T, Wide{-uu.m, uu.e});
    const Wide lu = mul(lj, um);
    d1[j] = as_double(add(lu, mul(lj, r)));
    const Wide rr = mul(r, r);
    const Wide inner = add(rr, Wide{-qq.m, qq.e});
    d2[j] = as_double(add(mul(Wide{2.0 * lu.m, lu.e}, r), mul(lj, inner)));
  }
}

// The compensated wide sums [ORO] S = sum_{k != m} u_k and T = sum_{k != m} u_k^2,
// u_k = 1 / (at - x_k) to second order (reciprocal_wide).
void wide_reciprocal_sums(int N, const double* x, double at, int m, bool halve, WideSum& S,
                          WideSum& T) {
  for (int k = 0; k < N; ++k) {
    if (k == m) continue;
    Wide r;
    Wide r_low;
    Wide sq;
    Wide sq_low;
    reciprocal_wide(at, x[k], halve, r, r_low, sq, sq_low);
    wide_add(S, r);
    wide_add(S, r_low);
    wide_add(T, sq);
    wide_add(T, sq_low);
  }
}

}  // namespace

// l_j'(at) = l_j(at) S_j, l_j''(at) = l_j(at) (S_j^2 - T_j), S_j = sum_{k != j} u_k,
// T_j = sum_{k != j} u_k^2, u_k = 1 / (at - x_k) [BT (9.1)-(9.3)], [SW]. With m the nearest node,
// S_j = u_m + R_j and T_j = u_m^2 + Q_j for j != m, R_j and Q_j the sums over k != j, m, so that
//   l_j' = l_j u_m + l_j R_j,  l_j'' = 2 (l_j u_m) R_j + l_j (R_j^2 - Q_j),
// and the large u_m never meets its own square: near a node nothing cancels, and l_j u_m stays
// finite however near at is to x_m. For j = m, S_m = R and T_m = Q, the sums over k != m. The
// sums over k != m are compensated [ORO] and R_j, Q_j are taken from them with the term of j
// removed. One fixed order of operations, O(N).
void basis_derivatives(int N, const double* x, double at, const double* l, double* d1, double* d2) {
  if (N <= 0) return;
  if (!std::isfinite(at)) {
    for (int j = 0; j < N; ++j)
      d1[j] = d2[j] = kNaN;
    return;
  }
  if (N == 1) {
    d1[0] = d2[0] = 0.0;
    return;
  }
  int m = 0;
  double nearest;
  double second;
  double xmax;
  nearest_nodes(N, x, at, m, nearest, second, xmax);
  if (nearest == 0.0) {
    // At a node (the callers copy matrix rows there): no derivative is formed from the values.
    for (int j = 0; j < N; ++j)
      d1[j] = d2[j] = kNaN;
    return;
  }
  // Fast path: every u_k^2 (k != m) and u_m within the range of doubles, with room for sums.
  // The values bound the results: |l_j'| <= |l_j| (u_m + N U), |l_j''| <= |l_j| (2 u_m N U +
  // (N U)^2 + N U^2), U the largest u_k over k != m; all must stay well inside the range.
  const double lmax = largest_magnitude(N, l);
  bool bounded = std::isfinite(lmax) && std::isgreaterequal(second, 0x1p-481) &&
                 std::isgreaterequal(nearest, 0x1p-1000);
  if (bounded && lmax > 0.0) {
    const int eL = exponent_of(lmax);
    const int eUm = -exponent_of(2.0 * nearest) + 1;
    const int eNU = -exponent_of(2.0 * second) + 1 + exponent_of(static_cast<double>(N)) + 1;
    bounded = eL + eUm + eNU + 3 < 1020 && eL + 2 * eNU + 3 < 1020;
  }
  if (bounded && std::isgreaterequal(second, 0x1p-481) && std::isgreaterequal(nearest, 0x1p-1000) &&
      std::islessequal(xmax, 0x1p+480) && std::islessequal(std::fabs(at), 0x1p+480)) {
    double s[2];
    double t[2];
    reciprocal_sums(N, x, at, m, s, t);
    const double um = 1.0 / (at - x[m]);
    derivative_values(0, m, x, at, l, um, s[0], s[1], t[0], t[1], d1, d2);
    derivative_values(m + 1, N, x, at, l, um, s[0], s[1], t[0], t[1], d1, d2);
    d1[m] = l[m] * (s[0] + s[1]);
    const double S = s[0] + s[1];
    const double Q = t[0] + t[1];
    d2[m] = l[m] * (S * S - Q);
    return;
  }
  derivatives_careful(N, x, at, l, m, d1, d2);
}

// The derivatives of basis_derivatives from the barycentric weights, no basis value needed as a
// double: with m the nearest node, e = at - x_m, L = prod_{k != m} (at - x_k) (Graillat's
// compensated product [Gr] in scaled form, careful_product) and g_j = w_j L / (at - x_j), the
// exact l_j / (at - x_m) for j != m, the formulas of basis_derivatives read
//   l_j' = g_j + (g_j e) R_j,  l_j'' = 2 g_j R_j + (g_j e)(R_j^2 - Q_j),
//   l_m' = w_m L S,  l_m'' = w_m L (S^2 - T)  [BT (9.1)-(9.3)], [SW],
// S, T the sums over k != m, R_j = S - u_j and Q_j = T - u_j^2, compensated [ORO], all in wide
// arithmetic: a point a subnormal away from a node, or so far out that the basis values
// themselves leave the range of doubles, gives every derivative within a few ulps, and those
// beyond the range as infinities, with no exception.
void basis_derivatives_wide(int N, const double* x, const double* w, int shift, double at,
                            double* d1, double* d2) {
  if (N <= 0) return;
  if (N == 1 || !std::isfinite(at)) {
    for (int j = 0; j < N; ++j)
      d1[j] = d2[j] = N == 1 ? 0.0 : kNaN;
    return;
  }
  int m = 0;
  double nearest;
  double second;
  double xmax;
  nearest_nodes(N, x, at, m, nearest, second, xmax);
  const bool halve =
      std::isgreater(xmax, kHalveAbove) || std::isgreater(std::fabs(at), kHalveAbove);
  if (at == x[m]) {
    for (int j = 0; j < N; ++j)
      d1[j] = d2[j] = kNaN;  // at a node the callers copy the matrices' rows
    return;
  }
  double ph;
  double pl;
  long ex;
  careful_product(N, x, at, m, halve, ph, pl, ex);
  const Wide L = normal(ph + pl, ex + shift);
  const Wide e = difference(at, x[m], halve);
  WideSum S;
  WideSum T;
  wide_reciprocal_sums(N, x, at, m, halve, S, T);
  for (int j = 0; j < N; ++j) {
    const Wide lw = mul(wide(w[j]), L);
    if (j == m) {
      d1[j] = as_double(mul(lw, wide_total(S)));
      d2[j] = as_double(mul(lw, square_minus(S, T)));
      continue;
    }
    Wide r;
    Wide r_low;
    Wide sq;
    Wide sq_low;
    reciprocal_wide(at, x[j], halve, r, r_low, sq, sq_low);
    const Wide R = sum_minus(S, r, r_low);
    const Wide Q = sum_minus(T, sq, sq_low);
    const Wide g = mul(lw, add(r, r_low));
    const Wide ge = mul(g, e);
    d1[j] = as_double(add(g, mul(ge, R)));
    const Wide inner = add(mul(R, R), Wide{-Q.m, Q.e});
    d2[j] = as_double(add(mul(Wide{2.0 * g.m, g.e}, R), mul(ge, inner)));
  }
}

// ---------------------------------------------------------------------------------------------
// Quadrature weights.

namespace {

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

OCFEM_CLONES
void cauchy_add_split(const double* __restrict x, int len, double t, double t_low, double c,
                      double c_low, double* __restrict sum, double* __restrict comp) {
  cauchy_add_body<false>(x, len, t, t_low, c, c_low, sum, comp);
}

#if OCFEM_HAVE_FUSED
OCFEM_FUSED_TARGET
void cauchy_add_fused(const double* __restrict x, int len, double t, double t_low, double c,
                      double c_low, double* __restrict sum, double* __restrict comp) {
  cauchy_add_body<true>(x, len, t, t_low, c, c_low, sum, comp);
}
#endif

void cauchy_add(const double* x, int len, double t, double t_low, double c, double c_low,
                double* sum, double* comp, bool fused) {
#if OCFEM_HAVE_FUSED
  if (fused && std::isgreaterequal(std::fabs(c), 0x1p-900)) {
    cauchy_add_fused(x, len, t, t_low, c, c_low, sum, comp);
    return;
  }
#else
  static_cast<void>(fused);
#endif
  cauchy_add_split(x, len, t, t_low, c, c_low, sum, comp);
}

// Whether v[0 .. n - 1] ascend (ties allowed; a NaN anywhere gives false).
bool ascending(int n, const double* v) {
  for (int i = 1; i < n; ++i) {
    if (!(v[i - 1] <= v[i])) return false;
  }
  return true;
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

}  // namespace

// q_j = int_0^1 l_j = sum_k W_k l_j(t_k) by the m-point Gauss-Legendre rule (t_k, W_k), exact
// since deg l_j = N - 1 <= 2m - 1. With the first barycentric form [BT (3.1)],
//   q_j = w_j sum_k c_k / (t_k - x_j),  c_k = W_k ell(t_k),
// a Cauchy-matrix product of O(mN) operations; each ell(t_k) is a compensated product [Gr] in
// scaled form, all c_k share the largest of their powers of two, and the sums over k are
// compensated [ORO]. Rule nodes come as pairs t_k + t_low_k (a double-double rule): every
// difference t_k - x_j, in ell(t_k) and in the quotient, is formed exactly by TwoSum [Kn] and
// gets t_low_k added before it is used, so that the pair enters to first order and the sum is
// that of the exact rule, not of the rule rounded to doubles (whose half-ulp node errors would
// move it by eps/2 sum_k W_k |t_k l_j'(t_k)|, hundreds of ulps for steep bases). A rule node
// that equals a collocation node x_p adds its W_k to q_p alone when it has no low part, and
// goes through the careful formula when it has one. Node sets outside the fast bounds take the
// careful formula for every rule node.
namespace {

void quadrature_with(int N, const double* x, const double* w, int shift, int m,
                     const double* rule_nodes, const double* rule_nodes_low,
                     const double* rule_weights, const double* rule_weights_low, double* q,
                     bool fused) {
  if (N <= 0) return;
  if (N == 1) {
    double s = 0.0;
    for (int k = 0; k < m; ++k)
      s += rule_weights[k];
    q[0] = s;
    return;
  }
  const auto low = [&](int k) { return rule_nodes_low ? rule_nodes_low[k] : 0.0; };
  double wmax = 0.0;
  bool fast = true;
  bool hits = false;  // whether any rule node may equal a collocation node
  // The fast bounds from the halved distances of each rule node to the collocation nodes: the
  // smallest (a rule node on a collocation node, or nodes too near for halves, give 0) and the
  // largest. With both sets ascending (the plug-in's case) one merge finds them: rounding is
  // monotone, so that the smallest lies next to t_k and the largest at an end, the same values
  // as lagrange_scan's full scans.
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
      lagrange_scan(N, x, w, t, hmin, hmax, wmax);
    }
    if (hmin == 0.0) {
      fast = node_index(N, x, t) >= 0;
      hits = true;
      continue;
    }
    fast = std::isgreaterequal(2.0 * hmin, kFastLow) && std::islessequal(hmax, 0.5 * kFastHigh);
  }
  fast = fast && wmax > 0.0 && std::isfinite(wmax);
  for (int j = 0; j < N; ++j)
    q[j] = 0.0;
  if (fast) {
    const int ew = exponent_of(wmax);
    // Rule nodes in chunks: c_k = W_k ell(t_k) formed once per rule node, scaled to the largest
    // power of two of the chunk; q_j = (w_j 2^-ew) acc_j 2^(top + shift + ew), each acc_j a sum
    // of terms below 2^42 (|t_k - x_j| >= 2^-40, |c_k| < 2). Up to kRuleChunk rule nodes (N up to
    // about 1000 with m = N / 2) the sums run in one piece; beyond, each chunk adds its rounded
    // share to q. A rule node on a collocation node (hit >= 0) adds its weight there; one with a
    // low part as well (hit = kCareful) is added by the careful formula after the chunk.
    constexpr int kCareful = -2;
    // Threads for large elements, by the work of both sweeps over all rule nodes.
    const int threads =
        parallel::threads_for(2.0 * kPairNanoseconds * m * N, parallel::kMaxThreads);
    double c[kRuleChunk];
    double cl[kRuleChunk];
    long ce[kRuleChunk];
    int hit[kRuleChunk];
    for (int k0 = 0; k0 < m; k0 += kRuleChunk) {
      const int count = m - k0 < kRuleChunk ? m - k0 : kRuleChunk;
      long top = std::numeric_limits<long>::min();
      for (int k = 0; k < count; ++k) {
        hit[k] = hits ? node_index(N, x, rule_nodes[k0 + k]) : -1;
        if (hit[k] >= 0 && low(k0 + k) != 0.0) hit[k] = kCareful;
      }
      // ell(t_k) for kLanes rule nodes at a time; large elements spread the groups over
      // threads (each writes its own c[k], ce[k]).
      const int groups = (count + kLanes - 1) / kLanes;
      parallel::for_ranges(groups, threads, [&](int first, int last) {
        const int stop = last * kLanes < count ? last * kLanes : count;
        for (int b = first * kLanes; b < stop; b += kLanes) {
          const int len = count - b < kLanes ? count - b : kLanes;
          double tk[kLanes];
          double tl[kLanes];
          double ph[kLanes];
          double pl[kLanes];
          long pe[kLanes];
          for (int l = 0; l < len; ++l) {
            tk[l] = rule_nodes[k0 + b + l];
            tl[l] = low(k0 + b + l);
          }
          node_polynomial_block(N, x, tk, tl, len, ph, pl, pe, fused);
          for (int l = 0; l < len; ++l) {
            const int k = b + l;
            if (hit[k] != -1) continue;
            c[k] = ph[l] + pl[l];
            cl[k] = pl[l] - (c[k] - ph[l]);
            ce[k] = pe[l];
          }
        }
      });
      for (int k = 0; k < count; ++k) {
        if (hit[k] == -1) top = ce[k] > top ? ce[k] : top;
      }
      for (int k = 0; k < count; ++k) {
        if (hit[k] != -1) continue;
        // c_k = W_k ell(t_k) as the pair c + cl, the product formed exactly (TwoProduct [De])
        // and the low parts of both factors added: where two collocation nodes lie a few ulps
        // apart, the sums for their weights cancel to that relative size, and the roundings of
        // W_k and ell(t_k) would otherwise be all that is left of them.
        const double e = scale_down(c[k], ce[k] - top);
        const double el = scale_down(cl[k], ce[k] - top);
        const double W = rule_weights[k0 + k];
        const double Wl = rule_weights_low ? rule_weights_low[k0 + k] : 0.0;
        double p;
        double perr;
        two_product(W, e, p, perr);
        c[k] = p;
        cl[k] = perr + (W * el + Wl * e);
      }
      // The sums for blocks of kQBlock collocation nodes, on threads as above (each block
      // writes its own q[j]).
      const int qblocks = (N + kQBlock - 1) / kQBlock;
      parallel::for_ranges(qblocks, threads, [&](int first, int last) {
        const int stop = last * kQBlock < N ? last * kQBlock : N;
        for (int j0 = first * kQBlock; j0 < stop; j0 += kQBlock) {
          const int len = N - j0 < kQBlock ? N - j0 : kQBlock;
          double sum[kQBlock];
          double comp[kQBlock];
          double extra[kQBlock];
          for (int t = 0; t < len; ++t)
            sum[t] = comp[t] = extra[t] = 0.0;
          for (int k = 0; k < count; ++k) {
            const int p = hit[k];
            if (p >= 0) {
              if (p >= j0 && p < j0 + len) extra[p - j0] += rule_weights[k0 + k];
              continue;
            }
            if (p == kCareful) continue;
            cauchy_add(x + j0, len, rule_nodes[k0 + k], low(k0 + k), c[k], cl[k], sum, comp, fused);
          }
          for (int t = 0; t < len; ++t) {
            const double wj = times_two_to(w[j0 + t], -ew);
            const double share = top == std::numeric_limits<long>::min()
                                     ? 0.0
                                     : to_double(wj * (sum[t] + comp[t]), top + shift + ew);
            q[j0 + t] += share + extra[t];
          }
        }
      });
      for (int k = 0; k < count; ++k) {
        if (hit[k] == kCareful)
          careful_rule_nodes(N, x, w, shift, 1, rule_nodes + k0 + k, rule_nodes_low + k0 + k,
                             rule_weights + k0 + k,
                             rule_weights_low ? rule_weights_low + k0 + k : nullptr, q);
      }
    }
    return;
  }
  // Careful route: the basis values at the rule nodes in wide arithmetic, in chunks of
  // kRuleChunk rule nodes (nothing allocated).
  for (int k0 = 0; k0 < m; k0 += kRuleChunk) {
    const int count = m - k0 < kRuleChunk ? m - k0 : kRuleChunk;
    careful_rule_nodes(N, x, w, shift, count, rule_nodes + k0,
                       rule_nodes_low ? rule_nodes_low + k0 : nullptr, rule_weights + k0,
                       rule_weights_low ? rule_weights_low + k0 : nullptr, q);
  }
}

}  // namespace

void interpolatory_weights(int N, const double* x, const double* w, int shift, int m,
                           const double* rule_nodes, const double* rule_nodes_low,
                           const double* rule_weights, double* q, const double* rule_weights_low) {
  quadrature_with(N, x, w, shift, m, rule_nodes, rule_nodes_low, rule_weights, rule_weights_low, q,
                  fused_supported());
}

namespace testing_only {

bool fused_products_available() {
  return fused_supported();
}

void barycentric_weights(ExactProducts method, int N, const double* x, double* w, int* shift,
                         double* w_low) {
  weights_with(N, x, w, shift, w_low, method == ExactProducts::kFused && fused_supported());
}

void barycentric_weights_general(ExactProducts method, int N, const double* x, double* w,
                                 int* shift, double* w_low) {
  weights_with(N, x, w, shift, w_low, method == ExactProducts::kFused && fused_supported(), false);
}

bool barycentric_matrices(ExactProducts method, int N, const double* x, const double* w, double* A,
                          double* B, const double* w_low) {
  return matrices_with(B != nullptr ? Part::kBoth : Part::kA, N, x, w, A, B, nullptr, w_low,
                       method == ExactProducts::kFused && fused_supported());
}

bool barycentric_matrices_in_two_passes(ExactProducts method, int N, const double* x,
                                        const double* w, double* A, double* B, double* kept_rows,
                                        const double* w_low) {
  const bool fused = method == ExactProducts::kFused && fused_supported();
  matrices_with(Part::kAKeep, N, x, w, A, B, kept_rows, w_low, fused);
  return matrices_with(Part::kBFromA, N, x, w, A, B, kept_rows, w_low, fused);
}

void interpolatory_weights(ExactProducts method, int N, const double* x, const double* w, int shift,
                           int m, const double* rule_nodes, const double* rule_nodes_low,
                           const double* rule_weights, double* q, const double* rule_weights_low) {
  quadrature_with(N, x, w, shift, m, rule_nodes, rule_nodes_low, rule_weights, rule_weights_low, q,
                  method == ExactProducts::kFused && fused_supported());
}

}  // namespace testing_only

}  // namespace ocfem
