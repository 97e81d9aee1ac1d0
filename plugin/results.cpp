// The results of an element, each computed when a call first reads it and kept until a parameter
// it depends on changes.
//
// The zeros depend on n, alfa, beta and "Accuracy"; the node set lays them out with the end
// points of "Boundary", and everything else is built on it. Each result is judged on its own:
// the node set when it is finite, inside [0, 1] and strictly ascending; each matrix and the
// quadrature weights when their own entries are finite, as their kernels report it (by a bound
// where one can promise it, by the entries themselves where not). No read computes another
// method's result, so no answer depends on the order in which a host reads them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "accurate/barycentric_lagrange.hpp"
#include "accurate/derivative_matrices.hpp"
#include "accurate/gauss_jacobi.hpp"
#include "accurate/legendre_rule.hpp"
#include "core/barycentric_weights.hpp"
#include "core/basis_derivatives.hpp"
#include "core/interpolatory_weights.hpp"
#include "core/scaled.hpp"
#include "core/symmetric.hpp"
#include "fixed_order/fixed_order.hpp"
#include "ocfem_object.hpp"

namespace ocfem {

// B from the kept pass of A pays from about 32 nodes (1.2x there, bench Paths_Matrices_TwoPasses
// against Paths_Matrices_AThenBoth); below, B's read forms both matrices again, with the same bits.
constexpr int kBFromKeptA = 32;

namespace {

constexpr std::uint64_t kExponentField = 0x7ff0000000000000ULL;
constexpr std::uint64_t kExponentUnit = 0x0010000000000000ULL;
constexpr std::uint64_t kSignBit = 0x8000000000000000ULL;

// The exponent below which the true barycentric weights keep the basis values on [0, 1] finite,
// with room for the roundings of their evaluation.
constexpr long kBoundedWeight = 1000;

// A double's exponent field is all ones exactly for the infinities and NaN. Integer tests raise
// no floating-point exception.
bool finite_bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return (b & 0x7ff0000000000000ULL) != 0x7ff0000000000000ULL;
}

bool same_bits(double a, double b) {
  std::uint64_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

// NaN, quiet or signalling, told from the bits: no comparison raises an exception on it.
bool nan_bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return (b & 0x7fffffffffffffffULL) > 0x7ff0000000000000ULL;
}

// The OR of sign(bits) over the bits of v[0 .. count), in eight lanes that the compiler keeps in
// vector registers side by side: no branch, and no OR waiting for the one before it.
template <class Sign>
std::uint64_t or_over(const double* v, std::size_t count, Sign sign) {
  constexpr std::size_t kLanes = 8;
  std::uint64_t lanes[kLanes] = {};
  std::size_t k = 0;
  for (; k + kLanes <= count; k += kLanes) {
    for (std::size_t j = 0; j < kLanes; ++j) {
      std::uint64_t b;
      std::memcpy(&b, &v[k + j], sizeof b);
      lanes[j] |= sign(b);
    }
  }
  for (; k < count; ++k) {
    std::uint64_t b;
    std::memcpy(&b, &v[k], sizeof b);
    lanes[0] |= sign(b);
  }
  std::uint64_t all = 0;
  for (std::uint64_t lane : lanes)
    all |= lane;
  return all;
}

// Every value finite: none with its exponent field all ones. One unit added to the field
// carries into the sign bit exactly for a field of all ones: an addition and an OR per value, no
// comparison of 64-bit integers, which vector instructions before AVX-512 lack.
bool all_finite(const double* v, std::size_t count) {
  const auto carries = [](std::uint64_t b) { return (b & kExponentField) + kExponentUnit; };
  return (or_over(v, count, carries) >> 63) == 0;
}

// The check a node set must pass to be handed out, in the order: finite, inside [0, 1], strictly
// ascending. Finiteness is decided on the bits first, so that the comparisons after it meet no
// NaN (and raise nothing); the second pass also gives the smallest gap between neighbours,
// meaningful only when the set passes.
Fault check_nodes(const double* x, int count, double& gap) {
  gap = 1.0;
  if (!all_finite(x, static_cast<std::size_t>(count))) return Fault::kRange;
  bool inside = true;
  bool ascending = true;
  for (int i = 0; i < count; ++i) {
    inside &= x[i] >= 0.0 && x[i] <= 1.0;
    if (i > 0 && inside) {  // both in [0, 1]: the difference cannot overflow
      const double g = x[i] - x[i - 1];
      ascending &= x[i - 1] < x[i];
      gap = g < gap ? g : gap;
    }
  }
  if (!inside) return Fault::kOutside;
  return ascending ? Fault::kNone : Fault::kCoincide;
}

// The double-double Gauss-Legendre rules of up to kSmallRules points, each made once per
// process when an element first needs it (std::call_once) and shared by every element: small
// elements, the common case, then pay nothing for their rule. Larger rules come from the
// numerics' cache of the last few sizes.
constexpr int kSmallRules = 48;

struct SmallRules {
  double nodes[kSmallRules * (kSmallRules + 1) / 2];
  double nodesLow[kSmallRules * (kSmallRules + 1) / 2];
  double weights[kSmallRules * (kSmallRules + 1) / 2];
  double weightsLow[kSmallRules * (kSmallRules + 1) / 2];
  bool valid[kSmallRules + 1];
  std::once_flag made[kSmallRules + 1];
};

struct RuleView {
  const double* nodes = nullptr;
  const double* nodesLow = nullptr;
  const double* weights = nullptr;
  const double* weightsLow = nullptr;
};

// False for m beyond the small rules, or where the rule could not be made (then the caller
// takes it from the cache or makes it itself).
bool small_legendre_rule(int m, RuleView& rule) {
  if (m < 1 || m > kSmallRules) return false;
  static SmallRules rules;
  const int first = (m - 1) * m / 2;
  try {
    std::call_once(rules.made[m], [m, first] {
      rules.valid[m] = gauss_legendre_rule(m, rules.nodes + first, rules.nodesLow + first,
                                           rules.weights + first, rules.weightsLow + first);
    });
  } catch (...) {
    return false;  // the system refused the once-only call: no shared rule this time
  }
  if (!rules.valid[m]) return false;
  rule.nodes = rules.nodes + first;
  rule.nodesLow = rules.nodesLow + first;
  rule.weights = rules.weights + first;
  rule.weightsLow = rules.weightsLow + first;
  return true;
}

// Whether two neighbours of an ascending node set lie closer than kCloseNodes. The fixed
// order's second derivatives lose accuracy as the smallest gap g shrinks, about 1 / g ulps of
// their row's largest entry (measured: 120 eps at g = 6e-4, 2e4 at 6e-6, 1e6 at 1.6e-8, up to
// 2e16 for nodes one ulp apart); below kCloseNodes the matrices are the barycentric ones of the
// same nodes, exact to within 2 ulps for any distinct nodes.
constexpr double kCloseNodes = 0x1p-20;

bool close_nodes(const double* x, int N) {
  bool close = false;
  for (int i = 1; i < N; ++i)
    close |= x[i] - x[i - 1] < kCloseNodes;
  return close;
}

}  // namespace

