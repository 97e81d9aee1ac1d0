// Barycentric weights [BT (3.2)] with one common power of two:
//   w_j = 1 / prod_{k != j} (x_j - x_k).
// Each product runs as Graillat's compensated product [Gr] over the exact differences
// x_j - x_k = dh + dl (TwoSum [Kn]) with Dekker's TwoProduct [De] (core/node_products.hpp): the
// pair (ph, pl) carries the product to a relative error near N^2 u^2, so that the weight,
// 1 / (ph + pl) with one Newton correction, is within about half an ulp of the weight of the
// given double nodes. The pairs are rescaled by powers of two every scaled::kCheckEvery
// factors; nodes with differences outside [2^-40, 2^40] go through careful_product, which
// normalises every factor.
//  [BT]  J.-P. Berrut, L. N. Trefethen, Barycentric Lagrange interpolation, SIAM Review 46
//        (2004) 501-517.
//  [Gr]  S. Graillat, Accurate floating-point product and exponentiation, IEEE Trans. Comput.
//        58 (2009) 994-1000.
//  [Kn]  D. E. Knuth, The Art of Computer Programming 2, 3rd ed. (1998), 4.2.2 (TwoSum).
//  [De]  T. J. Dekker, A floating-point technique for extending the available precision,
//        Numer. Math. 18 (1971) 224-242 (TwoProduct).
#include "core/barycentric_weights.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

#include "core/node_products.hpp"
#include "core/node_scans.hpp"
#include "core/parallel.hpp"
#include "core/scaled.hpp"
#include "core/wide.hpp"

namespace ocfem {
namespace {

using namespace bary;  // NOLINT(google-build-using-namespace): the kernels' own helpers
using std::size_t;

constexpr int kBlock = kVectorBlock;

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

OCFEM_PRODUCT_KERNEL(void, weight_block, weight_block_body,
                     (int N, const double* x, int j0, int len, double* ph, double* pl, int* ex,
                      double* smallest),
                     (N, x, j0, len, ph, pl, ex, smallest))

// Runs the products for the nodes of the blocks first_block up to last_block (kBlock nodes
// each) and hands (j, mantissa, exponent) of 1/p_j to store, in ascending j.
template <class Store>
void weight_blocks(int N, const double* x, bool fast, bool halve, ExactProducts products,
                   int first_block, int last_block, Store store) {
  double ph[kBlock];
  double pl[kBlock];
  int ex[kBlock];
  double smallest[kBlock];
  const int end = last_block * kBlock < N ? last_block * kBlock : N;
  for (int j0 = first_block * kBlock; j0 < end; j0 += kBlock) {
    const int len = N - j0 < kBlock ? N - j0 : kBlock;
    if (fast) weight_block(products, N, x, j0, len, ph, pl, ex, smallest);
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
OCFEM_NOINLINE bool weights_on_threads(int N, const double* x, bool fast, bool halve,
                                       ExactProducts products, int threads,
                                       std::unique_ptr<double[]>& held,
                                       std::unique_ptr<long[]>& exponents) {
  const size_t n = static_cast<size_t>(N);
  held.reset(new (std::nothrow) double[2 * n]);
  exponents.reset(new (std::nothrow) long[n]);
  if (!held || !exponents) return false;
  double* m = held.get();
  long* e = exponents.get();
  parallel::for_ranges((N + kBlock - 1) / kBlock, threads, [=](int first, int last) {
    weight_blocks(N, x, fast, halve, products, first, last,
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
void for_each_weight(int N, const double* x, bool fast, bool halve, ExactProducts products,
                     Store store) {
  const int blocks = (N + kBlock - 1) / kBlock;
  const int threads = parallel::threads_for(kFactorNanoseconds * N * N, blocks);
  std::unique_ptr<double[]> held;
  std::unique_ptr<long[]> exponents;
  if (threads > 1 && weights_on_threads(N, x, fast, halve, products, threads, held, exponents)) {
    const size_t n = static_cast<size_t>(N);
    for (int j = 0; j < N; ++j)
      store(j, held[static_cast<size_t>(j)], held[n + static_cast<size_t>(j)],
            exponents[static_cast<size_t>(j)]);
    return;
  }
  weight_blocks(N, x, fast, halve, products, 0, blocks, store);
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

// The small-element path with exact products by fused multiply-add (the one it pays for: with
// the splitting it runs no faster than the general kernels), one kernel a node count.
template <int kN>
struct SmallWeights {
  template <bool kFused>
  OCFEM_ALWAYS_INLINE static bool run(const double* x, double* w, int* shift, double* w_low) {
    return small_weights_body<kN, kFused>(x, w, shift, w_low);
  }
};

using SmallWeightsKernel = bool (*)(const double*, double*, int*, double*);

template <int... kN>
constexpr auto small_weights_table(std::integer_sequence<int, kN...>) {
  return std::array<SmallWeightsKernel, sizeof...(kN)>{
      &fused_version<SmallWeights<kN + 2>, bool, const double*, double*, int*, double*>...};
}

// The small-element path for N in [2, kSmallWeights], false where it does not apply.
template <bool kBuilt = kFusedBuilt>
bool small_weights([[maybe_unused]] int N, [[maybe_unused]] const double* x,
                   [[maybe_unused]] double* w, [[maybe_unused]] int* shift,
                   [[maybe_unused]] double* w_low, [[maybe_unused]] ExactProducts products) {
  if constexpr (kBuilt) {
    static constexpr auto table =
        small_weights_table(std::make_integer_sequence<int, kSmallWeights - 1>());
    if (products == ExactProducts::kFused)
      return table[static_cast<size_t>(N - 2)](x, w, shift, w_low);
  }
  return false;
}

// The weights by the path asked for (the file's opening states the arithmetic). The common
// power of two is 0 when every weight is a normal double, otherwise the middle of the weights'
// binary exponents (moved down just enough that the largest stays finite). products says how
// the exact product errors are formed; both ways give the same bits.
void weights_with(int N, const double* x, double* w, int* shift, double* w_low,
                  ExactProducts products, WeightsPath path) {
  *shift = 0;
  if (N <= 0) return;
  if (N == 1) {
    w[0] = 1.0;
    if (w_low != nullptr) w_low[0] = 0.0;
    return;
  }
  if (path == WeightsPath::kAutomatic && N <= kSmallWeights &&
      small_weights(N, x, w, shift, w_low, products))
    return;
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
  for_each_weight(N, x, fast, halve, products, [&](int j, double m, double m_low, long e) {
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
    for_each_weight(N, x, fast, halve, products, [&](int j, double m, double m_low, long e) {
      w[j] = to_double(m, e - common);
      if (w_low != nullptr) w_low[j] = std::isfinite(m) ? to_double(m_low, e - common) : 0.0;
    });
  }
  *shift = static_cast<int>(common);
}

}  // namespace

void barycentric_weights(int N, const double* x, double* w, int* shift, double* w_low) {
  weights_with(N, x, w, shift, w_low, usable_products(), WeightsPath::kAutomatic);
}

void barycentric_weights(ExactProducts products, WeightsPath path, int N, const double* x,
                         double* w, int* shift, double* w_low) {
  weights_with(N, x, w, shift, w_low, usable_products(products), path);
}

}  // namespace ocfem
