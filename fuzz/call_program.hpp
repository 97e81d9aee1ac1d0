// Reads bytes as a program of entry-point calls on up to four objects, makes the calls and checks
// after each one what a host may rely on. Shared by the fuzzer and the random-sequence test.
#ifndef OCFEM_FUZZ_CALL_PROGRAM_HPP
#define OCFEM_FUZZ_CALL_PROGRAM_HPP

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace fuzz {

struct Api {
  void (*create)(void**, void*, void*);
  void (*destroy)(void**, void*, void*);
  void (*set_parameter)(void**, const char*, void*, void*, const double*, const char* const*, int*,
                        char*);
  void (*check_method)(void**, const char*, int*, int*, int*, int*, char*);
  void (*method_details)(void**, const char*, const int*, void*, int*, void*, void*, void*, int*,
                         void*, void*, void*, int*, char*);
  void (*calc)(void**, const char*, const int*, void*, void*, void*, const double*, void*, void*,
               void*, double*, void*, void*, int*, char*);
};

// A broken promise: reported with what was seen, then the process stops so the input is kept.
[[noreturn]] inline void fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "broken invariant: %s %s\n", what, detail.c_str());
  std::abort();
}

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  template <typename T>
  T raw() {
    unsigned char buffer[sizeof(T)] = {0};
    for (unsigned char& b : buffer)
      b = byte();
    T v;
    std::memcpy(&v, buffer, sizeof v);
    return v;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

constexpr int kObjects = 4;
constexpr int kMaxNodalPoints = 46340;
constexpr int kMessageSize = 1024;
constexpr int kGuardBytes = 64;
constexpr double kGuard = -31415.9265;

// What the host knows of one object, from the answers it has had.
struct Model {
  bool live = false;
  bool computed = false;
  int n = 3;
  std::string boundary = "NONE";
  double alfa = 0.0;
  double beta = 0.0;
};

inline int end_points(const std::string& boundary) {
  if (boundary == "NONE") return 0;
  if (boundary == "UPPER" || boundary == "LOWER") return 1;
  if (boundary == "BOTH") return 2;
  return -1;
}

class Program {
 public:
  explicit Program(const Api& api) : api_(api) {}

  ~Program() {
    for (int k = 0; k < kObjects; ++k) {
      if (models_[k].live) api_.destroy(&slots_[k], nullptr, nullptr);
    }
  }

  void run(Bytes& in, int max_calls) {
    for (int call = 0; call < max_calls && !in.empty(); ++call)
      step(in);
  }

  // Parameters the library took and computed from: how much of a run reached the numerics.
  int computations() const { return computations_; }

 private:
  struct Call {
    int status = -77;
    char message[kMessageSize + kGuardBytes];
    Call() { std::memset(message, 'Q', sizeof message); }
  };

  void step(Bytes& in) {
    const std::uint8_t op = in.byte();
    const int k = op % kObjects;
    switch ((op / kObjects) % 8) {
      case 0:
        create(k);
        break;
      case 1:
        destroy(k);
        break;
      case 2:
      case 3:
        set_parameter(k, in);
        break;
      case 4:
        check_method(k, in);
        break;
      case 5:
        method_details(k, in);
        break;
      default:
        calc(k, in);
        break;
    }
  }

  // The handle a call gets: the live object's slot, or a slot holding null, or no slot at all.
  void** slot(int k) {
    if (models_[k].live) return &slots_[k];
    null_slot_ = nullptr;
    return (k % 2) ? &null_slot_ : nullptr;
  }

  void create(int k) {
    if (models_[k].live) return;
    api_.create(&slots_[k], nullptr, nullptr);
    if (!slots_[k]) fail("create gave no object");
    models_[k] = Model{};
    models_[k].live = true;
  }

  void destroy(int k) {
    void** s = slot(k);
    api_.destroy(s, nullptr, nullptr);
    models_[k].live = false;
  }

  static void answered(const Call& c, bool expect_failure, const char* what) {
    if (c.status != -77 && c.status != 2) fail("status neither untouched nor 2", what);
    if (expect_failure != (c.status == 2)) {
      fail("unexpected status", std::string(what) + ": " + std::to_string(c.status) + " " +
                                    (c.status == 2 ? c.message : ""));
    }
    if (c.status == -77) {
      for (char ch : c.message) {
        if (ch != 'Q') fail("message written on success", what);
      }
      return;
    }
    if (!std::memchr(c.message, '\0', kMessageSize)) fail("message not terminated", what);
    for (int i = kMessageSize; i < kMessageSize + kGuardBytes; ++i) {
      if (c.message[i] != 'Q') fail("message written past 1024 bytes", what);
    }
  }

  double real(Bytes& in) {
    static const double specials[] = {std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      -0.0,
                                      0.0,
                                      1e308,
                                      -1e308,
                                      -1.0,
                                      -0.5,
                                      -0.9999999,
                                      0.5,
                                      2.7,
                                      9.99,
                                      31.0,
                                      60.0,
                                      46338.0,
                                      46339.0,
                                      46340.0,
                                      46341.0,
                                      1e10,
                                      std::numeric_limits<double>::denorm_min()};
    const std::uint8_t choice = in.byte();
    if (choice < 2 * sizeof specials / sizeof specials[0]) {
      return specials[choice % (sizeof specials / sizeof specials[0])];
    }
    if (choice < 200) return (choice - 60) * 0.37 - 3.0;  // small, negative and fractional
    double v = in.raw<double>();
    // Keep the rest of the range, but not element sizes that take seconds to compute.
    if (std::fabs(v) >= 100.0 && std::fabs(v) < 40000.0) v = std::fmod(v, 100.0);
    return v;
  }

  std::string text(Bytes& in, bool& absent) {
    static const char* const options[] = {"NONE",   "UPPER",     "LOWER",   "BOTH",  "both",
                                          "Both",   "none",      "",        "BOTH ", "%s%n%x",
                                          "UPPERX", "LOWERCASE", "SEVENCH", "NONE\t"};
    absent = false;
    const std::uint8_t choice = in.byte();
    const size_t count = sizeof options / sizeof options[0];
    if (choice < 3 * count) return options[choice % count];
    if (choice < 200) {
      absent = true;
      return "";
    }
    if (choice < 230) return std::string(1100 + choice, choice % 2 ? '%' : 'A');
    std::string s;
    const int length = in.byte() % 12;
    for (int i = 0; i < length; ++i)
      s += static_cast<char>(1 + in.byte() % 255);
    return s;
  }

  std::string name(Bytes& in, const char* const* known, size_t count, bool& absent) {
    absent = false;
    const std::uint8_t choice = in.byte();
    if (choice < 4 * count) return known[choice % count];
    if (choice < 240) return text(in, absent);
    absent = true;
    return "";
  }

  void set_parameter(int k, Bytes& in) {
    static const char* const names[] = {"InternalPoints", "Boundary", "alfa",     "beta",
                                        "Alfa",           "BETA",     "boundary", "roots"};
    bool absent_name = false, absent_text = false;
    const std::string nm = name(in, names, sizeof names / sizeof names[0], absent_name);
    const double value = real(in);
    const std::string tx = text(in, absent_text);
    const bool no_reals = in.byte() % 16 == 0;
    const bool no_texts = in.byte() % 16 == 0;
    Call c;
    const char* texts[1] = {absent_text ? nullptr : tx.c_str()};
    api_.set_parameter(slot(k), absent_name ? nullptr : nm.c_str(), nullptr, nullptr,
                       no_reals ? nullptr : &value, no_texts ? nullptr : texts, &c.status,
                       c.message);
    Model& m = models_[k];
    if (!m.live) {
      answered(c, true, "set_parameter on no object");
      return;
    }
    // The outcome the decisions give, as far as the host can tell it in advance.
    Model next = m;
    bool accepted = false;
    if (!absent_name && nm == "InternalPoints" && !no_reals) {
      const double t = std::trunc(value);
      if (t >= 0.0 && t <= kMaxNodalPoints - end_points(m.boundary)) {
        next.n = static_cast<int>(t);
        accepted = true;
      }
    } else if (!absent_name && nm == "Boundary" && !no_texts && !absent_text) {
      const int extra = end_points(tx);
      if (extra >= 0 && m.n + extra <= kMaxNodalPoints) {
        next.boundary = tx;
        accepted = true;
      }
    } else if (!absent_name && (nm == "alfa" || nm == "beta") && !no_reals) {
      if (std::isfinite(value) && value > -1.0) {
        (nm == "alfa" ? next.alfa : next.beta) = value;
        accepted = true;
      }
    }
    if (!accepted) {
      answered(c, true, "refused parameter");
      if (std::strcmp(c.message, "invalid parameter for OCFEM Object") != 0) {
        fail("refusal message", c.message);
      }
      if (!m.computed) m.computed = true;  // the results are made from the old parameters
      check_counts(k);
      return;
    }
    if (c.status == 2) {
      // The buffers could not be obtained: everything stays as it was.
      check_counts(k);
      return;
    }
    answered(c, false, "accepted parameter");
    ++computations_;
    next.computed = true;
    m = next;
    check_counts(k);
    check_nodes(k);
  }

  void check_counts(int k) {
    const Model& m = models_[k];
    const double n = value_of(k, 1, "InternalPoints");
    const double N = value_of(k, 5, "NodalPoints");
    if (n != m.n) fail("InternalPoints", std::to_string(n) + " vs " + std::to_string(m.n));
    if (N != m.n + end_points(m.boundary)) {
      fail("NodalPoints", std::to_string(N) + " for n " + std::to_string(m.n) + " " + m.boundary);
    }
  }

  double value_of(int k, int id, const char* what) {
    Call c;
    double out[2] = {kGuard, kGuard};
    api_.calc(&slots_[k], "", &id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              out, nullptr, nullptr, &c.status, c.message);
    answered(c, false, what);
    if (out[1] != kGuard) fail("count written past one double", what);
    return out[0];
  }

  // Within the weights' range and moderate n the nodes lie in [0, 1] and ascend.
  void check_nodes(int k) {
    const Model& m = models_[k];
    if (!(m.alfa > -1.0 && m.alfa <= 10.0 && m.beta > -1.0 && m.beta <= 10.0 && m.n <= 60)) {
      return;
    }
    const int N = m.n + end_points(m.boundary);
    std::vector<double> x(static_cast<size_t>(N) + 1, kGuard);
    Call c;
    int id = 0;
    api_.calc(&slots_[k], "roots", &id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, x.data(), nullptr, nullptr, &c.status, c.message);
    answered(c, false, "roots");
    if (x[N] != kGuard) fail("roots written past N");
    for (int i = 0; i < N; ++i) {
      if (!(x[i] >= 0.0 && x[i] <= 1.0)) fail("node outside [0, 1]", describe(m, i, x[i]));
      if (i > 0 && !(x[i - 1] < x[i])) fail("nodes do not ascend", describe(m, i, x[i]));
    }
  }

  static std::string describe(const Model& m, int i, double v) {
    char buffer[200];
    std::snprintf(buffer, sizeof buffer, "n=%d %s alfa=%.17g beta=%.17g index %d value %.17g", m.n,
                  m.boundary.c_str(), m.alfa, m.beta, i, v);
    return buffer;
  }

  static const char* const* method_names() {
    static const char* const names[] = {"roots",    "InternalPoints", "matrixA",  "matrixB",
                                        "Lagrange", "NodalPoints",    "Roots",    "lagrange",
                                        "roots ",   "matrix",         "%s%s%s%n", ""};
    return names;
  }
  static constexpr size_t kMethodNames = 12;

  static int expected_id(const std::string& name, bool absent) {
    if (absent) return 65535;
    for (int id = 0; id < 6; ++id) {
      if (name == method_names()[id]) return id;
    }
    return 65535;
  }

  int identifier(Bytes& in) {
    static const int ids[] = {0,
                              1,
                              2,
                              3,
                              4,
                              5,
                              65535,
                              6,
                              -1,
                              std::numeric_limits<int>::min(),
                              std::numeric_limits<int>::max(),
                              65534,
                              65536};
    const std::uint8_t choice = in.byte();
    if (choice < 3 * (sizeof ids / sizeof ids[0]))
      return ids[choice % (sizeof ids / sizeof ids[0])];
    return in.raw<int>();
  }

  void check_method(int k, Bytes& in) {
    bool absent = false;
    const std::string nm = name(in, method_names(), kMethodNames, absent);
    Call c;
    int id = -5, inputs = -5, outputs = -5;
    api_.check_method(slot(k), absent ? nullptr : nm.c_str(), &id, &inputs, &outputs, &c.status,
                      c.message);
    if (!models_[k].live) {
      answered(c, true, "check_method on no object");
      return;
    }
    const int want = expected_id(nm, absent);
    if (id != want) fail("check_method identifier", nm);
    answered(c, want == 65535, "check_method");
    if (want == 65535) {
      if (inputs != -5 || outputs != -5) fail("counts written for an unknown name");
      return;
    }
    if (inputs != (want == 4 ? 1 : 0) || outputs != 1) fail("check_method counts", nm);
  }

  // The method a call selects, -1 for none that answers, -2 for a not-found failure.
  static int selected(int id, const std::string& nm, bool absent) {
    if (id == 65535) return -2;
    if (id < 0 || id > 5) return -1;
    if (id == 0) {
      const int found = expected_id(nm, absent);
      return found == 65535 ? -2 : found;
    }
    return id;
  }

  int expected_length(int k, int method) const {
    const Model& m = models_[k];
    const int N = m.n + end_points(m.boundary);
    if (method == 2 || method == 3) return N * N;
    if (method == 1 || method == 5) return 1;
    return N;
  }

  void method_details(int k, Bytes& in) {
    bool absent = false;
    const std::string nm = name(in, method_names(), kMethodNames, absent);
    const int id = identifier(in);
    Call c;
    int inputLength = -5, outputLength = -5;
    api_.method_details(slot(k), absent ? nullptr : nm.c_str(), &id, nullptr, &inputLength, nullptr,
                        nullptr, nullptr, &outputLength, nullptr, nullptr, nullptr, &c.status,
                        c.message);
    if (!models_[k].live) {
      answered(c, true, "method_details on no object");
      return;
    }
    const int method = selected(id, nm, absent);
    answered(c, method == -2, "method_details");
    if (method < 0) {
      if (inputLength != -5 || outputLength != -5) fail("lengths written without a method");
      return;
    }
    if (outputLength != expected_length(k, method)) fail("output length", nm);
    if (inputLength != (method == 4 ? 1 : -5)) fail("input length", nm);
  }

  void calc(int k, Bytes& in) {
    bool absent = false;
    const std::string nm = name(in, method_names(), kMethodNames, absent);
    const int id = identifier(in);
    const double input = real(in);
    const int method = models_[k].live ? selected(id, nm, absent) : -1;
    const int room = method >= 0 ? expected_length(k, method) : 4;
    if (room > 4'000'000) return;  // the largest matrices are for the allocation tests
    std::vector<double> out(static_cast<size_t>(room) + 8, kGuard);
    Call c;
    api_.calc(slot(k), absent ? nullptr : nm.c_str(), &id, nullptr, nullptr, nullptr, &input,
              nullptr, nullptr, nullptr, out.data(), nullptr, nullptr, &c.status, c.message);
    if (!models_[k].live) {
      answered(c, true, "calc on no object");
      return;
    }
    const bool needs_results = method == 0 || method == 2 || method == 3 || method == 4;
    const bool no_results = needs_results && !models_[k].computed;
    answered(c, method == -2 || no_results, "calc");
    for (size_t i = static_cast<size_t>(room); i < out.size(); ++i) {
      if (out[i] != kGuard) fail("calc wrote past the reported length", nm);
    }
    if (method < 0 || no_results) {
      for (double v : out) {
        if (v != kGuard) fail("calc wrote without a method or results", nm);
      }
    }
  }

  const Api& api_;
  void* slots_[kObjects] = {nullptr, nullptr, nullptr, nullptr};
  void* null_slot_ = nullptr;
  Model models_[kObjects];
  int computations_ = 0;
};

}  // namespace fuzz

#endif
