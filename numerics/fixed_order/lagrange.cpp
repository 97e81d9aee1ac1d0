// The Lagrange basis at one point, in the library's fixed order of operations.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/cpu_variants.hpp"
#include "core/lanes.hpp"
#include "core/scaled.hpp"
#include "fixed_order/fixed_order.hpp"
#include "fixed_order/paths.hpp"

namespace ocfem {

namespace {

// Basis polynomials that run side by side in one vector pass.
constexpr int kRowBlock = kVectorBlock;

// The fixed order (Lagrange's formula, value for value):
//
//   l_i(x) = prod over j != i, in ascending j, of (x - x_j) / (x_i - x_j).
//
// The fast paths below take a factor u / w, u = x - x_j, w = x_i - x_j, only when w is normal
// and the biased exponent fields satisfy e(u) <= e(w) + 59: then |u| < 2^(e(u) - 1022) and
// |w| >= 2^(e(w) - 1023), so |u / w| < 2^60 = 2^kStepBits, the per-step bound of scaled.hpp,
// and neither a division by zero nor an overflow can occur. A factor that fails the test is
// taken as 1 and sends its polynomial to the guarded path. The test and the choice run on the
// bit patterns, in integers: floating-point comparisons and selections would keep the compiler
// from vectorizing the loop without giving up exact exception semantics.
static_assert(scaled::kStepBits == 60, "the factor test below bounds factors by 2^60");

using scaled::bits_of;

// All ones where the factor u / w passes the test, zero where it does not.
std::uint64_t fast_factor_mask(std::uint64_t numerator_field, double denominator) {
  const std::uint64_t denominator_field = exponent_field(denominator);
  const std::uint64_t passes = static_cast<std::uint64_t>(denominator_field >= 1) &
                               (numerator_field <= denominator_field + 59);
  return 0 - passes;
}

// The fast paths accept a point and nodes up to this size: then no difference overflows and
// 2^60 |w| stays finite.
constexpr double kLargestCoordinate = 0x1p+900;

// Up to this many nodes the products run unscaled: with N - 1 factors of at most 2^60 a product
// stays below 2^900, and a product that shrinks below the normal range does so exactly as the
// fixed order, which is unscaled, does.
constexpr int kUnscaledNodes = 16;

// Whether the point and every node are at most kLargestCoordinate in size, on the magnitudes'
// bits, which order as the magnitudes do and put infinities and NaN above every finite value.
OCFEM_ALWAYS_INLINE bool coordinates_usable(int N, const double* node, double at) {
  const std::uint64_t magnitude = ~std::uint64_t{0} >> 1;
  std::uint64_t largest = bits_of(at) & magnitude;
  for (int j = 0; j < N; ++j) {
    const std::uint64_t b = bits_of(node[j]) & magnitude;
    largest = b > largest ? b : largest;
  }
  return largest <= bits_of(kLargestCoordinate);
}

// l_i(at) with every step decided by exponents (scaled.hpp): the factor as the quotient of two
// mantissas in [1, 2) with the difference of their exponents, the product as a mantissa that
// is rescaled after each step (a factor's mantissa lies in (1/2, 2)). Bit for bit the fixed
// order wherever that order stays normal; beyond the range of doubles the value is an infinity
// of its sign or a zero, and a NaN point or node gives NaN; nothing raises an exception.
double guarded_value(int N, const double* node, double at, int i) {
  double product = 1.0;
  int exponent = 0;
  const double xi = node[i];
  for (int j = 0; j < N; ++j) {
    if (j == i) continue;
    const double numerator = scaled::difference(at, node[j]);
    const double denominator = scaled::difference(xi, node[j]);
    double factor;
    int factor_exponent = 0;
    if (numerator == 0.0 || denominator == 0.0 || !std::isfinite(numerator) ||
        !std::isfinite(denominator)) {
      factor = scaled::quotient(numerator, denominator);
    } else {
      const int numerator_exponent = std::ilogb(numerator);
      const int denominator_exponent = std::ilogb(denominator);
      factor = std::ldexp(numerator, -numerator_exponent) /
               std::ldexp(denominator, -denominator_exponent);
      factor_exponent = numerator_exponent - denominator_exponent;
    }
    product = scaled::product(product, factor);
    exponent += factor_exponent;
    scaled::rescale_one(product, exponent);
  }
  return scaled::value_of(product, exponent);
}

// The factors of basis polynomials from .. to - 1 of a block for one node j; each polynomial
// takes its factors in ascending j, so running them side by side changes no rounding. A
// factor whose denominator is below the bound is replaced by 1 and reported in `slow`.
OCFEM_ALWAYS_INLINE void factor(double* p, const double* xi, double u, double xj,
                                std::uint64_t* slow, int from, int to) {
  const std::uint64_t numerator_field = exponent_field(u);
  for (int t = from; t < to; ++t) {
    const double denominator = xi[t] - xj;
    const std::uint64_t fast = fast_factor_mask(numerator_field, denominator);
    slow[t] |= ~fast;
    p[t] = p[t] * or_one(u / or_one(denominator, fast), fast);
  }
}

// The smallest elements, up to kScalarNodes nodes: the fixed order itself, unscaled and scalar,
// unrolled for each size, each factor taken only when |u| < 2^60 |w| (one ordinary comparison:
// the coordinates are checked first to be at most 2^900 (coordinates_usable), so the differences
// are finite, and w = 0 fails it). Returns false, with some values unfinished, when a coordinate
// or a factor failed its test. Above 3 nodes the lanes below are as fast (bench/
// paths_fixed_order.cpp: 15.0 against 16.0 ns at 4 nodes, 24.7 against 21.5 ns at 5).
constexpr int kScalarNodes = 3;

template <int kNodes>
OCFEM_ALWAYS_INLINE bool tiny_element(const double* node, double at, double* value) {
  if (!coordinates_usable(kNodes, node, at)) return false;
  double u[kNodes];
  for (int j = 0; j < kNodes; ++j)
    u[j] = at - node[j];
  bool fast = true;
  for (int i = 0; i < kNodes; ++i) {
    double p = 1.0;
    for (int j = 0; j < kNodes; ++j) {
      if (j == i) continue;
      const double w = node[i] - node[j];
      if (std::fabs(u[j]) < 0x1p+60 * std::fabs(w)) {
        p = p * (u[j] / w);
      } else {
        fast = false;
      }
    }
    value[i] = p;
  }
  return fast;
}

bool tiny_element(int N, const double* node, double at, double* value) {
  switch (N) {
    case 1:
      value[0] = 1.0;
      return true;
    case 2:
      return tiny_element<2>(node, at, value);
    default:
      return tiny_element<3>(node, at, value);
  }
}
static_assert(kScalarNodes == 3, "tiny_element has one case for each size");

// Small elements above that, up to kUnscaledNodes nodes: the basis polynomials side by side in
// groups of kLanes, one vector division per factor for a whole group where the fixed order makes
// one scalar division per polynomial. Each polynomial still takes its factors in ascending j:
// polynomial i's k-th factor (k = 0 .. N - 2) uses node j = k below i and j = k + 1 from i on,
// so a group i0 .. i0 + kLanes - 1 takes x_k in all lanes for k < i0, x_(k+1) in all lanes for
// k >= i0 + kLanes - 1, and between them one of the two by lane.
//
// A factor passes when w is normal and e(u) <= e(w) + 59 (the bit test above), read as |w|'s
// bits being at least those of 2^(max(1, e(u) - 59) - 1023), a threshold per node. A factor
// that fails divides by 2^960 instead: with |u| <= 2^901 its quotient is below 2^-59, so the
// products stay below 2^900 and nothing is raised, and the element goes to the guarded path.
// Lanes past N take x_i = x: their factors are (x - x_k) / (x - x_k), which raise nothing
// either, and their results and failures are dropped. Returns false, with some values
// unfinished, when a factor failed the test.
static_assert(kLanes == 4, "the groups below fill four lanes");

OCFEM_ALWAYS_INLINE bool small_element_body(int N, const double* node, double at, double* value) {
  double u[kUnscaledNodes];
  std::int64_t threshold[kUnscaledNodes];
  for (int j = 0; j < N; ++j) {
    u[j] = at - node[j];
    const std::int64_t least = static_cast<std::int64_t>(exponent_field(u[j])) - 59;
    threshold[j] = (least > 1 ? least : 1) << 52;
  }
  const Lanes x = {at, at, at, at};
  const Lanes one = {1.0, 1.0, 1.0, 1.0};
  const Lanes big = {0x1p+960, 0x1p+960, 0x1p+960, 0x1p+960};
  const LaneInts magnitude = {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX};
  const int last = N - 1;
  LaneInts any_failed = {};
  for (int i0 = 0; i0 < N; i0 += kLanes) {
    const LaneInts index = {i0, i0 + 1, i0 + 2, i0 + 3};
    const Lanes own = {node[i0], node[i0 + 1 < last ? i0 + 1 : last],
                       node[i0 + 2 < last ? i0 + 2 : last], node[i0 + 3 < last ? i0 + 3 : last]};
    const LaneInts real = index < N;
    const Lanes xi = real ? own : x;
    Lanes p = one;
    LaneInts failed = {};
    // One factor per lane, u_l / (x_i - xj_l), with the lane's threshold.
    auto step = [&](const Lanes& xj, const Lanes& uj, const LaneInts& tj) {
      const Lanes w = xi - xj;
      const LaneInts fails = (reinterpret_cast<LaneInts>(w) & magnitude) < tj;
      failed |= fails;
      p = p * (uj / (fails ? big : w));
    };
    auto all = [&](int j) {
      step(Lanes{node[j], node[j], node[j], node[j]}, Lanes{u[j], u[j], u[j], u[j]},
           LaneInts{threshold[j], threshold[j], threshold[j], threshold[j]});
    };
    for (int j = 0; j < i0; ++j)
      all(j);
    for (int k = i0; k < i0 + kLanes - 1 && k < last; ++k) {
      const LaneInts above = index > k;  // lanes whose k-th factor uses x_k
      const Lanes below = {node[k], node[k], node[k], node[k]};
      const Lanes from = {node[k + 1], node[k + 1], node[k + 1], node[k + 1]};
      const Lanes u_below = {u[k], u[k], u[k], u[k]};
      const Lanes u_from = {u[k + 1], u[k + 1], u[k + 1], u[k + 1]};
      const LaneInts t_below = {threshold[k], threshold[k], threshold[k], threshold[k]};
      const LaneInts t_from = {threshold[k + 1], threshold[k + 1], threshold[k + 1],
                               threshold[k + 1]};
      step(above ? below : from, above ? u_below : u_from, above ? t_below : t_from);
    }
    for (int j = i0 + kLanes; j < N; ++j)
      all(j);
    any_failed |= failed & real;
    if (i0 + kLanes <= N) {
      std::memcpy(value + i0, &p, sizeof p);
    } else {
      value[i0] = p[0];
      if (i0 + 1 < N) value[i0 + 1] = p[1];
      if (i0 + 2 < N) value[i0 + 2] = p[2];
    }
  }
  return (any_failed[0] | any_failed[1] | any_failed[2] | any_failed[3]) == 0;
}

OCFEM_CLONES
bool small_element(int N, const double* node, double at, double* value) {
  return small_element_body(N, node, at, value);
}

// Values i0 .. i0 + len - 1 in place in the caller's array, mantissas with one exponent each,
// rescaled every kCheckEvery nodes (factors at most 2^60, as scaled.hpp requires).
// A polynomial that met a small denominator is recomputed by guarded_value.
OCFEM_CLONES
void block(int count, const double* node, double at, int i0, int len, double* value) {
  double* p = value + i0;
  const double* xi = node + i0;
  int e[kRowBlock];
  std::uint64_t slow[kRowBlock];
  for (int t = 0; t < len; ++t) {
    p[t] = 1.0;
    e[t] = 0;
    slow[t] = 0;
  }
  for (int j0 = 0; j0 < count; j0 += scaled::kCheckEvery) {
    const int j1 = count - j0 < scaled::kCheckEvery ? count : j0 + scaled::kCheckEvery;
    for (int j = j0; j < j1; ++j) {
      const double xj = node[j];
      const double u = at - xj;
      const int own = j - i0;  // the polynomial that skips this node, if it is in the block
      if (own >= 0 && own < len) {
        factor(p, xi, u, xj, slow, 0, own);
        factor(p, xi, u, xj, slow, own + 1, len);
      } else {
        factor(p, xi, u, xj, slow, 0, len);
      }
    }
    for (int t = 0; t < len; ++t)
      scaled::rescale_one(p[t], e[t]);
  }
  for (int t = 0; t < len; ++t) {
    p[t] = slow[t] ? guarded_value(count, node, at, i0 + t) : scaled::value_of(p[t], e[t]);
  }
}

// Every basis polynomial, block by block.
void blocks(int count, const double* node, double at, double* value) {
  for (int i0 = 0; i0 < count; i0 += kRowBlock)
    block(count, node, at, i0, count - i0 < kRowBlock ? count - i0 : kRowBlock, value);
}

// Every basis polynomial guarded: the general path.
void guarded(int count, const double* node, double at, double* value) {
  for (int i = 0; i < count; ++i)
    value[i] = guarded_value(count, node, at, i);
}

// The elements above kScalarNodes nodes, and those whose smallest path failed: kept out of
// line, so that the smallest elements pay for none of their registers.
OCFEM_NOINLINE void larger_element(int count, const double* node, double at, double* value) {
  if (count > kScalarNodes && coordinates_usable(count, node, at)) {
    if (count <= kUnscaledNodes) {
      if (small_element(count, node, at, value)) return;
    } else {
      blocks(count, node, at, value);
      return;
    }
  }
  guarded(count, node, at, value);
}

}  // namespace

void lagrange_basis(const int* N, const double* node, const double* x, double* value) {
  const int count = *N;
  if (count <= 0) return;
  const double at = *x;
  if (count > kScalarNodes || !tiny_element(count, node, at, value))
    larger_element(count, node, at, value);
}

namespace fixed_order {

void lagrange_basis_on(BasisPath path, int count, const double* node, double at, double* value) {
  if (count <= 0) return;
  switch (path) {
    case BasisPath::kAutomatic:
      lagrange_basis(&count, node, &at, value);
      return;
    case BasisPath::kTiny:
      if (count <= kScalarNodes && tiny_element(count, node, at, value)) return;
      break;
    case BasisPath::kSmallLanes:
      if (count <= kUnscaledNodes && coordinates_usable(count, node, at) &&
          small_element(count, node, at, value))
        return;
      break;
    case BasisPath::kBlocks:
      if (coordinates_usable(count, node, at)) {
        blocks(count, node, at, value);
        return;
      }
      break;
    case BasisPath::kGuarded:
      break;
  }
  guarded(count, node, at, value);
}

}  // namespace fixed_order
}  // namespace ocfem
