// Symmetric collocation: the node map, the operators in x from those in u, the weights' rule.
#include "core/symmetric.hpp"

#include <atomic>
#include <cmath>
#include <cstddef>

#include "core/error_free.hpp"
#include "core/parallel.hpp"

namespace ocfem {

void symmetric_nodes(int N, const double* u, double* x) {
  for (int i = 0; i < N; ++i)
    x[i] = std::sqrt(u[i]);
}

namespace {

// About what one entry of both matrices costs on one thread, for the choice of threads.
constexpr double kEntryNanoseconds = 4.0;

}  // namespace

bool symmetric_matrices(int N, int a, const double* u, const double* x, double* A, double* B) {
  const std::size_t stride = static_cast<std::size_t>(N);
  // Columns on threads for the largest elements; each writes its own columns.
  const int threads = parallel::threads_for(kEntryNanoseconds * N * static_cast<double>(N), N);
  std::atomic<bool> finite{true};
  parallel::for_ranges(N, threads, [&](int first, int last) {
    bool ok = true;
    for (int j = first; j < last; ++j) {
      double* Aj = A + static_cast<std::size_t>(j) * stride;
      double* Bj = B + static_cast<std::size_t>(j) * stride;
      for (int i = 0; i < N; ++i) {
        const double du = Aj[i];
        Bj[i] = symmetric_laplacian(u[i], a, du, Bj[i]);
        Aj[i] = symmetric_first(x[i], du);
        ok &= std::isfinite(Aj[i]) && std::isfinite(Bj[i]);
      }
    }
    if (!ok) finite.store(false, std::memory_order_relaxed);
  });
  return finite.load(std::memory_order_relaxed);
}

int symmetric_rule_source(int N, int a) {
  if (a == 2) return (N + 1) / 2;
  return a == 1 ? N : N + 1;
}

namespace {

// hi + lo = p + low renormalised (|low| well below |p|).
inline void renormalise(double p, double low, double& hi, double& lo) {
  hi = p + low;
  lo = (p - hi) + low;
}

}  // namespace

int symmetric_rule(int a, int M, const double* t, const double* t_low, const double* W,
                   const double* W_low, double* u, double* u_low, double* weights,
                   double* weights_low) {
  const auto low_of = [](const double* v, int k) { return v ? v[k] : 0.0; };
  const auto store = [&](int k, double node, double node_low, double weight, double weight_low) {
    u[k] = node;
    if (u_low) u_low[k] = node_low;
    weights[k] = weight;
    if (weights_low) weights_low[k] = weight_low;
  };
  if (a == 2) {
    for (int k = 0; k < M; ++k)
      store(k, t[k], low_of(t_low, k), 0.5 * W[k], 0.5 * low_of(W_low, k));
    return M;
  }
  int out = 0;
  const int upper = M / 2 + M % 2;  // the first node above 1/2
  if (M % 2 == 1 && a == 1) store(out++, 0.0, 0.0, W[M / 2], low_of(W_low, M / 2));
  for (int k = upper; k < M; ++k, ++out) {
    const double tau = 2.0 * t[k] - 1.0;
    const double tau_low = 2.0 * low_of(t_low, k);
    const double weight = 2.0 * W[k];
    const double weight_low = 2.0 * low_of(W_low, k);
    const double p = tau * tau;
    double hi;
    double lo;
    renormalise(p, error_free::split_product_error(tau, tau, p) + 2.0 * tau * tau_low, hi, lo);
    if (a == 1) {
      store(out, hi, lo, weight, weight_low);
      continue;
    }
    const double q = weight * hi;
    double whi;
    double wlo;
    renormalise(q, error_free::split_product_error(weight, hi, q) + weight * lo + weight_low * hi,
                whi, wlo);
    store(out, hi, lo, whi, wlo);
  }
  return out;
}

}  // namespace ocfem