double OcfemObject::zerosBeta() const {
  return params.shape ? symmetric_beta(params.beta, params.shape) : params.beta;
}

// The zeros into their slots, between the slots of the end points, and their check. Where the
// fixed order is refused the accurate zeros stand in; what either leaves in the array where it
// is refused is unspecified, so the check decides.
void OcfemObject::compute_zeros() {
  zeros_.check = Result{true, Fault::kNone};
  zeros_.effective = params.accuracy;
  const int n = params.internalPoints;
  if (n <= 0) return;
  double* z = buffers_.nodeSlots + 1;
  // Under "Symmetry" the zeros in u, for the weight exponent beta + (a - 2) / 2.
  double beta = zerosBeta();
  if (zeros_.effective == Accuracy::kStandard &&
      !jacobi_roots_checked(&params.internalPoints, &params.internalPoints, &params.alfa, &beta, z))
    zeros_.effective = Accuracy::kFull;
  if (zeros_.effective == Accuracy::kFull) {
    // Only a proven set of zeros is handed out: where the accurate zeros are refused, or cannot
    // be had at all, the array holds NaN. A largest zero that rounds to 1 comes as 1.0, and the
    // node set's check decides whether it can stand (it can where no end point joins the zeros).
    if (!gauss_jacobi_zeros_to_one(n, params.alfa, beta, z)) {
      for (int i = 0; i < n; ++i)
        z[i] = std::numeric_limits<double>::quiet_NaN();
    }
  }
  double gap = 1.0;
  zeros_.check.fault = check_nodes(z, n, gap);
}

