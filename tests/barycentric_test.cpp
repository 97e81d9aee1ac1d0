// The accurate ("FULL") kernels against 50-digit references of the same double nodes
// (tests/data/make_barycentric_references.py), and on node sets whose values leave the range of
// doubles.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "accurate/barycentric_lagrange.hpp"
#include "accurate/derivative_matrices.hpp"
#include "accurate/gauss_jacobi.hpp"
#include "accurate/legendre_rule.hpp"
#include "bits.hpp"
#include "core/barycentric_weights.hpp"
#include "core/basis_derivatives.hpp"
#include "core/interpolatory_weights.hpp"
#include "core/parallel.hpp"
#include "fixed_order/fixed_order.hpp"
#include "hex.hpp"

namespace {

using Vec = std::vector<double>;

constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------------------------------------
// Reading the references.

Vec parse_all(std::istringstream& in, int count) {
  Vec v(static_cast<size_t>(count));
  std::string token;
  for (auto& e : v) {
    in >> token;
    e = parse_hex(token);
  }
  return v;
}

struct GaussSet {
  std::string family;
  int n;
  Vec x;
};

struct GaussData {
  std::vector<GaussSet> sets;
  std::map<int, std::pair<Vec, Vec>> rules;  // m -> Gauss-Legendre nodes, weights on [0, 1]
};

const GaussData& gauss() {
  static const GaussData data = [] {
    GaussData d;
    Vec last_legendre;
    for (const auto& line : data_lines("barycentric_gauss.txt")) {
      std::istringstream in(line);
      std::string family;
      int n = 0;
      in >> family >> n;
      if (family == "rule") {
        d.rules[n] = {last_legendre, parse_all(in, n)};
        continue;
      }
      int N = 0;
      in >> N;
      GaussSet s{family, n, parse_all(in, N)};
      if (family == "legendre") last_legendre = s.x;
      d.sets.push_back(s);
    }
    return d;
  }();
  return data;
}

const std::pair<Vec, Vec>& rule(int m) {
  const auto& rules = gauss().rules;
  const auto it = rules.find(m);
  EXPECT_NE(it, rules.end()) << "no Gauss-Legendre rule of " << m << " points";
  return it->second;
}

struct MatrixCase {
  std::string family;
  Vec x, v1, v2, truthA, truthB;
  double errA, errB;  // of the exact matrices rounded to double
};

const std::vector<MatrixCase>& matrix_cases() {
  static const std::vector<MatrixCase> cases = [] {
    std::vector<MatrixCase> c;
    const auto lines = data_lines("barycentric_matrices.txt");
    for (size_t k = 0; k < lines.size();) {
      std::istringstream head(lines[k++]);
      std::string tag, a, b;
      MatrixCase mc;
      int N = 0;
      head >> tag >> mc.family >> N >> a >> b;
      mc.errA = parse_hex(a);
      mc.errB = parse_hex(b);
      for (int i = 0; i < N; ++i) {
        std::istringstream in(lines[k++]);
        const Vec r = parse_all(in, 5);
        mc.x.push_back(r[0]);
        mc.v1.push_back(r[1]);
        mc.v2.push_back(r[2]);
        mc.truthA.push_back(r[3]);
        mc.truthB.push_back(r[4]);
      }
      c.push_back(mc);
    }
    return c;
  }();
  return cases;
}

struct PointSet {
  std::string family;
  Vec x;
  std::vector<std::string> points;  // one line per point, parsed by the test
};

std::vector<PointSet> point_sets(const char* name) {
  std::vector<PointSet> sets;
  const auto lines = data_lines(name);
  for (size_t k = 0; k < lines.size();) {
    std::istringstream head(lines[k++]);
    std::string tag;
    PointSet s;
    int N = 0;
    int count = 0;
    head >> tag >> s.family >> N >> count;
    std::istringstream nodes(lines[k++]);
    s.x = parse_all(nodes, N);
    for (int p = 0; p < count; ++p)
      s.points.push_back(lines[k++]);
    sets.push_back(s);
  }
  return sets;
}

struct QuadratureCase {
  std::string family;
  int exponent;
  Vec x, q, weight_mantissa, q_rounded_rule;
};

const std::vector<QuadratureCase>& quadrature_cases() {
  static const std::vector<QuadratureCase> cases = [] {
    std::vector<QuadratureCase> c;
    const auto lines = data_lines("barycentric_quadrature.txt");
    for (size_t k = 0; k + 4 < lines.size(); k += 5) {
      std::istringstream head(lines[k]);
      std::string tag;
      QuadratureCase qc;
      int N = 0;
      head >> tag >> qc.family >> N >> qc.exponent;
      std::istringstream a(lines[k + 1]);
      std::istringstream b(lines[k + 2]);
      std::istringstream w(lines[k + 3]);
      qc.x = parse_all(a, N);
      qc.q = parse_all(b, N);
      qc.weight_mantissa = parse_all(w, N);
      std::istringstream r(lines[k + 4]);
      qc.q_rounded_rule = parse_all(r, N);
      c.push_back(qc);
    }
    return c;
  }();
  return cases;
}

// ---------------------------------------------------------------------------------------------
// Helpers.

// Watches the floating-point exceptions the library must never raise.
class NoTraps {
 public:
  NoTraps() { std::feclearexcept(FE_ALL_EXCEPT); }
  ~NoTraps() {
    const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    EXPECT_EQ(raised & FE_INVALID, 0) << "invalid raised";
    EXPECT_EQ(raised & FE_DIVBYZERO, 0) << "divide-by-zero raised";
    EXPECT_EQ(raised & FE_OVERFLOW, 0) << "overflow raised";
  }
  NoTraps(const NoTraps&) = delete;
  NoTraps& operator=(const NoTraps&) = delete;
};

// Sum of v to within about an ulp of the exact sum (compensated, Ogita-Rump-Oishi Sum2).
double accurate_sum(const double* v, size_t count, size_t stride = 1) {
  double s = 0.0;
  double c = 0.0;
  for (size_t k = 0; k < count; ++k) {
    const double a = v[k * stride];
    const double t = s + a;
    const double bb = t - s;
    c += (s - (t - bb)) + (a - bb);
    s = t;
  }
  return s + c;
}

struct Weights {
  Vec w, low;
  int shift = 0;
};

Weights weights_of(const Vec& x) {
  Weights r;
  r.w.resize(x.size());
  r.low.resize(x.size());
  ocfem::barycentric_weights(static_cast<int>(x.size()), x.data(), r.w.data(), &r.shift,
                             r.low.data());
  return r;
}

struct Matrices {
  Vec A, B;
  bool finite = false;
};

Matrices matrices_of(const Vec& x, const Weights& w) {
  const size_t n = x.size();
  Matrices m;
  m.A.assign(n * n, 0.0);
  m.B.assign(n * n, 0.0);
  m.finite = ocfem::barycentric_matrices(static_cast<int>(n), x.data(), w.w.data(), m.A.data(),
                                         m.B.data(), w.low.data());
  return m;
}

Vec lagrange_of(const Vec& x, const Weights& w, double at) {
  Vec v(x.size());
  ocfem::barycentric_lagrange(static_cast<int>(x.size()), x.data(), w.w.data(), w.shift, at,
                              v.data());
  return v;
}

Vec quadrature_of(const Vec& x, const Weights& w, int m) {
  const auto& r = rule(m);
  Vec q(x.size());
  ocfem::interpolatory_weights(static_cast<int>(x.size()), x.data(), w.w.data(), w.shift, m,
                               r.first.data(), nullptr, r.second.data(), q.data());
  return q;
}

// The smallest Gauss-Legendre rule the tests hold that integrates degree N - 1 exactly.
int rule_size_for(int N) {
  const int need = (N + 1) / 2;
  for (const auto& r : gauss().rules) {
    if (r.first >= need) return r.first;
  }
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Weights.

TEST(BarycentricWeights, WithinHalfAnUlpOfTheWeightsOfTheDoubleNodes) {
  for (const auto& c : quadrature_cases()) {
    SCOPED_TRACE(c.family + " N = " + std::to_string(c.x.size()));
    const Weights w = weights_of(c.x);
    double worst = 0.0;
    for (size_t j = 0; j < c.x.size(); ++j) {
      // Both sides scaled to the exponent of the reference mantissas.
      const double got = std::ldexp(w.w[j], w.shift - c.exponent);
      const double want = c.weight_mantissa[j];
      const double ulp = std::ldexp(1.0, std::ilogb(want) - 52);
      worst = std::max(worst, std::fabs(got - want) / ulp);
    }
    // Compensated products leave the final rounding alone: at most half an ulp, plus the
    // reciprocal's correction.
    EXPECT_LE(worst, 0.51);
  }
}

TEST(BarycentricWeights, CommonShiftAppearsOnlyWhenWeightsLeaveTheRange) {
  struct Case {
    int N;
    bool shifted;
  };
  // Chebyshev-like nodes on [0, 1]: weights grow like 4^N / N; from about 512 nodes they
  // exceed 2^1023.
  for (const Case c : {Case{2, false}, Case{100, false}, Case{400, false}, Case{700, true},
                       Case{46340 / 16, true}}) {
    Vec x(static_cast<size_t>(c.N));
    for (int i = 0; i < c.N; ++i)
      x[static_cast<size_t>(i)] = 0.5 - 0.5 * std::cos(kPi * (i + 0.5) / c.N);
    NoTraps guard;
    const Weights w = weights_of(x);
    EXPECT_EQ(w.shift != 0, c.shifted) << "N = " << c.N;
    for (double v : w.w)
      EXPECT_TRUE(std::isnormal(v)) << "N = " << c.N;
  }
}

// Equispaced nodes x_k = k h: w_j = (-1)^(N-1-j) / (h^(N-1) j! (N-1-j)!), exact in double for a
// power-of-two h and small N, whatever the scale of h.
TEST(BarycentricWeights, ExactOnEquispacedNodesAtAnyScale) {
  const int N = 6;
  for (const int e : {0, -30, -1000, -1060, 400, 1010}) {
    SCOPED_TRACE("h = 2^" + std::to_string(e));
    Vec x(N);
    for (int k = 0; k < N; ++k)
      x[static_cast<size_t>(k)] = std::ldexp(static_cast<double>(k), e);
    NoTraps guard;
    const Weights w = weights_of(x);
    double fact[N];
    fact[0] = 1.0;
    for (int k = 1; k < N; ++k)
      fact[k] = fact[k - 1] * k;
    for (int j = 0; j < N; ++j) {
      const double sign = (N - 1 - j) % 2 == 0 ? 1.0 : -1.0;
      const double mantissa = sign / (fact[j] * fact[N - 1 - j]);  // exact: 1/120, 1/24, ...
      // true weight = mantissa * 2^(-e (N - 1)); the library's is w * 2^shift.
      const double got = std::ldexp(w.w[static_cast<size_t>(j)], w.shift + e * (N - 1));
      EXPECT_EQ(got, mantissa) << "j = " << j;
    }
  }
}

TEST(BarycentricWeights, HugeNodesOfOppositeSignsDoNotOverflow) {
  // Differences reach 2^1024: formed from halves.
  const double a = std::ldexp(1.0, 1023);
  const Vec x = {-a, 0.0, a};
  NoTraps guard;
  const Weights w = weights_of(x);
  // w = 1 / (2 a^2), -1 / a^2, 1 / (2 a^2) with a^2 = 2^2046.
  EXPECT_EQ(std::ldexp(w.w[0], w.shift + 2046), 0.5);
  EXPECT_EQ(std::ldexp(w.w[1], w.shift + 2046), -1.0);
  EXPECT_EQ(std::ldexp(w.w[2], w.shift + 2046), 0.5);
}

TEST(BarycentricWeights, OrderOfTheNodesChangesNoWeightBeyondRounding) {
  const auto& sets = gauss().sets;
  const Vec& x = std::find_if(sets.begin(), sets.end(), [](const GaussSet& s) {
                   return s.family == "lobatto" && s.n == 40;
                 })->x;
  Vec perm = x;
  std::reverse(perm.begin(), perm.end());
  std::swap(perm[3], perm[17]);
  const Weights a = weights_of(x);
  const Weights b = weights_of(perm);
  EXPECT_EQ(a.shift, b.shift);
  for (size_t j = 0; j < x.size(); ++j) {
    const size_t k = std::find(perm.begin(), perm.end(), x[j]) - perm.begin();
    EXPECT_LE(std::fabs(a.w[j] - b.w[k]), 2 * kEps * std::fabs(a.w[j])) << "j = " << j;
  }
}

// ---------------------------------------------------------------------------------------------
// Matrices.

// sum_j M_ij v_j in ascending j, in double: the order the references were applied in.
Vec apply(const Vec& M, const Vec& v) {
  const size_t n = v.size();
  Vec out(n);
  for (size_t i = 0; i < n; ++i) {
    double s = 0.0;
    for (size_t j = 0; j < n; ++j)
      s += M[i + j * n] * v[j];
    out[i] = s;
  }
  return out;
}

double max_error(const Vec& got, const Vec& truth) {
  double e = 0.0;
  for (size_t i = 0; i < got.size(); ++i)
    e = std::max(e, std::fabs(got[i] - truth[i]));
  return e;
}

TEST(BarycentricMatrices, AsAccurateAsTheExactMatricesRoundedToDouble) {
  for (const auto& c : matrix_cases()) {
    SCOPED_TRACE(c.family + " N = " + std::to_string(c.x.size()));
    NoTraps guard;
    const Matrices m = matrices_of(c.x, weights_of(c.x));
    EXPECT_TRUE(m.finite);
    // Derivative of x^(N-1) and second derivative of exp at the nodes.
    const double errA = max_error(apply(m.A, c.v1), c.truthA);
    const double errB = max_error(apply(m.B, c.v2), c.truthB);
    EXPECT_LE(errA, 2.0 * c.errA);
    EXPECT_LE(errB, 2.0 * c.errB);
  }
}

// The careful kernel (wide arithmetic, taken where the fast one's bounds fail) on the node sets
// the fast one serves: the same accuracy against the same references, in the same row sums, and
// every entry within an ulp of the fast kernel's. Sets up to 500 nodes: the wide arithmetic is
// slow.
TEST(BarycentricMatrices, CarefulKernelAsAccurateAsTheFastOne) {
  for (const auto& c : matrix_cases()) {
    if (c.x.size() > 500) continue;
    SCOPED_TRACE(c.family + " N = " + std::to_string(c.x.size()));
    NoTraps guard;
    const Weights w = weights_of(c.x);
    const Matrices fast = matrices_of(c.x, w);
    const size_t n = c.x.size();
    const Matrices careful = [&] {
      Matrices m;
      m.A.assign(n * n, 0.0);
      m.B.assign(n * n, 0.0);
      m.finite = ocfem::barycentric_matrices(ocfem::usable_products(), ocfem::MatrixPath::kCareful,
                                             static_cast<int>(n), c.x.data(), w.w.data(),
                                             m.A.data(), m.B.data(), w.low.data());
      return m;
    }();
    EXPECT_TRUE(careful.finite);
    EXPECT_LE(max_error(apply(careful.A, c.v1), c.truthA), 2.0 * c.errA);
    EXPECT_LE(max_error(apply(careful.B, c.v2), c.truthB), 2.0 * c.errB);
    // Off the diagonal within an ulp; a diagonal, a sum that may cancel to far below its terms,
    // within an ulp of its row's largest entry.
    for (const auto& [got, want] :
         {std::pair{&careful.A, &fast.A}, std::pair{&careful.B, &fast.B}}) {
      for (size_t i = 0; i < n; ++i) {
        double largest = 0.0;
        for (size_t j = 0; j < n; ++j)
          largest = std::max(largest, std::fabs((*want)[i + j * n]));
        for (size_t j = 0; j < n; ++j) {
          const size_t k = i + j * n;
          const double scale = i == j ? largest : std::fabs((*want)[k]);
          ASSERT_LE(std::fabs((*got)[k] - (*want)[k]), kEps * scale)
              << (got == &careful.A ? "A" : "B") << " row " << i << ", column " << j;
        }
      }
    }
  }
}

TEST(BarycentricMatrices, RowsSumToZeroWithinTwoUlpsOfTheirLargestEntry) {
  for (const auto& c : matrix_cases()) {
    SCOPED_TRACE(c.family + " N = " + std::to_string(c.x.size()));
    const Matrices m = matrices_of(c.x, weights_of(c.x));
    const size_t n = c.x.size();
    for (const Vec* M : {&m.A, &m.B}) {
      double worst = 0.0;
      for (size_t i = 0; i < n; ++i) {
        double largest = 0.0;
        for (size_t j = 0; j < n; ++j)
          largest = std::max(largest, std::fabs((*M)[i + j * n]));
        worst = std::max(worst, std::fabs(accurate_sum(M->data() + i, n, n)) / largest);
      }
      EXPECT_LE(worst, 2 * kEps) << (M == &m.A ? "A" : "B");
    }
  }
}

TEST(BarycentricMatrices, OneAndTwoNodes) {
  {
    const Vec x = {0.3};
    const Matrices m = matrices_of(x, weights_of(x));
    EXPECT_EQ(m.A[0], 0.0);
    EXPECT_EQ(m.B[0], 0.0);
  }
  const Vec x = {0.25, 1.0};
  const Matrices m = matrices_of(x, weights_of(x));
  // l_0 = (t - 1) / (0.25 - 1): slopes -4/3 and 4/3, no curvature.
  const double s = 1.0 / 0.75;
  EXPECT_EQ(m.A[0], -s);
  EXPECT_EQ(m.A[2], s);
  EXPECT_EQ(m.A[1], -s);
  EXPECT_EQ(m.A[3], s);
  for (double b : m.B)
    EXPECT_EQ(b, 0.0);
}

TEST(BarycentricMatrices, NodesInAnyOrderGiveThePermutedMatrices) {
  const auto& sets = gauss().sets;
  const Vec& x = std::find_if(sets.begin(), sets.end(), [](const GaussSet& s) {
                   return s.family == "radau" && s.n == 25;
                 })->x;
  const size_t n = x.size();
  std::vector<size_t> p(n);
  for (size_t k = 0; k < n; ++k)
    p[k] = (k * 7 + 3) % n;  // 7 and 26 are coprime: a permutation
  Vec y(n);
  for (size_t k = 0; k < n; ++k)
    y[k] = x[p[k]];
  const Matrices a = matrices_of(x, weights_of(x));
  const Matrices b = matrices_of(y, weights_of(y));
  for (const bool second : {false, true}) {
    const Vec& M = second ? a.B : a.A;
    const Vec& P = second ? b.B : b.A;
    for (size_t i = 0; i < n; ++i) {
      double largest = 0.0;
      for (size_t j = 0; j < n; ++j)
        largest = std::max(largest, std::fabs(M[i + j * n]));
      for (size_t k = 0; k < n; ++k) {
        for (size_t l = 0; l < n; ++l) {
          if (p[k] != i) continue;
          EXPECT_LE(std::fabs(P[k + l * n] - M[i + p[l] * n]), 4 * kEps * largest);
        }
      }
    }
  }
}

// Equispaced nodes x_k = k h scale as A(h) = A(1) / h and B(h) = B(1) / h^2. With h near the
// bottom of the range the true entries exceed the range of doubles: they must come out as
// infinities of the right sign, with no overflow raised, and the rest as the scaled entries.
TEST(BarycentricMatrices, EntriesBeyondTheRangeAreInfinitiesOfTheRightSign) {
  const int N = 5;
  Vec x1(N);
  for (int k = 0; k < N; ++k)
    x1[static_cast<size_t>(k)] = k;
  const Matrices one = matrices_of(x1, weights_of(x1));
  struct Case {
    int e;          // h = 2^e
    bool a_finite;  // every entry of A(h) within the range of doubles
  };
  for (const Case c :
       {Case{-600, true}, Case{-1000, true}, Case{-1023, false}, Case{-1070, false}}) {
    SCOPED_TRACE("h = 2^" + std::to_string(c.e));
    Vec x(N);
    for (int k = 0; k < N; ++k)
      x[static_cast<size_t>(k)] = std::ldexp(static_cast<double>(k), c.e);
    NoTraps guard;
    const Matrices m = matrices_of(x, weights_of(x));
    bool all_finite = true;
    for (int pass = 0; pass < 2; ++pass) {
      const Vec& got = pass == 0 ? m.A : m.B;
      const Vec& base = pass == 0 ? one.A : one.B;
      const int power = pass == 0 ? -c.e : -2 * c.e;
      bool finite = true;
      for (size_t k = 0; k < got.size(); ++k) {
        const double b = base[k];
        if (b == 0.0) {
          EXPECT_EQ(got[k], 0.0);
        } else if (std::ilogb(b) + power <= 1023) {
          const double want = std::ldexp(b, power);
          EXPECT_LE(std::fabs(got[k] - want), 4 * kEps * std::fabs(want)) << pass << " " << k;
        } else {
          EXPECT_EQ(got[k], std::copysign(kInf, b)) << pass << " " << k;
          finite = false;
        }
      }
      if (pass == 0) {
        EXPECT_EQ(finite, c.a_finite);
      }
      all_finite = all_finite && finite;
    }
    EXPECT_FALSE(all_finite);  // B(h) = B(1) 2^(-2e) overflows for every case here
    EXPECT_EQ(m.finite, all_finite);
  }
}

// Weights whose ratio exceeds 2^1000 (w_0 ~ -w_1 ~ 2^1011, w_2 ~ -8): off the fast path, with
// entries near 2^1009 that cancel in every row. The entries stay finite, the matrices still
// differentiate low-degree polynomials, and the second derivatives keep their accuracy where
// the negative row sum would have lost it all: l_0''(1/2) = 4 exactly, for any tiny x_1.
TEST(BarycentricMatrices, WeightRatioBeyondTwoToTheThousand) {
  const double delta = std::ldexp(1.0, -1010);
  const Vec x = {0.0, delta, 0.5, 1.0};
  NoTraps guard;
  const Weights w = weights_of(x);
  const Matrices m = matrices_of(x, w);
  EXPECT_TRUE(m.finite);
  const size_t n = x.size();
  EXPECT_GT(std::ilogb(w.w[0]) - std::ilogb(w.w[2]), 1000);
  EXPECT_LE(std::fabs(m.B[2 + 0 * n] - 4.0), 16 * kEps);
  EXPECT_EQ(m.A[2 + 0 * n], std::ldexp(1.0, 1009));  // l_0'(1/2) = 1 / (2 delta)
  for (size_t i = 0; i < n; ++i) {
    for (int k = 0; k <= 3; ++k) {
      // sum_j A_ij x_j^k = k x_i^(k-1), sum_j B_ij x_j^k = k (k-1) x_i^(k-2).
      double sa = 0.0, sb = 0.0, scale_a = 0.0, scale_b = 0.0;
      for (size_t j = 0; j < n; ++j) {
        const double p = std::pow(x[j], k);
        sa += m.A[i + j * n] * p;
        sb += m.B[i + j * n] * p;
        scale_a += std::fabs(m.A[i + j * n] * p);
        scale_b += std::fabs(m.B[i + j * n] * p);
      }
      const double da = k < 1 ? 0.0 : k * std::pow(x[i], k - 1);
      const double db = k < 2 ? 0.0 : k * (k - 1) * std::pow(x[i], k - 2);
      EXPECT_LE(std::fabs(sa - da), 8 * kEps * scale_a + 1e-300) << i << " " << k;
      EXPECT_LE(std::fabs(sb - db), 8 * kEps * scale_b + 1e-300) << i << " " << k;
    }
  }
}

// Nodes near the top of the range: differences up to 3e308 are formed from halves. Every kernel
// must run without an exception, and the matrices of {-a, 0, a} are those of {-1, 0, 1} / a.
TEST(BarycentricKernels, NodesNearTheTopOfTheRangeRaiseNothing) {
  const double a = 1.5e308;
  const Vec x = {-a, 0.0, a};
  const Vec unit = {-1.0, 0.0, 1.0};
  NoTraps guard;
  const Weights w = weights_of(x);
  const Matrices m = matrices_of(x, w);
  const Matrices u = matrices_of(unit, weights_of(unit));
  EXPECT_TRUE(m.finite);
  for (size_t k = 0; k < m.A.size(); ++k) {
    EXPECT_LE(std::fabs(m.A[k] - u.A[k] / a), 4 * kEps * std::fabs(u.A[k] / a)) << k;
    // B(1) / a^2 is far below the smallest double: zeros.
    EXPECT_EQ(m.B[k], 0.0) << k;
  }
  const Vec l = lagrange_of(x, w, 0.5 * a);  // l = (3/8, 3/4, -1/8)
  EXPECT_LE(std::fabs(l[0] + 0.125), 4 * kEps);
  EXPECT_LE(std::fabs(l[1] - 0.75), 4 * kEps);
  EXPECT_LE(std::fabs(l[2] - 0.375), 4 * kEps);
  Vec d1(3), d2(3);
  ocfem::basis_derivatives(3, x.data(), 0.5 * a, l.data(), d1.data(), d2.data());
  for (size_t j = 0; j < 3; ++j) {
    EXPECT_TRUE(std::isfinite(d1[j]));
    EXPECT_TRUE(std::isfinite(d2[j]));
  }
}

// ---------------------------------------------------------------------------------------------
// Lagrange basis.

TEST(BarycentricLagrange, WithinFourUlpsOfEachValueAndInfinitiesWhereTheyOverflow) {
  for (const auto& s : point_sets("barycentric_lagrange.txt")) {
    SCOPED_TRACE(s.family + " N = " + std::to_string(s.x.size()));
    const Weights w = weights_of(s.x);
    for (const auto& line : s.points) {
      std::istringstream in(line);
      const Vec r = parse_all(in, static_cast<int>(s.x.size()) + 1);
      const double at = r[0];
      NoTraps guard;
      const Vec got = lagrange_of(s.x, w, at);
      for (size_t j = 0; j < s.x.size(); ++j) {
        const double want = r[j + 1];
        if (std::isinf(want)) {
          EXPECT_EQ(got[j], want) << "at = " << at << " j = " << j;
        } else {
          EXPECT_LE(std::fabs(got[j] - want), 4 * kEps * std::fabs(want))
              << "at = " << at << " j = " << j;
        }
      }
    }
  }
}

TEST(BarycentricLagrange, UnitVectorsAtTheNodesBitForBit) {
  for (const auto& s : gauss().sets) {
    if (s.n % 7 != 1) continue;  // a spread of sizes: 1, 8, ..., 57
    const Weights w = weights_of(s.x);
    for (size_t m = 0; m < s.x.size(); ++m) {
      Vec want(s.x.size(), 0.0);
      want[m] = 1.0;
      EXPECT_TRUE(same_bits(lagrange_of(s.x, w, s.x[m]), want)) << s.family << " " << s.n;
    }
  }
}

TEST(BarycentricLagrange, ValuesSumToOne) {
  for (const auto& s : gauss().sets) {
    if (s.n % 10 != 3) continue;
    const Weights w = weights_of(s.x);
    for (int p = 0; p <= 40; ++p) {
      const double at = -0.25 + 1.5 * p / 40.0;
      const Vec l = lagrange_of(s.x, w, at);
      double size = 0.0;
      for (double v : l)
        size += std::fabs(v);
      // Every value within a few ulps: the sum within that much of the sum of magnitudes.
      EXPECT_LE(std::fabs(accurate_sum(l.data(), l.size()) - 1.0), 4 * kEps * size)
          << s.family << " " << s.n << " at " << at;
    }
  }
}

TEST(BarycentricLagrange, NotANumberGivesNotANumbersQuietly) {
  const Vec x = {0.0, 0.5, 1.0};
  const Weights w = weights_of(x);
  NoTraps guard;
  for (double v : lagrange_of(x, w, std::numeric_limits<double>::quiet_NaN()))
    EXPECT_TRUE(std::isnan(v));
}

// Nodes around 2^-1000: every factor is tiny, and extrapolation by a few units makes values
// of 2^4000 that must be infinities, not overflow exceptions.
TEST(BarycentricLagrange, TinyNodesAndFarPoints) {
  Vec x(5);
  for (int k = 0; k < 5; ++k)
    x[static_cast<size_t>(k)] = std::ldexp(k + 1.0, -1000);
  NoTraps guard;
  const Weights w = weights_of(x);
  // Inside the cluster the values match those of the nodes 1 .. 5 at the scaled point.
  Vec ref_x = {1.0, 2.0, 3.0, 4.0, 5.0};
  const Weights ref_w = weights_of(ref_x);
  const Vec got = lagrange_of(x, w, std::ldexp(2.5, -1000));
  const Vec want = lagrange_of(ref_x, ref_w, 2.5);
  for (size_t j = 0; j < 5; ++j)
    EXPECT_LE(std::fabs(got[j] - want[j]), 4 * kEps * std::fabs(want[j]));
  // At t = 3: l_j(3) ~ (3 / 2^-1000)^4 / ...: beyond the range; signs alternate as w_j does.
  const Vec far = lagrange_of(x, w, 3.0);
  for (size_t j = 0; j < 5; ++j)
    EXPECT_EQ(far[j], std::copysign(kInf, w.w[j])) << "j = " << j;
}

// ---------------------------------------------------------------------------------------------
// Derivatives at a point.

TEST(BasisDerivatives, WithinSixteenAndSixtyFourUlpsOfTheLargestValue) {
  for (const auto& s : point_sets("barycentric_derivatives.txt")) {
    SCOPED_TRACE(s.family + " N = " + std::to_string(s.x.size()));
    const Weights w = weights_of(s.x);
    const size_t n = s.x.size();
    Vec d1(n), d2(n);
    double worst1 = 0.0, worst2 = 0.0;
    for (const auto& line : s.points) {
      std::istringstream in(line);
      const Vec head = parse_all(in, 3);
      const double at = head[0];
      int count = 0;
      in >> count;
      NoTraps guard;
      const Vec l = lagrange_of(s.x, w, at);
      ocfem::basis_derivatives(static_cast<int>(n), s.x.data(), at, l.data(), d1.data(), d2.data());
      for (int k = 0; k < count; ++k) {
        size_t j = 0;
        in >> j;
        const Vec r = parse_all(in, 2);
        // Two nodes: the basis is linear, the true l_j'' vanish and the reference holds only
        // the noise of its 50 digits; their scale is then that of l_j'.
        const double scale2 = head[2] > 1e-20 * head[1] ? head[2] : head[1];
        worst1 = std::max(worst1, std::fabs(d1[j] - r[0]) / head[1]);
        worst2 = std::max(worst2, std::fabs(d2[j] - r[1]) / scale2);
        EXPECT_LE(std::fabs(d1[j] - r[0]), 16 * kEps * head[1]) << "at = " << at << " j = " << j;
        EXPECT_LE(std::fabs(d2[j] - r[1]), 64 * kEps * scale2) << "at = " << at << " j = " << j;
      }
    }
    RecordProperty("worst_d1_eps_" + std::to_string(n), std::to_string(worst1 / kEps));
    RecordProperty("worst_d2_eps_" + std::to_string(n), std::to_string(worst2 / kEps));
  }
}

// The plain product's values ("STANDARD") go through the same derivative kernel: near a node
// its results agree with those from the first form to the accuracy of the values.
TEST(BasisDerivatives, ValuesFromThePlainProductGiveTheSameDerivatives) {
  const auto& sets = gauss().sets;
  const Vec& x = std::find_if(sets.begin(), sets.end(), [](const GaussSet& s) {
                   return s.family == "lobatto" && s.n == 12;
                 })->x;
  const int N = static_cast<int>(x.size());
  const Weights w = weights_of(x);
  for (const double at : {0.123, x[5] + 1e-13, 1.2}) {
    Vec plain(x.size()), d1p(x.size()), d2p(x.size()), d1(x.size()), d2(x.size());
    ocfem::lagrange_basis(&N, x.data(), &at, plain.data());
    const Vec full = lagrange_of(x, w, at);
    ocfem::basis_derivatives(N, x.data(), at, plain.data(), d1p.data(), d2p.data());
    ocfem::basis_derivatives(N, x.data(), at, full.data(), d1.data(), d2.data());
    double big1 = 0.0, big2 = 0.0;
    for (size_t j = 0; j < x.size(); ++j) {
      big1 = std::max(big1, std::fabs(d1[j]));
      big2 = std::max(big2, std::fabs(d2[j]));
    }
    for (size_t j = 0; j < x.size(); ++j) {
      EXPECT_LE(std::fabs(d1p[j] - d1[j]), 64 * kEps * big1) << at << " " << j;
      EXPECT_LE(std::fabs(d2p[j] - d2[j]), 256 * kEps * big2) << at << " " << j;
    }
  }
}

TEST(BasisDerivatives, NonFinitePointsGiveNotANumbersQuietly) {
  const Vec x = {0.0, 0.5, 1.0};
  const Weights w = weights_of(x);
  for (const double at : {std::numeric_limits<double>::quiet_NaN(), kInf, -kInf}) {
    Vec l(3, 1.0), d1(3), d2(3);
    NoTraps guard;
    ocfem::basis_derivatives(3, x.data(), at, l.data(), d1.data(), d2.data());
    for (size_t j = 0; j < 3; ++j) {
      EXPECT_TRUE(std::isnan(d1[j]));
      EXPECT_TRUE(std::isnan(d2[j]));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Quadrature weights.

// The library's own m-point rule in double-double, as the plug-in uses it.
struct LibraryRule {
  Vec nodes, low, weights;
};

const LibraryRule& library_rule(int m) {
  static std::map<int, LibraryRule> rules;
  LibraryRule& r = rules[m];
  if (r.nodes.empty()) {
    const size_t n = static_cast<size_t>(m);
    r.nodes.resize(n);
    r.low.resize(n);
    r.weights.resize(n);
    EXPECT_TRUE(ocfem::gauss_legendre_rule(m, r.nodes.data(), r.low.data(), r.weights.data()));
  }
  return r;
}

// The weights as the plug-in forms them: ceil(N / 2) points of the library's rule.
Vec library_quadrature_of(const Vec& x) {
  const int N = static_cast<int>(x.size());
  const int m = (N + 1) / 2;
  const LibraryRule& r = library_rule(m);
  const Weights w = weights_of(x);
  Vec q(x.size());
  ocfem::interpolatory_weights(N, x.data(), w.w.data(), w.shift, m, r.nodes.data(), r.low.data(),
                               r.weights.data(), q.data());
  return q;
}

// Two references per node set (the "FULL" cases, the node sets of "STANDARD" and the Gauss-
// Legendre pair with its end points, on whose inner nodes the two-point rule falls): the exact
// integrals of the basis of the double nodes, which the library's double-double rule must give
// within 4 eps of the largest weight; and the integrals by the double Gauss-Legendre rule the
// tests hold, which the kernel must reproduce as well from that rule with no low parts (whose
// half-ulp node errors move the sums by up to eps/2 sum_k W_k |t_k l_j'(t_k)|, about 209 eps at
// N = 400: the reason for the double-double rule).
TEST(InterpolatoryWeights, WithinFourUlpsOfTheLargestWeightOfTheDoubleNodes) {
  double worst = 0.0;
  for (const auto& c : quadrature_cases()) {
    SCOPED_TRACE(c.family + " N = " + std::to_string(c.x.size()));
    NoTraps guard;
    const int N = static_cast<int>(c.x.size());
    const Vec q = library_quadrature_of(c.x);
    const Vec q_rounded = quadrature_of(c.x, weights_of(c.x), rule_size_for(N));
    double largest = 0.0;
    for (double v : c.q)
      largest = std::max(largest, std::fabs(v));
    double error = 0.0;
    for (size_t j = 0; j < c.x.size(); ++j) {
      EXPECT_LE(std::fabs(q[j] - c.q[j]), 4 * kEps * largest) << "j = " << j;
      EXPECT_LE(std::fabs(q_rounded[j] - c.q_rounded_rule[j]), 4 * kEps * largest) << "j = " << j;
      error = std::max(error, std::fabs(q[j] - c.q[j]) / (kEps * largest));
    }
    EXPECT_LE(std::fabs(accurate_sum(q.data(), q.size()) - 1.0), 2 * kEps);
    std::cout << c.family << " N = " << N << ": within " << error << " eps of the largest\n";
    worst = std::max(worst, error);
  }
  std::cout << "weights: within " << worst << " eps of the largest weight\n";
}

// The degree a Gauss-type set integrates exactly: 2n - 1 (Gauss-Legendre), 2n + 1 (Lobatto),
// 2n (Radau).
int exact_degree(const GaussSet& s) {
  if (s.family == "legendre") return 2 * s.n - 1;
  if (s.family == "lobatto") return 2 * s.n + 1;
  return 2 * s.n;
}

TEST(InterpolatoryWeights, GaussTypeSetsIntegrateToTheirDegreeAndNoFurther) {
  for (const auto& s : gauss().sets) {
    if (s.n > 60) continue;  // the larger Gauss-Legendre sets serve as rules only
    SCOPED_TRACE(s.family + " n = " + std::to_string(s.n));
    NoTraps guard;
    const Vec q = library_quadrature_of(s.x);
    for (double v : q)
      EXPECT_GT(v, 0.0);
    EXPECT_LE(std::fabs(accurate_sum(q.data(), q.size()) - 1.0), 2 * kEps);
    const int D = exact_degree(s);
    const double largest = *std::max_element(q.begin(), q.end());
    for (int k = 0; k <= D; ++k) {
      Vec terms(q.size());
      // An ulp of each term (the power and the product) and the weights' own error, taken as
      // 2 eps of the largest for each (their references show 2.5 at most).
      double allowed = 0.0;
      for (size_t j = 0; j < q.size(); ++j) {
        const double p = std::pow(s.x[j], k);
        terms[j] = q[j] * p;
        allowed += kEps * (std::fabs(terms[j]) + 2 * largest * p);
      }
      const double exact = 1.0 / (k + 1);
      EXPECT_LE(std::fabs(accurate_sum(terms.data(), terms.size()) - exact),
                4 * kEps * exact + allowed)
          << "k = " << k;
    }
    // Degree D + 1: the polynomial x^a (1 - x)^b p(x)^2, p the monic polynomial of the interior
    // nodes, vanishes at every node but has a positive integral (taken with a larger rule).
    const auto& big = rule(100);
    const auto f = [&](double t) {
      double p = 1.0;
      for (double v : s.x) {
        if (v != 0.0 && v != 1.0) p *= t - v;
      }
      double g = p * p;
      if (s.x.front() == 0.0) g *= t;
      if (s.x.back() == 1.0) g *= 1.0 - t;
      return g;
    };
    double integral = 0.0;
    for (size_t k = 0; k < big.first.size(); ++k)
      integral += big.second[k] * f(big.first[k]);
    double quadrature = 0.0;
    for (size_t j = 0; j < q.size(); ++j)
      quadrature += q[j] * f(s.x[j]);
    EXPECT_GT(integral, 0.0);
    EXPECT_EQ(quadrature, 0.0);
    // And for the smaller sets the monomial of degree D + 1 misses by far more than rounding.
    if (D + 1 <= 12) {
      Vec terms(q.size());
      for (size_t j = 0; j < q.size(); ++j)
        terms[j] = q[j] * std::pow(s.x[j], D + 1);
      const double exact = 1.0 / (D + 2);
      EXPECT_GT(std::fabs(accurate_sum(terms.data(), terms.size()) - exact), 1e3 * kEps * exact);
    }
  }
}

TEST(InterpolatoryWeights, OneNodeAndRuleNodesOnCollocationNodes) {
  {
    const Vec x = {0.7};
    const Vec q = quadrature_of(x, weights_of(x), 1);
    EXPECT_EQ(q[0], 1.0);
  }
  // Lobatto n = 3 holds 0.5, and so does the three-point Gauss-Legendre rule.
  const auto& sets = gauss().sets;
  const GaussSet& s = *std::find_if(sets.begin(), sets.end(), [](const GaussSet& g) {
    return g.family == "lobatto" && g.n == 3;
  });
  ASSERT_EQ(s.x[2], 0.5);
  NoTraps guard;
  const Vec q = quadrature_of(s.x, weights_of(s.x), 3);
  // Gauss-Lobatto weights for five points on [0, 1]: 1/20, 49/180, 16/45, 49/180, 1/20.
  const double want[5] = {1.0 / 20, 49.0 / 180, 16.0 / 45, 49.0 / 180, 1.0 / 20};
  for (size_t j = 0; j < 5; ++j)
    EXPECT_LE(std::fabs(q[j] - want[j]), 2 * kEps) << "j = " << j;
}

// ---------------------------------------------------------------------------------------------
// The two ways of forming exact product errors.

// Node sets of every kind the kernels meet: random (unsorted), Chebyshev-Lobatto and Gauss-
// Legendre-like (clustered at the ends), clustered at one point with gaps near 2^-30, spread over
// binary exponents 2^-60 .. 2^60 of both signs (careful paths, the guards of the fused path), and
// shifted far from zero (node differences with rounding errors).
Vec node_set(int kind, int N, std::mt19937_64& rng) {
  Vec x(static_cast<size_t>(N));
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int k = 0; k < N; ++k) {
    const double c = N == 1 ? 0.5 : 0.5 - 0.5 * std::cos(kPi * k / (N - 1));
    switch (kind) {
      case 0:
        x[k] = unit(rng);
        break;
      case 1:
        x[k] = c;
        break;
      case 2:
        x[k] = 0.5 + std::ldexp(unit(rng) - 0.5, -20);
        break;
      case 3:
        x[k] = std::copysign(std::ldexp(1.0 + unit(rng), static_cast<int>(unit(rng) * 120) - 60),
                             unit(rng) - 0.5);
        break;
      default:
        x[k] = 1e6 + 3.0 * c;
        break;
    }
  }
  if (kind == 1 || kind == 4) {
    for (int k = 1; k + 1 < N; ++k)  // nodes off the exact cosines by an ulp or two
      x[k] = std::nextafter(x[k], (k % 3 == 0) ? 0.0 : 2e6);
  }
  return x;
}

// Every output of the weights, the matrices and the quadrature weights, by one way.
struct AllOutputs {
  Vec w, low, A, B, q;
  int shift = 0;
  bool finite = false;
};

AllOutputs outputs_by(ocfem::ExactProducts method, const Vec& x) {
  const int N = static_cast<int>(x.size());
  const size_t n = x.size();
  AllOutputs r;
  r.w.resize(n);
  r.low.resize(n);
  r.A.resize(n * n);
  r.B.resize(n * n);
  r.q.resize(n);
  ocfem::barycentric_weights(method, ocfem::WeightsPath::kAutomatic, N, x.data(), r.w.data(),
                             &r.shift, r.low.data());
  r.finite = ocfem::barycentric_matrices(method, ocfem::MatrixPath::kAutomatic, N, x.data(),
                                         r.w.data(), r.A.data(), r.B.data(), r.low.data());
  const int m = (N + 1) / 2;
  Vec nodes(static_cast<size_t>(m));
  Vec low(static_cast<size_t>(m));
  Vec weights(static_cast<size_t>(m));
  EXPECT_TRUE(ocfem::gauss_legendre_rule(m, nodes.data(), low.data(), weights.data()));
  ocfem::interpolatory_weights(method, N, x.data(), r.w.data(), r.shift, m, nodes.data(),
                               low.data(), weights.data(), r.q.data());
  return r;
}

void expect_same_outputs(const Vec& x, const std::string& what) {
  using ocfem::ExactProducts;
  const AllOutputs split = outputs_by(ExactProducts::kSplitting, x);
  const AllOutputs fused = outputs_by(ExactProducts::kFused, x);
  EXPECT_EQ(split.shift, fused.shift) << what;
  EXPECT_EQ(split.finite, fused.finite) << what;
  EXPECT_EQ(first_difference(split.w, fused.w), -1) << what << ": weights";
  EXPECT_EQ(first_difference(split.low, fused.low), -1) << what << ": weights' low parts";
  EXPECT_EQ(first_difference(split.A, fused.A), -1) << what << ": A";
  EXPECT_EQ(first_difference(split.B, fused.B), -1) << what << ": B";
  EXPECT_EQ(first_difference(split.q, fused.q), -1) << what << ": quadrature weights";
}

TEST(ExactProducts, FusedAndSplittingGiveTheSameBits) {
  if (!ocfem::fused_products_supported())
    GTEST_SKIP() << "no fused multiply-add in this build or on this processor";
  std::mt19937_64 rng(20261223);
  const char* kinds[] = {"random", "Chebyshev", "clustered", "spread exponents", "shifted"};
  for (int kind = 0; kind < 5; ++kind) {
    // Spread exponents take the careful paths, whose wide arithmetic is slow: smaller sets.
    const int largest = kind == 3 ? 80 : 300;
    for (int N = 1; N <= largest; N += (N < 40 ? 1 : 19)) {
      const Vec x = node_set(kind, N, rng);
      expect_same_outputs(x, std::string(kinds[kind]) + ", N = " + std::to_string(N));
      if (HasFailure()) return;  // one node set's report is enough
    }
  }
  // Nodes 2^486 apart: the squares of 1 / (x_i - x_j) have errors below the normal range, and the
  // matrices must not take fma there.
  for (int N = 2; N <= 40; N += 3) {
    Vec x(static_cast<size_t>(N));
    for (int k = 0; k < N; ++k)
      x[k] = std::ldexp(k + 0.25 * (k % 3), 486);
    expect_same_outputs(x, "far apart, N = " + std::to_string(N));
  }
  // Gauss-Legendre zeros of n = 2, 3 with the end points: the rule of ceil(N / 2) points falls
  // on the inner nodes, which with low parts takes the careful formula for those rule nodes.
  for (int n : {2, 3}) {
    Vec x(static_cast<size_t>(n + 2));
    x.front() = 0.0;
    x.back() = 1.0;
    ASSERT_TRUE(ocfem::gauss_jacobi_zeros(n, 0.0, 0.0, x.data() + 1));
    expect_same_outputs(x, "Gauss-Legendre with ends, n = " + std::to_string(n));
  }
  // Large sets: Gauss-Legendre zeros with the end points (several row blocks), and random nodes.
  {
    const int N = 1000;
    Vec x(static_cast<size_t>(N));
    x.front() = 0.0;
    x.back() = 1.0;
    ASSERT_TRUE(ocfem::gauss_jacobi_zeros(N - 2, 0.0, 0.0, x.data() + 1));
    expect_same_outputs(x, "Lobatto-type, N = 1000");
    expect_same_outputs(node_set(0, 431, rng), "random, N = 431");
  }
}

// Puts the thread limit and threshold back as they were when it goes out of scope, for tests
// that lower them to send small sets down the threaded paths.
struct ThreadSettingsRestored {
  int limit = ocfem::parallel::thread_limit();
  ~ThreadSettingsRestored() {
    ocfem::parallel::set_thread_limit(limit);
    ocfem::parallel::set_threaded_nanoseconds(ocfem::parallel::kThreadedNanoseconds);
  }
};

// A alone, and A then B in two passes (what a host that reads "matrixA" before "matrixB" gets),
// have the bits of both at once, on the fast and the careful paths, in either way of forming
// exact products, on one thread and on several.
TEST(BarycentricMatrices, AAloneAndTwoPassesGiveTheBitsOfBothAtOnce) {
  using ocfem::ExactProducts;
  constexpr ocfem::MatrixPath kAuto = ocfem::MatrixPath::kAutomatic;
  namespace parallel = ocfem::parallel;
  const ThreadSettingsRestored restore;
  std::mt19937_64 rng(20261225);
  std::vector<std::pair<std::string, Vec>> sets;
  const char* kinds[] = {"random", "Chebyshev", "clustered", "spread exponents", "shifted"};
  for (int kind = 0; kind < 5; ++kind) {
    for (int N : {1, 2, 7, 130, 301}) {
      if (kind == 3 && N > 80) continue;  // the careful path's wide arithmetic is slow
      sets.emplace_back(std::string(kinds[kind]) + ", N = " + std::to_string(N),
                        node_set(kind, N, rng));
    }
  }
  Vec weights_apart(200);  // a weight ratio beyond 2^1000: entries beyond the range
  for (size_t k = 0; k < weights_apart.size(); ++k)
    weights_apart[k] = k < 100 ? 1e-6 * static_cast<double>(k) : 0.5 + 0.001 * k;
  sets.emplace_back("weights far apart, N = 200", weights_apart);
  std::vector<ExactProducts> methods = {ExactProducts::kSplitting};
  if (ocfem::fused_products_supported()) methods.push_back(ExactProducts::kFused);
  for (int threads : {1, 3}) {
    parallel::set_thread_limit(threads);
    parallel::set_threaded_nanoseconds(threads > 1 ? 1.0 : parallel::kThreadedNanoseconds);
    for (ExactProducts method : methods) {
      for (const auto& [what, x] : sets) {
        const int N = static_cast<int>(x.size());
        const size_t n = x.size();
        Vec w(n), low(n), A(n * n), B(n * n), kept(2 * n);
        int shift = 0;
        ocfem::barycentric_weights(method, ocfem::WeightsPath::kAutomatic, N, x.data(), w.data(),
                                   &shift, low.data());
        const bool both = ocfem::barycentric_matrices(method, kAuto, N, x.data(), w.data(),
                                                      A.data(), B.data(), low.data());
        Vec alone(n * n);
        const bool finiteA = ocfem::barycentric_matrices(method, kAuto, N, x.data(), w.data(),
                                                         alone.data(), nullptr, low.data());
        EXPECT_EQ(first_difference(alone, A), -1) << what << ": A alone";
        const bool allFinite =
            std::all_of(A.begin(), A.end(), [](double v) { return std::isfinite(v); });
        EXPECT_EQ(finiteA, allFinite) << what;
        Vec A2(n * n, 7.0), B2(n * n, 7.0);
        ocfem::barycentric_matrix_a(method, kAuto, N, x.data(), w.data(), A2.data(), B2.data(),
                                    kept.data(), low.data());
        const bool two = ocfem::barycentric_matrix_b(method, kAuto, N, x.data(), w.data(),
                                                     A2.data(), B2.data(), kept.data(), low.data());
        EXPECT_EQ(two, both) << what;
        if (what.rfind("weights far apart", 0) == 0) {
          EXPECT_FALSE(both) << "entries in range";
        }
        EXPECT_EQ(first_difference(A2, A), -1) << what << ": A of two passes";
        EXPECT_EQ(first_difference(B2, B), -1) << what << ": B of two passes";
      }
    }
  }
}

// Large elements split the zeros, the weights, the matrices, the quadrature weights and the
// Gauss-Legendre rule over threads. With the threshold lowered so that small sets take those paths
// too, any number of threads must give the bits of one.
TEST(Threads, AnyNumberOfThreadsGivesTheBitsOfOne) {
  namespace parallel = ocfem::parallel;
  using ocfem::ExactProducts;
  const ThreadSettingsRestored restore;
  const ExactProducts method =
      ocfem::fused_products_supported() ? ExactProducts::kFused : ExactProducts::kSplitting;
  std::mt19937_64 rng(20261224);
  std::vector<std::pair<std::string, Vec>> sets;
  for (int N : {2, 5, 33, 700}) {
    Vec x(static_cast<size_t>(N));
    x.front() = 0.0;
    x.back() = 1.0;
    if (N > 2) {
      ASSERT_TRUE(ocfem::gauss_jacobi_zeros(N - 2, 0.0, 0.0, x.data() + 1));
    }
    sets.emplace_back("Lobatto-type, N = " + std::to_string(N), x);
  }
  sets.emplace_back("random, N = 431", node_set(0, 431, rng));
  sets.emplace_back("spread exponents, N = 80", node_set(3, 80, rng));
  Vec repeated = node_set(0, 97, rng);
  repeated[60] = repeated[7];
  sets.emplace_back("a repeated node, N = 97", repeated);

  const auto rule = [](int m) {
    std::array<Vec, 3> r{Vec(static_cast<size_t>(m)), Vec(static_cast<size_t>(m)),
                         Vec(static_cast<size_t>(m))};
    EXPECT_TRUE(ocfem::gauss_legendre_rule(m, r[0].data(), r[1].data(), r[2].data()));
    return r;
  };
  // The zeros: symmetric and not, and weights beyond the asymptotic starts, whose zeros come
  // from bisection.
  struct Zeros {
    Vec x;
    bool ok = false;
  };
  const std::vector<std::array<double, 3>> degrees = {
      {351, 0.0, 0.0}, {500, 1.0, 0.0}, {401, 2.5, -0.25}, {150, 300.0, 0.5}};
  const auto zeros = [](const std::array<double, 3>& d) {
    const int n = static_cast<int>(d[0]);
    Zeros z{Vec(static_cast<size_t>(n))};
    z.ok = ocfem::gauss_jacobi_zeros(n, d[1], d[2], z.x.data());
    return z;
  };
  parallel::set_thread_limit(1);
  std::vector<Zeros> zeros_alone;
  for (const auto& d : degrees)
    zeros_alone.push_back(zeros(d));
  std::vector<AllOutputs> alone;
  for (const auto& set : sets)
    alone.push_back(outputs_by(method, set.second));
  const auto rule_alone = rule(351);

  parallel::set_threaded_nanoseconds(1.0);
  for (int threads : {3, parallel::kMaxThreads}) {
    parallel::set_thread_limit(threads);
    for (size_t k = 0; k < sets.size(); ++k) {
      const std::string what = sets[k].first + ", " + std::to_string(threads) + " threads";
      const AllOutputs split = outputs_by(method, sets[k].second);
      EXPECT_EQ(split.shift, alone[k].shift) << what;
      EXPECT_EQ(split.finite, alone[k].finite) << what;
      EXPECT_EQ(first_difference(split.w, alone[k].w), -1) << what << ": weights";
      EXPECT_EQ(first_difference(split.low, alone[k].low), -1) << what << ": low parts";
      EXPECT_EQ(first_difference(split.A, alone[k].A), -1) << what << ": A";
      EXPECT_EQ(first_difference(split.B, alone[k].B), -1) << what << ": B";
      EXPECT_EQ(first_difference(split.q, alone[k].q), -1) << what << ": quadrature weights";
    }
    for (size_t k = 0; k < degrees.size(); ++k) {
      const Zeros z = zeros(degrees[k]);
      const std::string what = "zeros of degree " + std::to_string(z.x.size()) + ", " +
                               std::to_string(threads) + " threads";
      EXPECT_TRUE(z.ok) << what;
      EXPECT_EQ(z.ok, zeros_alone[k].ok) << what;
      EXPECT_EQ(first_difference(z.x, zeros_alone[k].x), -1) << what;
    }
    const auto rule_split = rule(351);
    for (int part = 0; part < 3; ++part) {
      EXPECT_EQ(first_difference(rule_split[part], rule_alone[part]), -1)
          << "Gauss-Legendre rule, part " << part << ", " << threads << " threads";
    }
  }
}

}  // namespace

namespace {

// The weights of small elements (their own path for N <= 16) against the general kernels, bit
// for bit, by both ways of forming the exact products, with and without the low parts: node sets
// of every kind the small path takes or hands back (nodes too near, too large, repeated, weights
// too far apart for one scale).
TEST(SmallWeights, SameBitsAsTheGeneralKernels) {
  using ocfem::ExactProducts;
  std::mt19937_64 rng(20261224);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto check = [&](const Vec& x, const std::string& what) {
    const int N = static_cast<int>(x.size());
    for (ExactProducts method : {ExactProducts::kSplitting, ExactProducts::kFused}) {
      for (bool low : {true, false}) {
        Vec w(x.size(), -1.0);
        Vec wl(x.size(), -1.0);
        Vec gw(x.size(), -2.0);
        Vec gwl(x.size(), -2.0);
        int shift = 7;
        int gshift = 9;
        ocfem::barycentric_weights(method, ocfem::WeightsPath::kAutomatic, N, x.data(), w.data(),
                                   &shift, low ? wl.data() : nullptr);
        ocfem::barycentric_weights(method, ocfem::WeightsPath::kGeneral, N, x.data(), gw.data(),
                                   &gshift, low ? gwl.data() : nullptr);
        const std::string how = what + (method == ExactProducts::kFused ? ", fused" : ", split") +
                                (low ? ", with low parts" : "");
        EXPECT_EQ(shift, gshift) << how;
        EXPECT_EQ(first_difference(w, gw), -1) << how << ": weights";
        if (low) {
          EXPECT_EQ(first_difference(wl, gwl), -1) << how << ": low parts";
        }
      }
    }
  };
  const auto with_ends = [](int N, double alpha, double beta) {
    Vec x(static_cast<size_t>(N));
    x.front() = 0.0;
    x.back() = 1.0;
    if (N > 2) {
      EXPECT_TRUE(ocfem::gauss_jacobi_zeros(N - 2, alpha, beta, x.data() + 1));
    }
    return x;
  };
  for (int N = 1; N <= 17; ++N) {
    const std::string at = ", N = " + std::to_string(N);
    if (N >= 2) {
      check(with_ends(N, 0.0, 0.0), "Gauss-Legendre with ends" + at);
      check(with_ends(N, 1.0, 0.0), "Gauss-Jacobi (1, 0) with ends" + at);
      check(with_ends(N, -0.5, 0.5), "Gauss-Jacobi (-1/2, 1/2) with ends" + at);
    }
    Vec x(static_cast<size_t>(N));
    for (int k = 0; k < N; ++k)
      x[k] = unit(rng);
    check(x, "random order" + at);
    std::sort(x.begin(), x.end());
    check(x, "ascending" + at);
    for (auto& v : x)
      v = -std::ldexp(v, 38);
    check(x, "negative, up to 2^38" + at);
    for (auto& v : x)
      v = std::ldexp(v, 2);
    check(x, "beyond 2^39" + at);
    for (auto& v : x)
      v = std::ldexp(v, 900);
    check(x, "huge" + at);
    for (int k = 0; k < N; ++k)
      x[k] = std::ldexp(static_cast<double>(k), 35);  // weights near 2^-600
    check(x, "2^35 apart" + at);
    if (N < 2) continue;
    for (int k = 0; k < N; ++k)
      x[k] = 0.25 + std::ldexp(unit(rng), -8);
    x[1] = x[0] + 0x1p-41;
    check(x, "a gap below 2^-40" + at);
    x[1] = x[0] + 0x1p-40;
    check(x, "a gap of 2^-40" + at);
    x[N - 1] = x[0];
    check(x, "repeated" + at);
    // A cluster 2^-39 apart and one node at 2^39: weights more than 2^1000 apart.
    for (int k = 0; k + 1 < N; ++k)
      x[k] = std::ldexp(static_cast<double>(k), -39);
    x[N - 1] = 0x1p+39;
    check(x, "cluster and far node" + at);
  }
}

}  // namespace
