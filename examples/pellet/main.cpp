// Steady diffusion with a first-order reaction in a slab catalyst pellet,
//   y'' = phi^2 y on [0, 1],  y'(0) = 0,  y(1) = 1,
// by orthogonal collocation on E equal finite elements, each with n interior nodes and both end
// points. Exact: y = cosh(phi x) / cosh(phi), effectiveness factor tanh(phi) / phi.
#include <Eigen/Dense>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "element.hpp"
#include "plugin_loader.hpp"

namespace {

struct Collocation {
  std::vector<double> x, A, B;  // nodes on [0, 1]; matrices column by column
};

bool collocation(const example::Plugin& plugin, int n, Collocation& c, std::string& error) {
  example::Element e(plugin);
  const bool ok = e.valid() && e.set_text("Boundary", "BOTH") && e.set("InternalPoints", n) &&
                  e.set("alfa", 0.0) && e.set("beta", 0.0) && e.get("roots", c.x) &&
                  e.get("matrixA", c.A) && e.get("matrixB", c.B);
  if (!ok) error = e.valid() ? e.error() : "no element";
  return ok;
}

struct Outcome {
  double nodeError;  // largest error at the nodes
  double etaError;   // error of the effectiveness factor
};

Outcome solve(const Collocation& c, int elements, double phi) {
  const int N = static_cast<int>(c.x.size());
  const int unknowns = elements * (N - 1) + 1;
  const double h = 1.0 / elements;
  auto A = [&](int i, int j) { return c.A[i + j * N] / h; };
  auto B = [&](int i, int j) { return c.B[i + j * N] / (h * h); };
  Eigen::MatrixXd M = Eigen::MatrixXd::Zero(unknowns, unknowns);
  Eigen::VectorXd rhs = Eigen::VectorXd::Zero(unknowns);
  for (int e = 0; e < elements; ++e) {
    const int first = e * (N - 1);  // global index of the element's node 0
    for (int i = 1; i < N - 1; ++i) {
      for (int j = 0; j < N; ++j)
        M(first + i, first + j) += B(i, j);
      M(first + i, first + i) -= phi * phi;
    }
    if (e == 0) {
      for (int j = 0; j < N; ++j)
        M(0, j) = A(0, j);  // y'(0) = 0
    } else {
      // The joint row: y' from the left element minus y' from this one.
      const int joint = first;
      const int left = first - (N - 1);
      for (int j = 0; j < N; ++j) {
        M(joint, left + j) += A(N - 1, j);
        M(joint, first + j) -= A(0, j);
      }
    }
  }
  M(unknowns - 1, unknowns - 1) = 1.0;  // y(1) = 1
  rhs(unknowns - 1) = 1.0;
  const Eigen::VectorXd y = M.partialPivLu().solve(rhs);

  Outcome out{0.0, 0.0};
  for (int e = 0; e < elements; ++e) {
    for (int i = 0; i < N; ++i) {
      const double x = (e + c.x[i]) * h;
      const double exact = std::cosh(phi * x) / std::cosh(phi);
      out.nodeError = std::fmax(out.nodeError, std::fabs(y(e * (N - 1) + i) - exact));
    }
  }
  double slope = 0.0;  // y'(1) from the last element
  const int last = (elements - 1) * (N - 1);
  for (int j = 0; j < N; ++j)
    slope += A(N - 1, j) * y(last + j);
  const double eta = slope / (phi * phi);
  out.etaError = std::fabs(eta - std::tanh(phi) / phi);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  example::Plugin plugin;
  std::string error;
  if (!plugin.load(argc > 1 ? argv[1] : "", error)) {
    std::fprintf(stderr, "pellet: %s\n", error.c_str());
    return 1;
  }
  struct Study {
    double phi;
    std::vector<int> points, elements;
  };
  const Study studies[] = {
      {1.0, {1, 2, 3, 4, 6, 8, 10, 12}, {1, 2}},
      {50.0, {2, 4, 6, 8, 12, 16}, {1, 2, 4, 8, 16}},
  };
  std::printf("Slab pellet, y'' = phi^2 y, y'(0) = 0, y(1) = 1; collocation on E elements\n");
  for (const Study& s : studies) {
    std::printf("\nphi = %g (effectiveness factor %.15f)\n", s.phi, std::tanh(s.phi) / s.phi);
    std::printf("%4s %4s %14s %14s\n", "n", "E", "node error", "eta error");
    for (int n : s.points) {
      Collocation c;
      if (!collocation(plugin, n, c, error)) {
        std::fprintf(stderr, "pellet: the plug-in answered: %s\n", error.c_str());
        return 1;
      }
      for (int E : s.elements) {
        const Outcome o = solve(c, E, s.phi);
        std::printf("%4d %4d %14.3e %14.3e\n", n, E, o.nodeError, o.etaError);
      }
    }
  }
  return 0;
}
