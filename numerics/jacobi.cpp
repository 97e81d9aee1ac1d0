#include <cmath>
#include <memory>
#include <new>

#include "numerics.hpp"

namespace ocfem {
namespace {

constexpr double kStartOffset = 0.01;
constexpr double kStepTolerance = 1e-8;
constexpr int kMaxSteps = 1000;

// P(n, x) shrinks like 4^-n on [0, 1]. The recurrence is linear and homogeneous in the pair
// (P, D), so rescaling both by a power of two is exact and the ratio P / D keeps its bits.
constexpr double kTiny = 0x1p-500;
constexpr double kHuge = 0x1p+500;
constexpr double kUp = 0x1p+600;
constexpr double kDown = 0x1p-600;

struct Coefficients {
  double g;
  double h;
};

Coefficients coefficients(int k, double a, double b) {
  const double kd = k;
  const double s = 2.0 * kd + a + b;
  const double sm1 = s - 1.0;
  const double sm2 = s - 2.0;
  const double g = (1.0 - (a * a - b * b) / (sm1 * sm1 - 1.0)) * 0.5;
  const double num2 = kd + a + b - 1.0;
  const double den3 = s - 3.0;
  double h;
  if (k == 2 && (num2 == 0.0 || den3 == 0.0)) {
    // alfa + beta = -1: the factor alfa + beta + 1 cancels between numerator and denominator.
    h = (1.0 + a) * (1.0 + b) / (sm2 * sm2 * sm1);
  } else {
    h = (kd - 1.0) * (kd + a - 1.0) * (kd + b - 1.0) * num2 / (den3 * (sm2 * sm2) * sm1);
  }
  return {g, h};
}

double first_degree(double a, double b, double x) {
  return x - (b + 1.0) / (a + b + 2.0);
}

// One step of the recurrence for (P, D); returns after rescaling when the pair leaves the range.
inline void recur(double x, Coefficients c, double& p0, double& d0, double& p1, double& d1) {
  const double xg = x - c.g;
  const double p2 = xg * p1 - c.h * p0;
  const double d2 = xg * d1 + p1 - c.h * d0;
  p0 = p1;
  d0 = d1;
  p1 = p2;
  d1 = d2;
  const double m = std::fabs(p1) + std::fabs(d1);
  if (m < kTiny) {
    p0 *= kUp;
    d0 *= kUp;
    p1 *= kUp;
    d1 *= kUp;
  } else if (m > kHuge) {
    p0 *= kDown;
    d0 *= kDown;
    p1 *= kDown;
    d1 *= kDown;
  }
}

// The Newton correction with the coefficients of degrees 2 .. n made once, in a table; where no
// table can be had it is made on the spot as jacobi_newton_ratio does, with the same bits.
class NewtonRatio {
 public:
  NewtonRatio(int n, double a, double b) : n_(n), a_(a), b_(b) {
    if (n_ >= 2) {
      table_.reset(new (std::nothrow) Coefficients[static_cast<size_t>(n_) - 1]);
      if (table_) {
        for (int k = 2; k <= n_; ++k)
          table_[k - 2] = coefficients(k, a_, b_);
      }
    }
  }

  double operator()(double x) const {
    if (!table_) return jacobi_newton_ratio(&n_, &a_, &b_, &x);
    double p1 = first_degree(a_, b_, x);
    double p0 = 1.0;
    double d0 = 0.0;
    double d1 = 1.0;
    for (int k = 2; k <= n_; ++k)
      recur(x, table_[k - 2], p0, d0, p1, d1);
    return p1 / d1;
  }

 private:
  int n_;
  double a_;
  double b_;
  std::unique_ptr<Coefficients[]> table_;
};

bool settled(double x, double x_old) {
  const double diff = std::fabs(x - x_old);
  return diff < kStepTolerance || std::isnan(diff);
}

// Finds m zeros of the degree-n polynomial, in the order of the search, into z[0 .. m - 1].
void search_zeros(const NewtonRatio& ratio, int m, double* z) {
  double x = 0.0;
  for (int step = 0; step < kMaxSteps; ++step) {
    const double x_old = x;
    x = x_old - ratio(x_old);
    if (settled(x, x_old)) break;
  }
  z[0] = x;
  for (int i = 1; i < m; ++i) {
    x = z[i - 1] + kStartOffset;
    for (int step = 0; step < kMaxSteps; ++step) {
      double s = 0.0;
      for (int j = 0; j < i; ++j)
        s += 1.0 / (x - z[j]);
      const double x_old = x;
      const double r = ratio(x_old);
      x = x_old - r / (1.0 - r * s);
      if (settled(x, x_old)) break;
    }
    z[i] = x;
  }
}

// Insertion sort: the search leaves the zeros ascending or nearly so.
void sort_ascending(double* z, int m) {
  for (int i = 1; i < m; ++i) {
    const double v = z[i];
    int j = i;
    while (j > 0 && z[j - 1] > v) {
      z[j] = z[j - 1];
      --j;
    }
    z[j] = v;
  }
}

}  // namespace

double jacobi_newton_ratio(const int* n, const double* alfa, const double* beta, const double* x) {
  const double a = *alfa;
  const double b = *beta;
  const double xv = *x;
  double p1 = first_degree(a, b, xv);
  if (*n <= 1) return p1;
  double p0 = 1.0;
  double d0 = 0.0;
  double d1 = 1.0;
  for (int k = 2; k <= *n; ++k)
    recur(xv, coefficients(k, a, b), p0, d0, p1, d1);
  return p1 / d1;
}

void jacobi_roots(const int* n, const int* N, const double* alfa, const double* beta,
                  double* roots) {
  const int nn = *n;
  const int total = *N;
  if (total <= 0) return;
  // Index 0 holds the end point 0 whenever there is room for more than the n zeros.
  const int lead = total > nn ? 1 : 0;
  const int zeros = nn > 0 ? (nn < total - lead ? nn : total - lead) : 0;
  if (lead) roots[0] = 0.0;
  if (zeros > 0) {
    const NewtonRatio ratio(nn, *alfa, *beta);
    search_zeros(ratio, zeros, roots + lead);
    sort_ascending(roots + lead, zeros);
  }
  for (int k = lead + zeros; k < total; ++k)
    roots[k] = 1.0;
}

}  // namespace ocfem
