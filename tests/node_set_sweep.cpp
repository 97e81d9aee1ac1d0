// A randomised sweep of node sets through the plug-in, as a host meets it, with floating-point
// traps on: every node set handed out with success is judged independently, by Sturm counts of
// the Jacobi recurrence in long double (and, where long double cannot tell, in __float128) in a
// narrow window on either side of each zero. A refusal is tallied by its message.
//
//   node_set_sweep [sets] [seed]          n in 1 .. 40, 1 + alfa and 1 + beta log-uniform in
//                                         [1e-15, 1e4], both modes, every boundary
//   node_set_sweep --timing [sets] [seed] N < 10002, alfa and beta log-uniform up to 1e300 (and
//                                         the largest double): the longest first roots read
//
// Exit status 0 when no wrong node set came back with success and no trap was raised.
#include <fenv.h>

#include <unistd.h>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "host.hpp"

#if defined(__x86_64__) || defined(__i386__)
#define OCFEM_SWEEP_QUAD 1
#include <quadmath.h>
#endif

namespace {

char current_case[256] = "";

extern "C" void on_trap(int) {
  const char text[] = "floating-point trap in ";
  ssize_t ignored = write(2, text, sizeof text - 1);
  ignored = write(2, current_case, std::strlen(current_case));
  ignored = write(2, "\n", 1);
  (void)ignored;
  _exit(3);
}

// The zeros of the monic P_n orthogonal on [0, 1] under x^beta (1 - x)^alfa below x: n minus the
// sign changes of P_0(x), ..., P_n(x), with the recurrence
//   P_k = (x - g_k) P_{k-1} - h_k P_{k-2}, s = 2k + a + b,
//   g_k = (2k(k - 1) + (a + b)(2k - 1 + b)) / ((s - 2) s),  g_1 = (b + 1) / (a + b + 2),
//   h_k = (k - 1)(k - 1 + a)(k - 1 + b)(k - 1 + a + b) / ((s - 3)(s - 2)^2 (s - 1)),
//   h_2 = (1 + a)(1 + b) / ((a + b + 2)^2 (a + b + 3)),
// formed from a1 = 1 + alfa and b1 = 1 + beta (exact next to -1), so that nothing cancels.
template <class T>
int zeros_below(int n, T a1, T b1, T x) {
  const T u = a1 + b1;  // a + b + 2
  T p0 = 1, p1 = x - b1 / u;
  int changes = p1 < 0 ? 1 : 0;
  for (int k = 2; k <= n; ++k) {
    const T kd = k;
    const T s2 = 2 * kd - 4 + u;  // s - 2
    const T s = s2 + 2;
    const T g = (2 * kd * (kd - 1) + (u - 2) * (2 * kd - 2 + b1)) / (s2 * s);
    const T h = k == 2 ? a1 * b1 / (u * u * (u + 1))
                       : (kd - 1) * (kd - 2 + a1) * (kd - 2 + b1) * (kd - 3 + u) /
                             ((s2 - 1) * s2 * s2 * (s2 + 1));
    T p = (x - g) * p1 - h * p0;
    if ((p < 0) != (p1 < 0)) ++changes;
    p0 = p1;
    p1 = p;
    const T big = (p0 < 0 ? -p0 : p0) + (p1 < 0 ? -p1 : p1);
    if (big > T(1e200) || (big < T(1e-200) && big > 0)) {
      const T scale = big > 1 ? T(1e-200) : T(1e200);
      p0 *= scale;
      p1 *= scale;
    }
  }
  return n - changes;
}

// True when each z_i has the i-th zero (from 0) within a window of reach s_i (but at least four
// units in its last place, and at most a quarter of the gap to a neighbour) on either side, s_i
// the smaller of the gaps to its neighbours and to the nearer end: the count is i just below and
// i + 1 just above. The windows are disjoint, so that each holds exactly one zero. "FULL" is held
// to 2^-20, the fixed order to its own contract, a hundredth.
template <class T>
bool judged_right(int n, double alfa, double beta, const double* z, double reach) {
  const T a1 = T(1) + T(alfa), b1 = T(1) + T(beta);
  for (int i = 0; i < n; ++i) {
    const T zi = z[i];
    // The ends bound no window: the counts hold beyond them as well (0 and n).
    const T below = i > 0 ? zi - T(z[i - 1]) : T(1);
    const T above = i + 1 < n ? T(z[i + 1]) - zi : T(1);
    const T gap = below < above ? below : above;
    const T d = zi < T(0.5) ? zi : T(1) - zi;
    // A double next to 1 carries an absolute rounding: four units in the last place of z_i at
    // least, where that is below the quarter gap.
    T w = (d < gap ? d : gap) * T(reach);
    const T ulps = T(4.0 * (std::nextafter(z[i], 2.0) - z[i]));
    if (w < ulps) w = ulps;
    if (w > gap / 4) w = gap / 4;
    if (zeros_below<T>(n, a1, b1, zi - w) != i) return false;
    if (zeros_below<T>(n, a1, b1, zi + w) != i + 1) return false;
  }
  return true;
}

bool node_set_right(int n, double alfa, double beta, const double* z, double reach) {
  for (int i = 0; i < n; ++i) {
    // A zero within half a unit of 1 comes as 1.0 where no end point joins it.
    if (!(z[i] > 0.0 && z[i] <= 1.0) || (i > 0 && !(z[i - 1] < z[i]))) return false;
  }
  if (judged_right<long double>(n, alfa, beta, z, reach)) return true;
#ifdef OCFEM_SWEEP_QUAD
  return judged_right<__float128>(n, alfa, beta, z, reach);
#else
  return false;
#endif
}

const char* const kBoundaries[] = {"NONE", "LOWER", "UPPER", "BOTH"};
const char* const kModes[] = {"STANDARD", "FULL"};

int sweep(long sets, unsigned seed) {
  host::Plugin plugin(OCFEM_PLUGIN_PATH);
  host::Element e(plugin);
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<int> degree(1, 40);
  std::uniform_real_distribution<double> exponent(-15.0, 4.0);
  long calls = 0, wrong = 0, refused = 0;
  std::map<std::string, long> reasons;
  for (long t = 0; t < sets; ++t) {
    const int n = degree(random);
    const double alfa = std::pow(10.0, exponent(random)) - 1.0;
    const double beta = std::pow(10.0, exponent(random)) - 1.0;
    if (!(alfa > -1.0 && beta > -1.0)) continue;
    for (const char* mode : kModes) {
      for (int b = 0; b < 4; ++b) {
        std::snprintf(current_case, sizeof current_case, "%s %s n = %d alfa = %.17g beta = %.17g",
                      mode, kBoundaries[b], n, alfa, beta);
        e.set_text("Accuracy", mode);
        e.element(n, kBoundaries[b], alfa, beta);
        ++calls;
        const host::Element::Result r = e.calc(host::kRoots);
        if (r.answer.status == 2) {
          ++refused;
          ++reasons[std::string(mode) + ": " + r.answer.message];
          continue;
        }
        // The zeros follow the end point 0 where there is one.
        const int lead = b != 0 ? 1 : 0;
        fedisableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
        const bool right =
            node_set_right(n, alfa, beta, r.out.data() + lead, mode[0] == 'F' ? 0x1p-20 : 0.01);
        feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
        if (!right) {
          ++wrong;
          if (wrong <= 20) std::printf("wrong node set with success: %s\n", current_case);
        }
        // Every other result is read too, for the traps.
        for (int id : {host::kMatrixA, host::kMatrixB, host::kWeights})
          e.calc(id);
        e.calc(host::kLagrange, nullptr, 0.37);
      }
    }
  }
  std::printf("sets %ld, calls %ld, wrong with success %ld, refused %ld, traps 0\n", sets, calls,
              wrong, refused);
  for (const auto& [reason, count] : reasons)
    std::printf("  refused %ld: %s\n", count, reason.c_str());
  return wrong == 0 ? 0 : 1;
}

// The longest first read of the roots (the node set computed, checked and settled) over random
// elements with N < 10002 and alfa, beta up to 1e300 and the largest double.
int timing(long sets, unsigned seed) {
  host::Plugin plugin(OCFEM_PLUGIN_PATH);
  host::Element e(plugin);
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<int> degree(1, 10000);
  std::uniform_real_distribution<double> exponent(-15.0, 300.0);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  double longest = 0.0;
  std::string worst;
  long refused = 0;
  for (long t = 0; t < sets; ++t) {
    const int n =
        uniform(random) < 0.5 ? degree(random) : 1 + static_cast<int>(degree(random) / 100);
    const auto draw = [&] {
      const double v = uniform(random);
      if (v < 0.02) return 1.7976931348623157e308;
      if (v < 0.1) return std::pow(10.0, exponent(random) / 20.0) - 1.0;
      return std::pow(10.0, exponent(random));
    };
    const double alfa = draw(), beta = draw();
    const char* mode = kModes[t % 2];
    const char* boundary = kBoundaries[(t / 2) % 4];
    std::snprintf(current_case, sizeof current_case, "%s %s n = %d alfa = %.17g beta = %.17g", mode,
                  boundary, n, alfa, beta);
    e.set_text("Accuracy", mode);
    e.element(n, boundary, alfa, beta);
    const auto start = std::chrono::steady_clock::now();
    const host::Element::Result r = e.calc(host::kRoots);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (r.answer.status == 2) ++refused;
    if (seconds > longest) {
      longest = seconds;
      worst = current_case;
    }
  }
  std::printf("elements %ld, refused %ld, longest roots read %.3f s: %s\n", sets, refused, longest,
              worst.c_str());
  return longest < 1.0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGFPE, on_trap);
  feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  int first = 1;
  const bool time_them = argc > 1 && std::strcmp(argv[1], "--timing") == 0;
  if (time_them) ++first;
  const long sets = argc > first ? std::atol(argv[first]) : 2000;
  const unsigned seed = argc > first + 1 ? static_cast<unsigned>(std::atol(argv[first + 1])) : 19u;
  return time_them ? timing(sets, seed) : sweep(sets, seed);
}
