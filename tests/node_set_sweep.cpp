// A randomised sweep of node sets through the plug-in, as a host meets it, with floating-point
// traps on: every node set handed out with success is judged independently, by Sturm counts of
// the Jacobi recurrence in long double (and, where long double cannot tell, in __float128) in a
// narrow window on either side of each zero. A refusal is tallied by its message.
//
//   node_set_sweep [sets] [seed]          n in 1 .. 40, 1 + alfa and 1 + beta log-uniform in
//                                         [1e-15, 1e4], both modes, every boundary
//   node_set_sweep --timing [sets] [seed] N < 10002, alfa and beta log-uniform up to 1e300 (and
//                                         the largest double): the longest first roots read
//   node_set_sweep --hash [options] [sets] [seed]
//                                         the bits of every output, for comparing two builds:
//                                         one FNV-1a hash a mode and method (see bits_sweep)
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
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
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

// The bits of every output, for telling two builds apart: each mode's results of every method,
// on every set of a population, hashed (64-bit FNV-1a over the status, the message of a failure
// and the output array's raw bits) into one line a mode and method. A digest gives the hash of
// each output on its own line and a dump each value, so that two builds' files can be diffed.
//
//   --large         n up to 1500, alfa and beta moderate (up to 30) and large (up to 1e6), one
//                   "Boundary" and "Symmetry" a set in turn; otherwise the sweep's population
//                   (n up to 40) with every "Boundary" and every "Symmetry"
//   --digest FILE   a line an output: its key, the status, its hash
//   --dump FILE     a line a value: its key, the index, the value (%a); with --keys FILE only
//                   the outputs whose keys (the digest's first nine fields) that file lists
//
// An output's key: mode, set, n, "Boundary", "Symmetry", alfa, beta (%a), method, point (%a;
// "node" for the middle node; "-" for a method without one).

const char* const kSymmetries[] = {"NONE", "PLANAR", "CYLINDRICAL", "SPHERICAL"};
constexpr int kSymmetryCount = 4;
// The methods 0 .. 8 by identifier, and the parameters' answers after them.
constexpr int kParameters = 9;
constexpr int kRecorded = 10;

const char* recorded_name(int id) {
  return id == kParameters ? "parameters" : host::method_name(id);
}

struct Fnv {
  std::uint64_t value = 0xcbf29ce484222325ull;
  void add(const void* data, std::size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t k = 0; k < size; ++k) {
      value ^= bytes[k];
      value *= 0x100000001b3ull;
    }
  }
};

struct BitsOptions {
  bool large = false;
  const char* digest = nullptr;
  const char* dump = nullptr;
  const char* keys = nullptr;
  long sets = 300;
  unsigned seed = 19;
};

struct Tally {
  Fnv hash;
  long outputs = 0, failed = 0;
};

class BitsRecorder {
 public:
  explicit BitsRecorder(const BitsOptions& options) {
    if (options.digest) digest_ = open(options.digest);
    if (options.dump) dump_ = open(options.dump);
    if (options.keys) {
      std::ifstream in(options.keys);
      if (!in) throw std::runtime_error(std::string("cannot read ") + options.keys);
      for (std::string line; std::getline(in, line);)
        if (!line.empty()) keys_.insert(line);
    }
  }
  ~BitsRecorder() {
    if (digest_) std::fclose(digest_);
    if (dump_) std::fclose(dump_);
  }
  BitsRecorder(const BitsRecorder&) = delete;
  BitsRecorder& operator=(const BitsRecorder&) = delete;

  void record(int mode, const std::string& key, int id, const host::Answer& answer,
              const std::vector<double>& out) {
    Fnv own;
    own.add(&answer.status, sizeof answer.status);
    const bool failed = answer.status != host::kUntouchedStatus;
    if (failed) own.add(answer.message, std::strlen(answer.message));
    const std::size_t count = out.size();
    own.add(&count, sizeof count);
    if (count) own.add(out.data(), count * sizeof(double));
    Tally& tally = tallies_[mode][id];
    tally.hash.add(&own.value, sizeof own.value);
    ++tally.outputs;
    if (failed) ++tally.failed;
    const int status = failed ? answer.status : 0;
    if (digest_)
      std::fprintf(digest_, "%s status=%d hash=0x%016" PRIx64 "\n", key.c_str(), status, own.value);
    if (dump_ && (keys_.empty() || keys_.count(key))) {
      std::fprintf(dump_, "%s status=%d %s\n", key.c_str(), status, failed ? answer.message : "");
      for (std::size_t k = 0; k < count; ++k)
        std::fprintf(dump_, "%s %zu %a\n", key.c_str(), k, out[k]);
    }
  }

