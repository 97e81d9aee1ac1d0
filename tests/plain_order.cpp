#include "plain_order.hpp"

#include <cmath>
#include <vector>

namespace plain {

double newton_ratio(int n, double alfa, double beta, double x) {
  double P_prev = 1.0, D_prev = 0.0;
  double P = x - (beta + 1.0) / (alfa + beta + 2.0), D = 1.0;
  if (n <= 1) return P;
  for (int kk = 2; kk <= n; ++kk) {
    double k = kk;
    double s = 2.0 * k + alfa + beta;
    double g = (1.0 - (alfa * alfa - beta * beta) / ((s - 1.0) * (s - 1.0) - 1.0)) * 0.5;
    double h;
    if (kk == 2 && (k + alfa + beta - 1.0 == 0.0 || s - 3.0 == 0.0)) {
      h = (1.0 + alfa) * (1.0 + beta) / ((s - 2.0) * (s - 2.0) * (s - 1.0));
    } else {
      h = (k - 1.0) * (k + alfa - 1.0) * (k + beta - 1.0) * (k + alfa + beta - 1.0) /
          ((s - 3.0) * ((s - 2.0) * (s - 2.0)) * (s - 1.0));
    }
    double P_next = (x - g) * P - h * P_prev;
    double D_next = (x - g) * D + P - h * D_prev;
    P_prev = P;
    D_prev = D;
    P = P_next;
    D = D_next;
  }
  return P / D;
}

void roots(int n, int N, double alfa, double beta, double* node) {
  if (N <= 0) return;
  int first = 0;
  if (N >= n + 1) {
    node[0] = 0.0;
    first = 1;
  }
  int found = 0;
  if (n > 0) found = N - first < n ? N - first : n;
  std::vector<double> z(found > 0 ? found : 0);
  for (int i = 0; i < found; ++i) {
    double x = i == 0 ? 0.0 : z[i - 1] + 0.01;
    for (int step = 1; step <= 1000; ++step) {
      double S = 0.0;
      for (int j = 0; j < i; ++j)
        S = S + 1.0 / (x - z[j]);
      double x_old = x;
      double r = newton_ratio(n, alfa, beta, x_old);
      x = i == 0 ? x_old - r : x_old - r / (1.0 - r * S);
      double diff = std::fabs(x - x_old);
      if (diff < 1e-8 || diff != diff) break;
    }
    z[i] = x;
  }
  // Straight selection of the ascending order.
  for (int i = 0; i < found; ++i) {
    int best = i;
    for (int j = i + 1; j < found; ++j) {
      if (z[j] < z[best]) best = j;
    }
    double t = z[i];
    z[i] = z[best];
    z[best] = t;
  }
  for (int i = 0; i < found; ++i)
    node[first + i] = z[i];
  for (int i = first + found; i < N; ++i)
    node[i] = 1.0;
}

void matrices(int N, const double* x, double* A, double* B) {
  if (N <= 0) return;
  std::vector<double> polyD1(N), polyD2(N), polyD3(N);
  for (int i = 0; i < N; ++i) {
    double q0 = 1.0, q1 = 0.0, q2 = 0.0, q3 = 0.0;
    for (int j = 0; j < N; ++j) {
      double d = x[i] - x[j];
      q3 = d * q3 + 3.0 * q2;
      q2 = d * q2 + 2.0 * q1;
      q1 = d * q1 + q0;
      q0 = d * q0;
    }
    polyD1[i] = q1;
    polyD2[i] = q2;
    polyD3[i] = q3;
  }
  for (int i = 0; i < N; ++i) {
    double Aii = polyD2[i] / (2.0 * polyD1[i]);
    A[i + i * N] = Aii;
    B[i + i * N] = polyD3[i] / (3.0 * polyD1[i]);
    for (int j = 0; j < N; ++j) {
      if (j == i) continue;
      double d = x[i] - x[j];
      double a = polyD1[i] / (d * polyD1[j]);
      A[i + j * N] = a;
      B[i + j * N] = (2.0 * a) * (Aii - 1.0 / d);
    }
  }
}

void lagrange(int N, const double* node, double x, double* value) {
  for (int i = 0; i < N; ++i) {
    double p = 1.0;
    for (int j = 0; j < N; ++j) {
      if (j != i) p = p * ((x - node[j]) / (node[i] - node[j]));
    }
    value[i] = p;
  }
}

}  // namespace plain
