// The results of an element, computed when a call first reads them and kept until a parameter
// changes.
//
// The node set decides everything: ensure_nodes() computes it in the requested accuracy,
// checks it, and decides for the whole element whether its results can be handed out (nodes
// finite, inside [0, 1], strictly ascending; every matrix entry and quadrature weight finite).
// The matrices and the weights are computed later, when read, but their finiteness is settled
// here already (by a bound, or by computing them at once where the bound cannot promise it), so
// that no answer depends on the order in which a host reads results.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "barycentric.hpp"
#include "gauss_jacobi.hpp"
#include "numerics.hpp"
#include "ocfem_object.hpp"
#include "scaled.hpp"
#include "symmetric.hpp"

namespace ocfem {

namespace {

// A double's exponent field is all ones exactly for the infinities and NaN. Integer tests raise
// no floating-point exception.
bool finite_bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return (b & 0x7ff0000000000000ULL) != 0x7ff0000000000000ULL;
}

// NaN, quiet or signalling, told from the bits: no comparison raises an exception on it.
bool nan_bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return (b & 0x7fffffffffffffffULL) > 0x7ff0000000000000ULL;
}

bool all_finite(const double* v, std::size_t count) {
  bool ok = true;
  for (std::size_t k = 0; k < count; ++k)
    ok &= finite_bits(v[k]);
  return ok;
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

// Powers of two bounding the matrices and the quadrature weights of a valid node set, from its
// smallest gap g and the largest and smallest barycentric weights W and w: they stay below
// kSafeExponent where every entry is certainly finite.
//   |A_ij| = |w_j / w_i| / |x_i - x_j| <= (W / w) / g,
//   |B_ij| <= 2 |A_ij| (|A_ii| + 1 / g) with |A_ii| <= (N - 1) / g,
//   |q_j| = |int_0^1 w_j prod_{k != j} (t - x_k) dt| <= |w_j|, every |t - x_k| <= 1.
constexpr int kSafeExponent = 1000;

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

// The fixed order's node array for the layout: jacobi_roots lays out 0, the zeros and 1 from n
// and N alone, so a set with 1 and without 0 ("RIGHT") takes the zeros alone and adds 1.
bool fixed_order_nodes(int n, int N, int lead, double alfa, double beta, double* x) {
  if (lead || N == n) return jacobi_roots_checked(&n, &N, &alfa, &beta, x);
  x[n] = 1.0;
  return n == 0 || jacobi_roots_checked(&n, &n, &alfa, &beta, x);
}

}  // namespace

double OcfemObject::zerosBeta() const {
  return params.shape ? symmetric_beta(params.beta, params.shape) : params.beta;
}

void OcfemObject::compute_nodes() {
  state_.nodes = true;
  state_.fault = Fault::kNone;
  state_.effective = params.accuracy;
  const int n = params.internalPoints;
  const int N = params.nodalPoints;
  if (N <= 0) return;
  // Under "Symmetry" the nodes in u; the node array in x follows below.
  double* x = params.shape ? symmetricNodes() : buffers_.roots;
  const int lead = N > n && !(params.upperEnd && N == n + 1) ? 1 : 0;
  const double beta = zerosBeta();

  if (state_.effective == Accuracy::kStandard) {
    if (!fixed_order_nodes(n, N, lead, params.alfa, beta, x)) state_.effective = Accuracy::kFull;
  }
  if (state_.effective == Accuracy::kFull) {
    if (lead) x[0] = 0.0;
    if (params.upperEnd) x[N - 1] = 1.0;
    // Only a proven node set is handed out: where the accurate zeros are refused, or cannot be
    // had at all, the array holds NaN. A largest zero that rounds to 1 comes as 1.0, and the
    // check below decides whether it can stand (it can where no end point joins the zeros).
    if (n > 0 && !gauss_jacobi_zeros_to_one(n, params.alfa, beta, x + lead)) {
      for (int i = 0; i < n; ++i)
        x[lead + i] = std::numeric_limits<double>::quiet_NaN();
    }
  }
  double gap = 1.0;
  state_.fault = check_nodes(x, N, gap);
  if (state_.fault != Fault::kNone) return;
  if (params.shape) {
    // Distinct nodes in u may share their square root in doubles.
    symmetric_node_array();
    double unused = 1.0;
    state_.fault = check_nodes(buffers_.roots, N, unused);
    if (state_.fault != Fault::kNone) return;
  }

  // The matrices and the quadrature weights are computed when read; here it is settled that
  // they are finite, by a bound where one can promise it, by computing them at once where not.
  // The nodes ascend strictly inside [0, 1]: the smallest gap is a positive double of at most 1.
  const long gapBits = N > 1 ? -scaled::exponent_of(gap) + 1 : 0;  // 1 / g < 2^gapBits
  const long countBits = scaled::exponent_of(static_cast<double>(N)) + 1;
  // Without the barycentric weights: every |x_i - x_k| lies in [g, 1], so |w_j| <= g^-(N-1)
  // and |w_j / w_i| <= g^-(N-1).
  const long crudeA = static_cast<long>(N) * gapBits + 2;
  if (crudeA + countBits + gapBits + 2 < kSafeExponent) return;

  ensure_bary_weights();
  const double* w = baryWeights();
  int largest = INT32_MIN;
  int smallest = INT32_MAX;
  for (int j = 0; j < N; ++j) {
    if (w[j] == 0.0 || !finite_bits(w[j])) {
      state_.fault = Fault::kRange;
      return;
    }
    const int e = scaled::exponent_of(w[j]);
    largest = e > largest ? e : largest;
    smallest = e < smallest ? e : smallest;
  }
  if (static_cast<long>(largest) + state_.baryShift + 1 >= kSafeExponent && !ensure_weights())
    return;
  const long boundA = static_cast<long>(largest) - smallest + 2 + gapBits;
  const long boundB = boundA + countBits + gapBits + 2;
  if (boundA >= kSafeExponent || boundB >= kSafeExponent) ensure_matrices();
}