  void print() const {
    for (int mode = 0; mode < 2; ++mode) {
      for (int id : {kParameters, 0, 1, 5, 2, 3, 6, 4, 7, 8}) {
        const Tally& t = tallies_[mode][id];
        std::printf("%s %s 0x%016" PRIx64 " outputs %ld failed %ld\n", kModes[mode],
                    recorded_name(id), t.hash.value, t.outputs, t.failed);
      }
    }
  }

 private:
  static FILE* open(const char* path) {
    FILE* file = std::fopen(path, "w");
    if (!file) throw std::runtime_error(std::string("cannot write ") + path);
    return file;
  }

  Tally tallies_[2][kRecorded];
  FILE* digest_ = nullptr;
  FILE* dump_ = nullptr;
  std::set<std::string> keys_;
};

struct Drawn {
  long set;
  int n;
  double alfa, beta;
};

// Sets the element's parameters, the answers recorded as "parameters" (their statuses, and the
// first failure); false when one was refused.
bool set_element(host::Element& e, BitsRecorder& recorder, int mode, const std::string& key,
                 const Drawn& d, const char* boundary, const char* symmetry) {
  const host::Answer answers[] = {e.set_text("Accuracy", kModes[mode]),
                                  e.set_text("Boundary", boundary),
                                  e.set("InternalPoints", d.n),
                                  e.set("alfa", d.alfa),
                                  e.set("beta", d.beta),
                                  e.set_text("Symmetry", symmetry)};
  std::vector<double> statuses;
  const host::Answer* first = &answers[0];
  for (const host::Answer& a : answers) {
    statuses.push_back(a.status);
    if (first->untouched() && !a.untouched()) first = &a;
  }
  recorder.record(mode, key + recorded_name(kParameters) + " -", kParameters, *first, statuses);
  return first->untouched();
}

// Every method's output on one element, read in a fixed order: the node set, the counts, the
// matrices, the weights, then the point methods at a few points, a node among them.
void hash_element(const host::Plugin& plugin, BitsRecorder& recorder, int mode, const Drawn& d,
                  int b, int s) {
  char text[256];
  std::snprintf(text, sizeof text, "%s %ld n=%d %s %s alfa=%a beta=%a ", kModes[mode], d.set, d.n,
                kBoundaries[b], kSymmetries[s], d.alfa, d.beta);
  const std::string key = text;
  std::snprintf(current_case, sizeof current_case, "%s", text);
  host::Element e(plugin);
  if (!set_element(e, recorder, mode, key, d, kBoundaries[b], kSymmetries[s])) return;
  // The points: four fixed ones (a key names each by its value) and the middle node (named
  // "node", so that a node that moves keeps its key).
  std::vector<std::pair<double, std::string>> points;
  for (double x : {0.37, -0.25, 1.0, 0.5}) {
    std::snprintf(text, sizeof text, " %a", x);
    points.emplace_back(x, text);
  }
  for (int id : {0, 1, 5, 2, 3, 6}) {
    const host::Element::Result r = e.calc(id);
    recorder.record(mode, key + host::method_name(id) + " -", id, r.answer, r.out);
    if (id == 0 && r.answer.untouched() && !r.out.empty())
      points.emplace_back(r.out[r.out.size() / 2], " node");
  }
  for (const auto& [x, name] : points) {
    for (int id : {4, 7, 8}) {
      const host::Element::Result r = e.calc(id, nullptr, x);
      recorder.record(mode, key + host::method_name(id) + name, id, r.answer, r.out);
    }
  }
}

