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
#include "sturm_judge.hpp"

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

// The library under test: the built one, or another copy named by OCFEM_SWEEP_LIBRARY (so that
// a long sweep can run on a copy while the build goes on).
const char* library() {
  const char* other = std::getenv("OCFEM_SWEEP_LIBRARY");
  return other && *other ? other : OCFEM_PLUGIN_PATH;
}

const char* const kBoundaries[] = {"NONE", "LOWER", "UPPER", "BOTH", "RIGHT"};
constexpr int kBoundaryCount = 5;
const char* const kModes[] = {"STANDARD", "FULL"};

int sweep(long sets, unsigned seed) {
  host::Plugin plugin(library());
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
      for (int b = 0; b < kBoundaryCount; ++b) {
        std::snprintf(current_case, sizeof current_case, "%s %s n = %d alfa = %.17g beta = %.17g",
                      mode, kBoundaries[b], n, alfa, beta);
        e.set_text("Accuracy", mode);
        e.element(n, kBoundaries[b], alfa, beta);
        ++calls;
        const host::Element::Result r = e.calc(host::kRoots);
        if (r.answer.status == 2) {
          ++refused;
          const std::string reason = std::string(mode) + ": " + r.answer.message;
          if (++reasons[reason] <= 3)
            std::printf("refused (%s): %s\n", current_case, r.answer.message);
          continue;
        }
        // The zeros follow the end point 0 where there is one ("LOWER", "UPPER", "BOTH").
        const int lead = b >= 1 && b <= 3 ? 1 : 0;
        fedisableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
        const bool right = judge::node_set_right(n, alfa, beta, r.out.data() + lead,
                                                 mode[0] == 'F' ? 0x1p-20 : 0.0102);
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
  host::Plugin plugin(library());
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
    const char* boundary = kBoundaries[(t / 2) % kBoundaryCount];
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
