// Two builds of the plug-in timed in one run. With OCFEM_BENCH_BEFORE naming another build's
// library, every case that drives the plug-in is registered twice: as itself, on this build's
// library, and as "Before_" + its name, on the other. Random interleaving then mixes the two
// builds' repetitions under the same load of the machine, and the table at the end sets their
// medians side by side. Both libraries stay loaded at once (RTLD_LOCAL: each keeps its own
// caches and threads).
#ifndef OCFEM_BENCH_BEFORE_AFTER_HPP
#define OCFEM_BENCH_BEFORE_AFTER_HPP

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host.hpp"

namespace before_after {

constexpr char kPrefix[] = "Before_";
constexpr double kLimit = 1.05;  // ratios after / before beyond it are marked

// The library OCFEM_BENCH_BEFORE names, loaded once, or null.
inline const host::Plugin* library() {
  static const std::unique_ptr<host::Plugin> p = []() -> std::unique_ptr<host::Plugin> {
    const char* path = std::getenv("OCFEM_BENCH_BEFORE");
    if (!path || !*path) return nullptr;
    return std::make_unique<host::Plugin>(path);
  }();
  return p.get();
}

// The library while a "Before_" case runs, else null.
inline const host::Plugin*& driven() {
  static const host::Plugin* p = nullptr;
  return p;
}

// The before library driven for the life of the object.
class Driving {
 public:
  Driving() { driven() = library(); }
  ~Driving() { driven() = nullptr; }
  Driving(const Driving&) = delete;
  Driving& operator=(const Driving&) = delete;
};

// How a case is registered: its arguments, their unit, and whether it runs one iteration.
struct Shape {
  std::vector<long> args;
  benchmark::TimeUnit unit = benchmark::kMicrosecond;
  bool once = false;
};

inline void apply(benchmark::internal::Benchmark* b, const Shape& shape) {
  b->ArgsProduct({shape.args})->Unit(shape.unit);
  if (shape.once) b->Iterations(1);
}

// A case that drives the plug-in, and its twin on the before library if there is one.
inline void plugin_case(const char* name, void (*run)(benchmark::State&), const Shape& shape) {
  apply(benchmark::RegisterBenchmark(name, run), shape);
  if (!library()) return;
  const std::string twin = std::string(kPrefix) + name;
  apply(benchmark::RegisterBenchmark(twin.c_str(),
                                     [run](benchmark::State& state) {
                                       const Driving scope;
                                       run(state);
                                     }),
        shape);
}

// "name/argument" keys by name, then by the argument as a number.
inline bool by_name_then_argument(const std::string& a, const std::string& b) {
  const size_t i = a.rfind('/'), j = b.rfind('/');
  const int names = a.compare(0, i, b, 0, j);
  if (names != 0) return names < 0;
  return std::atol(a.c_str() + i + 1) < std::atol(b.c_str() + j + 1);
}

// A list of ratios in brief: their range, median, and how many lie beyond kLimit.
inline std::string summary(std::vector<double> ratios) {
  std::sort(ratios.begin(), ratios.end());
  const auto beyond =
      std::count_if(ratios.begin(), ratios.end(), [](double r) { return r > kLimit; });
  char text[160];
  std::snprintf(text, sizeof text, "%.3f .. %.3f, median %.3f, %ld beyond %.2f", ratios.front(),
                ratios.back(), ratios[ratios.size() / 2], static_cast<long>(beyond), kLimit);
  return text;
}

// The table of every twin that ran beside its case: the medians (microseconds) over the
// repetitions and their ratio after / before, marked beyond kLimit, and the ratio of the
// fastest repetitions: other work on the machine only ever slows a repetition down, and a
// shared machine's repetitions often fall into two clusters, between which a median can jump.
// Times: the collector's cases, each "name/argument", with time(key) its median,
// fastest(key) and repetitions(key).
template <class Times>
void print_table(const Times& times) {
  if (!library()) return;
  std::vector<double> ratios, fastestRatios;
  std::printf(
      "\nBefore / after: the library OCFEM_BENCH_BEFORE names (before) and this build's "
      "(after), medians over the repetitions%s\n",
      times.interleaved() ? ", interleaved" : " (not interleaved: not to be judged)");
  std::printf(
      "| case | repetitions | median before (us) | median after (us) | after / before "
      "| fastest after / fastest before |\n");
  std::printf("|---|---|---|---|---|---|\n");
  const size_t prefix = std::string(kPrefix).size();
  std::vector<std::string> keys = times.keys();
  std::sort(keys.begin(), keys.end(), by_name_then_argument);
  for (const std::string& key : keys) {
    if (key.compare(0, prefix, kPrefix) != 0) continue;
    const std::string after = key.substr(prefix);
    const double b = times.time(key), a = times.time(after);
    if (b <= 0.0 || a <= 0.0) continue;
    const double ratio = a / b;
    ratios.push_back(ratio);
    const double fastest = times.fastest(after) / times.fastest(key);
    fastestRatios.push_back(fastest);
    std::printf("| %s | %zu / %zu | %.4g | %.4g | %s%.3f%s | %.3f |\n", after.c_str(),
                times.repetitions(key), times.repetitions(after), b, a, ratio > kLimit ? "**" : "",
                ratio, ratio > kLimit ? "** (beyond 1.05)" : "", fastest);
  }
  if (ratios.empty()) return;
  std::printf("\n%zu cases: after / before %s; fastest after / fastest before %s\n", ratios.size(),
              summary(ratios).c_str(), summary(fastestRatios).c_str());
}

}  // namespace before_after

#endif
