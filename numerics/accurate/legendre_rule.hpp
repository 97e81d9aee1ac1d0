// The Gauss-Legendre rule on [0, 1] in double-double, and a process-wide cache of recent rules.
#ifndef OCFEM_NUMERICS_LEGENDRE_RULE_HPP
#define OCFEM_NUMERICS_LEGENDRE_RULE_HPP

#include <memory>

namespace ocfem {

// The m-point Gauss-Legendre rule on [0, 1] (m >= 1) in double-double: nodes[i] +
// nodes_low[i] within about 2^-100 of the true zeros, nodes[i] the zero correctly rounded (but
// for ties within that margin), ascending and mirror images of each other (1 - x as a pair);
// weights within about half an ulp of the true weights, so that they sum to 1 to rounding.
// nodes_low may be null. False for m < 1, null nodes or weights, or a rule that does not settle.
// Allocates only with nothrow; never throws.
bool gauss_legendre_rule(int m, double* nodes, double* nodes_low, double* weights);

// The same with the weights as pairs too: weights[i] + weights_low[i] within about 2^-100 of the
// true weights (weights_low may be null).
bool gauss_legendre_rule(int m, double* nodes, double* nodes_low, double* weights,
                         double* weights_low);

// The same rule without the low parts of the nodes.
bool gauss_legendre_rule(int m, double* nodes, double* weights);

// A rule held for sharing: 4 m doubles, the nodes, their low parts, the weights and theirs.
struct LegendreRule {
  int m = 0;
  std::unique_ptr<double[]> storage;
  const double* nodes() const { return storage.get(); }
  const double* nodes_low() const { return storage.get() + m; }
  const double* weights() const { return storage.get() + 2 * m; }
  const double* weights_low() const { return storage.get() + 3 * m; }
};

// The m-point rule from a small process-wide cache of the last few sizes asked for (guarded by
// a mutex; safe from any number of threads), made on a miss. Null for m < 1, when the rule
// fails, or when memory or the lock is refused; never throws. The rule stays valid for as long
// as the caller holds it, whatever the cache does meanwhile.
std::shared_ptr<const LegendreRule> shared_legendre_rule(int m) noexcept;

}  // namespace ocfem

#endif