// The node array: the zeros with the end points of the boundary, a view of the slots, so that a
// "Boundary" change costs no copy. Valid zeros make a valid node set unless an end point meets
// the zero beside it.
void OcfemObject::place_nodes() {
  if (!zeros_.check.computed) compute_zeros();
  state_.nodes = zeros_.check;
  const int n = params.internalPoints;
  double* slots = buffers_.nodeSlots;
  const bool lower = params.lower_end();
  const bool upper = params.upper_end();
  buffers_.roots = lower || slots == nullptr ? slots : slots + 1;  // no block before any N
  if (params.nodalPoints <= 0) return;
  // Written only where they are not there already: after a "Boundary" change the copy out then
  // reads no value just stored, which would stall its wide loads.
  if (lower && !same_bits(slots[0], 0.0)) slots[0] = 0.0;
  if (upper && !same_bits(slots[n + 1], 1.0)) slots[n + 1] = 1.0;
  if (!state_.nodes.ready() || n <= 0) return;
  if ((lower && slots[1] == 0.0) || (upper && slots[n] == 1.0))
    state_.nodes.fault = Fault::kCoincide;
  if (params.shape && state_.nodes.ready()) symmetric_node_array();
}

// A weight that scales to 0 means weights more than the doubles' range apart: then some entry
// of A, |w_j / w_i| / |x_i - x_j| with |x_i - x_j| <= 1, lies beyond the range, and the
// quadrature weights, which would be built on the lost one, are refused with the matrices.
void OcfemObject::ensure_bary_weights() {
  if (state_.baryWeights) return;
  state_.baryWeights = true;
  const int N = params.nodalPoints;
  barycentric_weights(N, basisNodes(), baryWeights(), &state_.baryShift, baryLow());
  const double* w = baryWeights();
  bool underflow = false;
  std::uint64_t largest = 0;  // the bits of the largest |w_j|
  for (int j = 0; j < N; ++j) {
    underflow |= w[j] == 0.0 || !finite_bits(w[j]);
    std::uint64_t b;
    std::memcpy(&b, &w[j], sizeof b);
    b &= ~kSignBit;
    largest = b > largest ? b : largest;
  }
  state_.baryUnderflow = underflow;
  // l_j(x) = w_j prod_{k != j} (x - x_k), and each factor lies in [-1, 1] for x and the nodes
  // in [0, 1]: true weights below 2^kBoundedWeight keep every basis value there finite.
  double wmax;
  std::memcpy(&wmax, &largest, sizeof wmax);
  state_.baryBounded =
      !underflow && N > 0 &&
      static_cast<long>(scaled::exponent_of(wmax)) + state_.baryShift < kBoundedWeight;
}

// "matrixA" alone (second false), or both matrices, which B needs A for; under "Symmetry"
// always both, in u, then turned into d/dx and the Laplacian (whose B needs A in u).
void OcfemObject::compute_matrix(bool second) {
  if (!params.shape) {
    compute_matrix_in_u(second);
    return;
  }
  compute_matrix_in_u(true);
  symmetric_matrices_from_u();
}

// The matrices of the basis of basisNodes(): "matrixA" alone (second false), or both. The fixed
// order forms both at once; the barycentric kernels A alone or both, with the same bits of A
// either way. A host that read both on the last node set gets both at once from its "matrixA"
// read. The caller has the valid node set.
void OcfemObject::compute_matrix_in_u(bool second) {
  second = second || bFollowsA_;
  const int N = params.nodalPoints;
  state_.matrixA.computed = true;
  state_.matrixB.computed |= second;
  if (N <= 0) return;
  const double* x = basisNodes();
  double* A = buffers_.matrixA;
  double* B = buffers_.matrixB;
  if (zeros_.effective == Accuracy::kStandard && state_.fixedOrder == FixedOrder::kUntried) {
    // Neighbours closer than close_nodes allows take the barycentric matrices. A valid report of
    // the fixed order means every entry is a normal double or zero: no pass over the N x N
    // entries is needed for the check.
    const bool valid =
        !close_nodes(x, N) &&
        collocation_matrices_checked(&params.nodalPoints, x, A, B, scratch(), buffers_.exponents);
    state_.fixedOrder = valid ? FixedOrder::kValid : FixedOrder::kInvalid;
    if (valid) {
      state_.matrixB.computed = true;
      return;
    }
  }
  if (state_.fixedOrder == FixedOrder::kValid) return;
  ensure_bary_weights();
  const size_t square = static_cast<size_t>(N) * static_cast<size_t>(N);
  bool all = false;
  if (!second) {
    // A alone, and in B's place what B's pass needs later.
    all = barycentric_matrix_a(N, x, baryWeights(), A, B, keptRows(), baryLow());
    state_.keptForB = true;
  } else if (state_.keptForB && N >= kBFromKeptA) {
    all = barycentric_matrix_b(N, x, baryWeights(), A, B, keptRows(), baryLow());
  } else {
    all = barycentric_matrices(N, x, baryWeights(), A, B, baryLow());
  }
  // The kernels answer for every entry they wrote; only where they find one infinite is each
  // matrix looked at for its own.
  const bool finiteA = !state_.baryUnderflow && (all || (second && all_finite(A, square)));
  state_.matrixA.fault = finiteA ? Fault::kNone : Fault::kRange;
  if (second) {
    const bool finiteB = !state_.baryUnderflow && (all || all_finite(B, square));
    state_.matrixB.fault = finiteB ? Fault::kNone : Fault::kRange;
  }
}

