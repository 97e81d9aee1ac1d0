#include "numerics.hpp"

namespace ocfem {

void lagrange_basis(const int* N, const double* node, const double* x, double* value) {
  const int count = *N;
  if (count <= 0) return;
  const double at = *x;
  for (int i = 0; i < count; ++i) {
    const double xi = node[i];
    double p = 1.0;
    for (int j = 0; j < count; ++j) {
      if (j == i) continue;
      p = p * ((at - node[j]) / (xi - node[j]));
    }
    value[i] = p;
  }
}

}  // namespace ocfem