// The sweep's population: n in 1 .. 40, 1 + alfa and 1 + beta log-uniform in [1e-15, 1e4].
struct SmallPopulation {
  explicit SmallPopulation(unsigned seed) : random(seed) {}
  bool draw(Drawn& d) {
    d.n = degree(random);
    d.alfa = std::pow(10.0, exponent(random)) - 1.0;
    d.beta = std::pow(10.0, exponent(random)) - 1.0;
    return d.alfa > -1.0 && d.beta > -1.0;
  }
  std::mt19937_64 random;
  std::uniform_int_distribution<int> degree{1, 40};
  std::uniform_real_distribution<double> exponent{-15.0, 4.0};
};

// Large elements, for the general and the threaded paths: n uniform or log-uniform up to 1500;
// 1 + alfa and 1 + beta log-uniform in [0.1, 31.6] (moderate) or [31.6, 1e6] (large).
struct LargePopulation {
  explicit LargePopulation(unsigned seed) : random(seed) {}
  bool draw(Drawn& d) {
    d.n = uniform(random) < 0.5 ? 1 + static_cast<int>(1499.0 * uniform(random))
                                : static_cast<int>(std::pow(1500.0, uniform(random)));
    d.alfa = exponent() - 1.0;
    d.beta = exponent() - 1.0;
    return d.n >= 1 && d.alfa > -1.0 && d.beta > -1.0;
  }
  double exponent() {
    const double v = uniform(random);
    return uniform(random) < 0.5 ? std::pow(10.0, -1.0 + 2.5 * v) : std::pow(10.0, 1.5 + 4.5 * v);
  }
  std::mt19937_64 random;
  std::uniform_real_distribution<double> uniform{0.0, 1.0};
};

template <typename Population>
void hash_population(const BitsOptions& options, BitsRecorder& recorder) {
  host::Plugin plugin(library());
  Population population(options.seed);
  for (long t = 0; t < options.sets; ++t) {
    Drawn d{t, 0, 0.0, 0.0};
    if (!population.draw(d)) continue;
    for (int mode = 0; mode < 2; ++mode) {
      if (options.large) {
        hash_element(plugin, recorder, mode, d, t % kBoundaryCount,
                     (t / kBoundaryCount) % kSymmetryCount);
        continue;
      }
      for (int b = 0; b < kBoundaryCount; ++b)
        for (int s = 0; s < kSymmetryCount; ++s)
          hash_element(plugin, recorder, mode, d, b, s);
    }
  }
}

int bits_sweep(int argc, char** argv) {
  BitsOptions options;
  int positional = 0;
  for (int k = 0; k < argc; ++k) {
    const std::string arg = argv[k];
    const bool has_value = k + 1 < argc;
    if (arg == "--large") {
      options.large = true;
    } else if (arg == "--digest" && has_value) {
      options.digest = argv[++k];
    } else if (arg == "--dump" && has_value) {
      options.dump = argv[++k];
    } else if (arg == "--keys" && has_value) {
      options.keys = argv[++k];
    } else if (positional == 0 && arg[0] != '-') {
      options.sets = std::atol(argv[k]);
      ++positional;
    } else if (positional == 1 && arg[0] != '-') {
      options.seed = static_cast<unsigned>(std::atol(argv[k]));
      ++positional;
    } else {
      std::fprintf(stderr, "node_set_sweep --hash: unknown argument %s\n", argv[k]);
      return 2;
    }
  }
  BitsRecorder recorder(options);
  if (options.large)
    hash_population<LargePopulation>(options, recorder);
  else
    hash_population<SmallPopulation>(options, recorder);
  std::printf("%s sets %ld seed %u\n", options.large ? "large" : "small", options.sets,
              options.seed);
  recorder.print();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGFPE, on_trap);
  feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  if (argc > 1 && std::strcmp(argv[1], "--hash") == 0) return bits_sweep(argc - 2, argv + 2);
  int first = 1;
  const bool time_them = argc > 1 && std::strcmp(argv[1], "--timing") == 0;
  if (time_them) ++first;
  const long sets = argc > first ? std::atol(argv[first]) : 2000;
  const unsigned seed = argc > first + 1 ? static_cast<unsigned>(std::atol(argv[first + 1])) : 19u;
  return time_them ? timing(sets, seed) : sweep(sets, seed);
}