// The quadrature weights; the caller has the valid node set.
void OcfemObject::compute_weights() {
  state_.weights.computed = true;
  const int N = params.nodalPoints;
  if (N <= 0) return;
  ensure_bary_weights();
  if (state_.baryUnderflow) {
    state_.weights.fault = Fault::kRange;
    return;
  }
  // ceil(N / 2) Gauss-Legendre points integrate every basis polynomial (degree N - 1) exactly;
  // under "Symmetry" the rule of symmetric_rule_source points becomes the rule in u for the
  // weight u^((a-2)/2) / 2 (into scratch, 4 m <= 4 N + 4 doubles). The rule in double-double:
  // the small ones from the static above, larger ones shared through the numerics' cache (held
  // here while in use), or made in scratch when the cache cannot have them.
  const int a = params.shape;
  const int m = a ? symmetric_rule_source(N, a) : (N + 1) / 2;
  RuleView rule;
  std::shared_ptr<const LegendreRule> shared;
  if (!small_legendre_rule(m, rule)) {
    shared = shared_legendre_rule(m);
    if (shared) {
      rule.nodes = shared->nodes();
      rule.nodesLow = shared->nodes_low();
      rule.weights = shared->weights();
      rule.weightsLow = shared->weights_low();
    } else {
      double* nodes = scratch();
      if (!gauss_legendre_rule(m, nodes, nodes + m, nodes + 2 * m, nodes + 3 * m)) {
        state_.weights.fault = Fault::kRange;
        return;
      }
      rule.nodes = nodes;
      rule.nodesLow = nodes + m;
      rule.weights = nodes + 2 * m;
      rule.weightsLow = nodes + 3 * m;
    }
  }
  int count = m;
  if (a) {
    // In place when the rule was made in scratch: the same four arrays.
    double* u = scratch();
    count = symmetric_rule(a, m, rule.nodes, rule.nodesLow, rule.weights, rule.weightsLow, u, u + m,
                           u + 2 * m, u + 3 * m);
    rule.nodes = u;
    rule.nodesLow = u + m;
    rule.weights = u + 2 * m;
    rule.weightsLow = u + 3 * m;
  }
  double* q = quadrature();
  interpolatory_weights(N, basisNodes(), baryWeights(), state_.baryShift, count, rule.nodes,
                        rule.nodesLow, rule.weights, q, rule.weightsLow);
  if (!all_finite(q, static_cast<std::size_t>(N))) state_.weights.fault = Fault::kRange;
}

namespace {

// Whether the fixed order's basis values at x, a point that is no node, can stand: every one a
// normal double. A value beyond the range, or one that underflowed (a subnormal keeps too few
// bits, a zero none; the true value is zero only at a node), leaves the point to the
// barycentric form, whose scaled products keep every value to its last bits.
bool normal_values(const double* v, int count) {
  // As in all_finite; a field of zero, less one, sets the sign bit too.
  const auto carries = [](std::uint64_t b) {
    const std::uint64_t e = b & kExponentField;
    return (e + kExponentUnit) | (e - 1);
  };
  return (or_over(v, static_cast<std::size_t>(count), carries) >> 63) == 0;
}

}  // namespace

// The Lagrange basis values at the point x, into values; under "Symmetry" at u = x^2. False
// when x is infinite or a value lies beyond the range of doubles.
bool OcfemObject::basis_at(double x, double* values) {
  if (params.shape && !nan_bits(x) && !finite_bits(x)) return false;
  return basis_on_nodes(params.shape ? symmetric_point(x) : x, values);
}

