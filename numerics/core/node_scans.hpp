// Scans over a node set that decide which path a barycentric kernel takes: the smallest and
// largest distance of a point to the nodes, the largest magnitude, a node equal to a point, and
// whether a set ascends. Quiet comparisons throughout: a NaN raises no exception.
#ifndef OCFEM_NUMERICS_NODE_SCANS_HPP
#define OCFEM_NUMERICS_NODE_SCANS_HPP

#include <cmath>

namespace ocfem {
namespace bary {

// std::fmax and std::fmin where a NaN can only come as the second argument: the first is kept
// for a NaN, by quiet comparisons, and the compiler needs no NaN handling of its own.
inline double larger_of(double current, double v) {
  return std::isgreater(v, current) ? v : current;
}
inline double smaller_of(double current, double v) {
  return std::isless(v, current) ? v : current;
}

// The smallest and largest |at - x_k| / 2 (from halves, so that nothing overflows) and the
// largest |w_k|, for a point at that is no NaN and finite nodes and weights.
void distance_bounds(int N, const double* x, const double* w, double at, double& hmin, double& hmax,
                     double& wmax);

// max_j |v_j| for values that hold no NaN.
double largest_magnitude(int N, const double* v);

// The nearest node m to at, the halved distances to the nearest and the second nearest, and
// the largest |x_k|, for a finite point and finite nodes (branch-free searches).
void nearest_nodes(int N, const double* x, double at, int& m, double& nearest, double& second,
                   double& xmax);

// Where at equals a node: its index, else -1.
int node_index(int N, const double* x, double at);

// Whether v[0 .. n - 1] ascend (ties allowed; a NaN anywhere gives false).
bool ascending(int n, const double* v);

}  // namespace bary
}  // namespace ocfem

#endif