void OcfemObject::ensure_bary_weights() {
  if (state_.baryWeights) return;
  state_.baryWeights = true;
  barycentric_weights(params.nodalPoints, basisNodes(), baryWeights(), &state_.baryShift,
                      baryLow());
}

bool OcfemObject::compute_matrices() {
  if (!ensure_nodes()) return false;
  if (state_.matrices) return true;
  state_.matrices = true;
  const int N = params.nodalPoints;
  if (N <= 0) return true;
  const double* x = basisNodes();
  double* A = buffers_.matrixA;
  double* B = buffers_.matrixB;
  bool done = false;
  if (state_.effective == Accuracy::kStandard && !close_nodes(x, N))
    done =
        collocation_matrices_checked(&params.nodalPoints, x, A, B, scratch(), buffers_.exponents);
  // A valid report of the fixed order means every entry is a normal double or zero; the
  // barycentric kernel says itself whether every entry is finite. No pass over the N x N
  // entries is needed for the check.
  bool finite = done;
  if (!done) {
    ensure_bary_weights();
    finite = barycentric_matrices(N, x, baryWeights(), A, B, baryLow());
  }
  // Under "Symmetry" the matrices in u become d/dx and the Laplacian at the nodes in x.
  if (finite && params.shape) finite = symmetric_matrices(N, params.shape, x, buffers_.roots, A, B);
  if (!finite) state_.fault = Fault::kRange;
  return state_.fault == Fault::kNone;
}

bool OcfemObject::ensure_weights() {
  if (!ensure_nodes()) return false;
  if (state_.weights) return true;
  state_.weights = true;
  const int N = params.nodalPoints;
  if (N <= 0) return true;
  ensure_bary_weights();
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
        state_.fault = Fault::kRange;
        return false;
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
  if (!all_finite(q, static_cast<std::size_t>(N))) state_.fault = Fault::kRange;
  return state_.fault == Fault::kNone;
}

namespace {

// Whether the fixed order's basis values at x, a point that is no node, can stand: every one a
// normal double. A value beyond the range, or one that underflowed (a subnormal keeps too few
// bits, a zero none; the true value is zero only at a node), leaves the point to the
// barycentric form, whose scaled products keep every value to its last bits.
bool normal_values(const double* v, int count) {
  bool ok = true;
  for (int j = 0; j < count; ++j) {
    std::uint64_t b;
    std::memcpy(&b, &v[j], sizeof b);
    const std::uint64_t e = b & 0x7ff0000000000000ULL;
    ok &= e != 0 && e != 0x7ff0000000000000ULL;
  }
  return ok;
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
  if (state_.effective == Accuracy::kStandard) {
    lagrange_basis(&params.nodalPoints, basisNodes(), &x, values);
    if (normal_values(values, N) || std::binary_search(basisNodes(), basisNodes() + N, x))
      return true;
  }
  ensure_bary_weights();
  barycentric_lagrange(N, basisNodes(), baryWeights(), state_.baryShift, x, values);
  return all_finite(values, static_cast<std::size_t>(N));
}

// The first (second) derivatives of the basis at x, into out. At a node they are that node's
// row of the stored matrix, bit for bit. Elsewhere from the basis values, where those are normal
// doubles and give finite derivatives; otherwise from the barycentric weights in wide
// arithmetic. False, with out untouched, when x is infinite or a derivative lies beyond the range
// of doubles (state_.fault stays as it was: the element's other results stand), or when the
// matrices cannot be had.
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
    if (!ensure_matrices()) return false;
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
  basis_on_nodes(at, values);
  if (normal_values(values, N)) {
    basis_derivatives(N, nodes, at, values, firstDerivatives(), secondDerivatives());
    if (finite()) return true;
  }
  ensure_bary_weights();
  basis_derivatives_wide(N, nodes, baryWeights(), state_.baryShift, at, firstDerivatives(),
                         secondDerivatives());
  return finite();
}

}  // namespace ocfem