// The basis of basisNodes() at x, into values: the fixed order's product for "STANDARD" where it
// gives normal doubles (or at a node), the first barycentric form for "FULL" and elsewhere. A NaN
// point gives quiet NaN values without any arithmetic on it (a signalling one raises nothing).
// False when x is infinite or a value lies beyond the range of doubles.
bool OcfemObject::basis_on_nodes(double x, double* values) {
  const int N = params.nodalPoints;
  if (nan_bits(x)) {
    for (int j = 0; j < N; ++j)
      values[j] = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (!finite_bits(x)) return false;
  if (basis_values(x, values)) return true;
  // On [0, 1] the weights' bound settles the values' range (ensure_bary_weights).
  if (state_.baryBounded && x >= 0.0 && x <= 1.0) return true;
  return all_finite(values, static_cast<std::size_t>(N));
}

// basis_on_nodes' values at a finite x, unchecked: true where they are the fixed order's normal
// doubles (or x is a node), false where they are the barycentric form's, whose range is yet to
// be looked at.
bool OcfemObject::basis_values(double x, double* values) {
  const int N = params.nodalPoints;
  if (zeros_.effective == Accuracy::kStandard) {
    lagrange_basis(&params.nodalPoints, basisNodes(), &x, values);
    if (normal_values(values, N) || std::binary_search(basisNodes(), basisNodes() + N, x))
      return true;
  }
  ensure_bary_weights();
  barycentric_lagrange(N, basisNodes(), baryWeights(), state_.baryShift, x, values);
  return false;
}

// The first (second) derivatives of the basis at x, into out. At a node they are that node's
// row of the stored matrix, bit for bit. Elsewhere from the basis values, where those are normal
// doubles and give finite derivatives; otherwise from the barycentric weights in wide
// arithmetic. False, with out untouched, when x is infinite or a derivative lies beyond the range
// of doubles (the element's other results stand), or at a node whose matrix cannot be had.
bool OcfemObject::derivatives_at(double x, bool second, double* out) {
  const int N = params.nodalPoints;
  if (N <= 0) return true;
  if (nan_bits(x)) {
    for (int j = 0; j < N; ++j)
      out[j] = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (!finite_bits(x)) return false;
  if (params.shape) return symmetric_derivatives_at(x, second, out);
  const double* nodes = buffers_.roots;
  // The nodes ascend strictly: the first one not below x is the only candidate.
  const double* candidate = std::lower_bound(nodes, nodes + N, x);
  if (candidate != nodes + N && *candidate == x) {
    if (!ensure_matrix(second)) return false;
    const double* matrix = second ? buffers_.matrixB : buffers_.matrixA;
    const std::size_t row = static_cast<std::size_t>(candidate - nodes);
    const std::size_t stride = static_cast<std::size_t>(N);
    for (int j = 0; j < N; ++j)
      out[j] = matrix[row + static_cast<std::size_t>(j) * stride];
    return true;
  }
  if (!derivatives_off_nodes(x, !second, second)) return false;
  std::memcpy(out, second ? secondDerivatives() : firstDerivatives(),
              static_cast<std::size_t>(N) * sizeof(double));
  return true;
}

// The first and second derivatives of the basis of basisNodes() at at, a point that is no node,
// into firstDerivatives() and secondDerivatives(): from the basis values, where those are normal
// doubles and give finite derivatives of the kinds asked for (first, second); otherwise from the
// barycentric weights in wide arithmetic. False when one of those kinds is not finite.
bool OcfemObject::derivatives_off_nodes(double at, bool first, bool second) {
  const int N = params.nodalPoints;
  const double* nodes = basisNodes();
  const std::size_t count = static_cast<std::size_t>(N);
  const auto finite = [&] {
    return (!first || all_finite(firstDerivatives(), count)) &&
           (!second || all_finite(secondDerivatives(), count));
  };
  double* values = buffers_.lagrangeValues;
  // At a point that is no node, the fixed order's values come back normal or not at all.
  if (basis_values(at, values) || normal_values(values, N)) {
    basis_derivatives(N, nodes, at, values, firstDerivatives(), secondDerivatives());
    if (finite()) return true;
  }
  ensure_bary_weights();
  basis_derivatives_wide(N, nodes, baryWeights(), state_.baryShift, at, firstDerivatives(),
                         secondDerivatives());
  return finite();
}

}  // namespace ocfem
