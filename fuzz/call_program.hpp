// Reads bytes as a program of entry-point calls on up to four objects, makes the calls and checks
// after each one what a host may rely on. Shared by the fuzzer and the random-sequence test.
//
// The host's model of an object: its parameters as the answers left them, whether any parameter
// was ever set (results exist), and which parts of the results its reads since the last change
// may have made (nodes, matrices, quadrature weights). Every result a call hands out is compared
// with a reference: a fresh element given the same parameters and read in the canonical order
// (roots, matrixA, matrixB, weights), so that neither the history of the object nor the order of
// its reads can change a bit.
#ifndef OCFEM_FUZZ_CALL_PROGRAM_HPP
#define OCFEM_FUZZ_CALL_PROGRAM_HPP

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ocfem_sivra.h"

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
constexpr int kMessageSize = OCFEM_MESSAGE_SIZE;
constexpr int kGuardBytes = 64;
constexpr double kGuard = -31415.9265;
// Results are read, and compared with a reference element, up to this N: one call then stays
// within milliseconds.
constexpr int kMaxReadN = 200;
// Below this N the two matrices take at most 64 MiB: a refusal for memory is a broken promise.
constexpr int kMemoryRefusalN = 2048;

// The identifiers as the public header gives them to every host.
enum Method : int {
  kRoots = OCFEM_METHOD_ROOTS,
  kInternalPoints = OCFEM_METHOD_INTERNAL_POINTS,
  kMatrixA = OCFEM_METHOD_MATRIX_A,
  kMatrixB = OCFEM_METHOD_MATRIX_B,
  kLagrange = OCFEM_METHOD_LAGRANGE,
  kNodalPoints = OCFEM_METHOD_NODAL_POINTS,
  kWeights = OCFEM_METHOD_WEIGHTS,
  kDerivative = OCFEM_METHOD_LAGRANGE_DERIVATIVE,
  kSecondDerivative = OCFEM_METHOD_LAGRANGE_SECOND_DERIVATIVE,
  kMethods = OCFEM_METHOD_LAGRANGE_SECOND_DERIVATIVE + 1,
};

inline const char* method_name(int id) {
  static const char* const names[kMethods] = {
      "roots",   "InternalPoints",     "matrixA",
      "matrixB", "Lagrange",           "NodalPoints",
      "weights", "LagrangeDerivative", "LagrangeSecondDerivative"};
  return id >= 0 && id < kMethods ? names[id] : "";
}

inline bool hands_out_results(int method) {
  return method == kRoots || method == kMatrixA || method == kMatrixB || method == kLagrange ||
         method == kWeights || method == kDerivative || method == kSecondDerivative;
}

inline bool takes_a_point(int method) {
  return method == kLagrange || method == kDerivative || method == kSecondDerivative;
}

inline int end_points(const std::string& boundary) {
  if (boundary == "NONE") return 0;
  if (boundary == "UPPER" || boundary == "LOWER" || boundary == "RIGHT") return 1;
  if (boundary == "BOTH") return 2;
  return -1;
}

// The shape factor of a "Symmetry" text, or -1 for a text that is none of the options.
inline int shape_of(const std::string& symmetry) {
  if (symmetry == "NONE") return 0;
  if (symmetry == "PLANAR") return 1;
  if (symmetry == "CYLINDRICAL") return 2;
  if (symmetry == "SPHERICAL") return 3;
  return -1;
}

// Whether the zeros' weight exists: under a symmetry its exponent is beta + (a - 2) / 2.
inline bool weight_exists(double beta, int shape) {
  return shape == 0 || shape == 2 || beta + 0.5 * (shape - 2) > -1.0;
}

inline bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

inline bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && (a.empty() || !std::memcmp(a.data(), b.data(), 8 * a.size()));
}

// The parameters of one object, as the host set them.
struct Parameters {
  int n = 3;
  std::string boundary = "NONE";
  double alfa = 0.0;
  double beta = 0.0;
  std::string accuracy = "STANDARD";
  std::string symmetry = "NONE";

  int nodal_points() const { return n + end_points(boundary); }
  bool upper_end() const { return boundary == "RIGHT" || boundary == "BOTH"; }
  // Every stored value the same: nothing has changed.
  bool same_as(const Parameters& p) const {
    return n == p.n && boundary == p.boundary && same_bits(alfa, p.alfa) &&
           same_bits(beta, p.beta) && accuracy == p.accuracy && symmetry == p.symmetry;
  }
  // What the results are made from: "UPPER" and "LOWER" give the same ones.
  bool same_results_as(const Parameters& p) const {
    return n == p.n && nodal_points() == p.nodal_points() && upper_end() == p.upper_end() &&
           same_bits(alfa, p.alfa) && same_bits(beta, p.beta) && accuracy == p.accuracy &&
           symmetry == p.symmetry;
  }
};

inline std::string describe(const Parameters& p) {
  char buffer[240];
  std::snprintf(buffer, sizeof buffer, "n=%d %s alfa=%.17g beta=%.17g %s %s", p.n,
                p.boundary.c_str(), p.alfa, p.beta, p.accuracy.c_str(), p.symmetry.c_str());
  return buffer;
}

struct Call {
  int status = -77;
  char message[kMessageSize + kGuardBytes];
  Call() { std::memset(message, 'Q', sizeof message); }
};

// Status and message conventions: untouched on success; status 2 and a message terminated within
// 1024 bytes on failure, nothing written past them.
inline void answered(const Call& c, bool expect_failure, const char* what) {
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

// The answer a method that hands out results gives when the results are not valid.
inline bool no_valid_results(const Call& c, int method) {
  const std::string prefix =
      std::string("no valid results for method '") + method_name(method) + "': ";
  return c.status == 2 && std::strncmp(c.message, prefix.c_str(), prefix.size()) == 0 &&
         std::strlen(c.message) > prefix.size();
}

// One read of a method that hands out results: what came back, the conventions checked.
struct Read {
  bool ok = false;
  std::string message;
  std::vector<double> values;
};

inline Read read(const Api& api, void** slot, int method, double at, int length) {
  std::vector<double> out(static_cast<std::size_t>(length) + 8, kGuard);
  Call c;
  api.calc(slot, method_name(method), &method, nullptr, nullptr, nullptr, &at, nullptr, nullptr,
           nullptr, out.data(), nullptr, nullptr, &c.status, c.message);
  answered(c, c.status == 2, method_name(method));
  for (std::size_t i = static_cast<std::size_t>(length); i < out.size(); ++i) {
    if (!same_bits(out[i], kGuard))
      fail("calc wrote past the reported length", method_name(method));
  }
  Read r;
  r.ok = c.status != 2;
  if (!r.ok) {
    if (!no_valid_results(c, method)) fail("failure message", c.message);
    for (double v : out) {
      if (!same_bits(v, kGuard)) fail("output written on failure", method_name(method));
    }
    r.message = c.message;
    return r;
  }
  out.resize(static_cast<std::size_t>(length));
  r.values = out;
  return r;
}

inline bool all_finite(const std::vector<double>& v) {
  for (double x : v) {
    if (!std::isfinite(x)) return false;
  }
  return true;
}

// Finite, inside [0, 1], strictly ascending.
inline bool valid_nodes(const std::vector<double>& x) {
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!(x[i] >= 0.0 && x[i] <= 1.0)) return false;
    if (i > 0 && !(x[i - 1] < x[i])) return false;
  }
  return true;
}

// A fresh element with given parameters, set in the canonical order and read in the canonical
// order: roots, matrixA, matrixB, weights. Each method is judged on its own results, and its
// answer depends on the parameters alone: whether each read succeeded tells which results are
// valid, whatever an object read before.
class Reference {
 public:
  Reference(const Api& api, const Parameters& p) : api_(api), p_(p), N_(p.nodal_points()) {
    api_.create(&handle_, nullptr, nullptr);
    if (!handle_) fail("create gave no reference object");
    set_text("Boundary", p.boundary.c_str());
    set_real("InternalPoints", p.n);
    set_real("alfa", p.alfa);
    set_real("beta", p.beta);
    set_text("Accuracy", p.accuracy.c_str());
    set_text("Symmetry", p.symmetry.c_str());
    roots = read(api_, &handle_, kRoots, 0.0, N_);
    matrixA = read(api_, &handle_, kMatrixA, 0.0, N_ * N_);
    matrixB = read(api_, &handle_, kMatrixB, 0.0, N_ * N_);
    weights = read(api_, &handle_, kWeights, 0.0, N_);
    nodes_valid = roots.ok;
    a_valid = nodes_valid && matrixA.ok;
    b_valid = nodes_valid && matrixB.ok;
    weights_valid = nodes_valid && weights.ok;
    all_valid = a_valid && b_valid && weights_valid;
    if (nodes_valid && !valid_nodes(roots.values)) fail("roots handed out invalid", describe(p));
    if (matrixA.ok && !all_finite(matrixA.values)) fail("matrixA not finite", describe(p));
    if (matrixB.ok && !all_finite(matrixB.values)) fail("matrixB not finite", describe(p));
    if (weights.ok && !all_finite(weights.values)) fail("weights not finite", describe(p));
    if (nodes_valid) {
      // log2 of prod_{k != j} |x_j - x_k|, the denominators of the basis polynomials.
      log2_denominator.assign(static_cast<std::size_t>(N_), 0.0);
      for (int j = 0; j < N_; ++j) {
        for (int k = 0; k < N_; ++k) {
          if (k != j)
            log2_denominator[j] += std::log2(std::fabs(roots.values[j] - roots.values[k]));
        }
      }
    }
  }
  ~Reference() { api_.destroy(&handle_, nullptr, nullptr); }
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;

  // The point method read after the canonical reads.
  Read point(int method, double at) { return read(api_, &handle_, method, at, N_); }

  // The node whose bits equal at, or -1.
  int node_index(double at) const {
    if (!nodes_valid) return -1;
    for (int i = 0; i < N_; ++i) {
      if (same_bits(roots.values[i], at)) return i;
    }
    return -1;
  }

  // Upper bounds, as powers of two, of the basis polynomials and of their first and second
  // derivatives at a point that is no node: |l_j(x)| from the products in logarithms, and
  // |l_j'| <= |l_j| s, |l_j''| <= 2 |l_j| s^2 with s = sum_k 1 / |x - x_k|. Infinite where a
  // bound cannot be had in doubles.
  void log2_bounds(double x, double& value, double& first, double& second) const {
    double log2_numerator = 0.0, s = 0.0;
    for (int k = 0; k < N_; ++k) {
      const double d = std::fabs(x - roots.values[k]);
      log2_numerator += std::log2(d);
      s += 1.0 / d;
    }
    value = -std::numeric_limits<double>::infinity();
    for (int j = 0; j < N_; ++j) {
      const double d = std::fabs(x - roots.values[j]);
      const double v = log2_numerator - std::log2(d) - log2_denominator[j];
      if (v > value) value = v;
    }
    const double log2_s = std::log2(s);
    first = std::isfinite(log2_s) ? value + log2_s : std::numeric_limits<double>::infinity();
    second = std::isfinite(log2_s) ? value + 1.0 + 2.0 * log2_s
                                   : std::numeric_limits<double>::infinity();
  }

  const Parameters& parameters() const { return p_; }
  int nodal_points() const { return N_; }

  Read roots, matrixA, matrixB, weights;
  bool nodes_valid = false, a_valid = false, b_valid = false, weights_valid = false;
  bool all_valid = false;
  // Whether a method's own results are valid (a point method: at a node, the matrix row it is).
  bool valid_for(int method, int node) const {
    if (!nodes_valid) return false;
    switch (method) {
      case kMatrixA:
        return a_valid;
      case kMatrixB:
        return b_valid;
      case kWeights:
        return weights_valid;
      case kDerivative:
        return node < 0 || a_valid;
      case kSecondDerivative:
        return node < 0 || b_valid;
      default:
        return true;
    }
  }
  std::vector<double> log2_denominator;

 private:
  void set_real(const char* name, double value) {
    Call c;
    api_.set_parameter(&handle_, name, nullptr, nullptr, &value, nullptr, &c.status, c.message);
    if (c.status != -77) fail("reference refused", std::string(name) + " " + describe(p_));
  }
  void set_text(const char* name, const char* text) {
    Call c;
    const char* texts[1] = {text};
    api_.set_parameter(&handle_, name, nullptr, nullptr, nullptr, texts, &c.status, c.message);
    if (c.status != -77) fail("reference refused", std::string(name) + " " + describe(p_));
  }

  const Api& api_;
  Parameters p_;
  int N_;
  void* handle_ = nullptr;
};

// What the host knows of one object, from the answers it has had.
struct Model {
  bool live = false;
  bool computed = false;
  Parameters p;
};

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

  // Parameters the library took: how much of a run reached the numerics.
  int computations() const { return computations_; }
  // Results read and compared with a reference element.
  int compared_reads() const { return compared_reads_; }

 private:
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
    reference_[k].reset();
  }

  void destroy(int k) {
    void** s = slot(k);
    api_.destroy(s, nullptr, nullptr);
    models_[k].live = false;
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
                                      std::numeric_limits<double>::denorm_min(),
                                      -1.0 + 1e-15,
                                      -1.0 + 1e-13,
                                      1e6,
                                      1e78,
                                      1e153,
                                      1.0,
                                      1.0 - 0x1p-53,
                                      1e-300};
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
    static const char* const options[] = {
        "NONE",     "UPPER", "LOWER",  "BOTH",        "both",      "Both",      "none",
        "",         "BOTH ", "%s%n%x", "UPPERX",      "LOWERCASE", "SEVENCH",   "NONE\t",
        "STANDARD", "FULL",  "full",   "Standard",    "FULL ",     "STANDARDX", "FUL",
        "RIGHT",    "Right", "PLANAR", "CYLINDRICAL", "SPHERICAL", "spherical", "NONE "};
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
    static const char* const names[] = {
        "InternalPoints", "Boundary", "alfa",     "beta",      "Alfa",     "BETA",    "boundary",
        "roots",          "Accuracy", "accuracy", "Accuracy ", "Symmetry", "symmetry"};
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
    Parameters next = m.p;
    bool accepted = false;
    const bool has_text = !no_texts && !absent_text;
    if (!absent_name && nm == "InternalPoints" && !no_reals) {
      const double t = std::trunc(value);
      if (t >= 0.0 && t <= kMaxNodalPoints - end_points(m.p.boundary)) {
        next.n = static_cast<int>(t);
        accepted = true;
      }
    } else if (!absent_name && nm == "Boundary" && has_text) {
      const int extra = end_points(tx);
      if (extra >= 0 && m.p.n + extra <= kMaxNodalPoints) {
        next.boundary = tx;
        accepted = true;
      }
    } else if (!absent_name && (nm == "alfa" || nm == "beta") && !no_reals) {
      if (std::isfinite(value) && value > -1.0 &&
          (nm == "alfa" || weight_exists(value, shape_of(m.p.symmetry)))) {
        (nm == "alfa" ? next.alfa : next.beta) = value;
        accepted = true;
      }
    } else if (!absent_name && nm == "Accuracy" && has_text) {
      if (tx == "STANDARD" || tx == "FULL") {
        next.accuracy = tx;
        accepted = true;
      }
    } else if (!absent_name && nm == "Symmetry" && has_text) {
      const int shape = shape_of(tx);
      if (shape >= 0 && weight_exists(m.p.beta, shape)) {
        next.symmetry = tx;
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
      // The buffers could not be obtained: everything stays as it was. Only large matrices may
      // be refused for memory.
      if (next.nodal_points() == m.p.nodal_points() || next.nodal_points() < kMemoryRefusalN) {
        fail("accepted value refused", describe(next) + ": " + c.message);
      }
      const std::string memory = "invalid parameter for OCFEM Object: the memory for N = " +
                                 std::to_string(next.nodal_points()) + " nodes is not available";
      if (c.message != memory) fail("refusal message for memory", c.message);
      check_counts(k);
      return;
    }
    answered(c, false, "accepted parameter");
    ++computations_;
    if (!next.same_results_as(m.p)) reference_[k].reset();
    m.p = next;
    m.computed = true;
    check_counts(k);
  }

  void check_counts(int k) {
    const Model& m = models_[k];
    const double n = value_of(k, kInternalPoints, "InternalPoints");
    const double N = value_of(k, kNodalPoints, "NodalPoints");
    if (n != m.p.n) fail("InternalPoints", std::to_string(n) + " vs " + std::to_string(m.p.n));
    if (N != m.p.nodal_points()) fail("NodalPoints", std::to_string(N) + " for " + describe(m.p));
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

  static const char* const* method_names() {
    static const char* const names[] = {"roots",
                                        "InternalPoints",
                                        "matrixA",
                                        "matrixB",
                                        "Lagrange",
                                        "NodalPoints",
                                        "weights",
                                        "LagrangeDerivative",
                                        "LagrangeSecondDerivative",
                                        "Roots",
                                        "lagrange",
                                        "roots ",
                                        "matrix",
                                        "%s%s%s%n",
                                        "",
                                        "Weights",
                                        "LagrangeDerivative ",
                                        "LagrangeSecondDerivativ"};
    return names;
  }
  static constexpr size_t kMethodNames = 18;

  static int expected_id(const std::string& name, bool absent) {
    if (absent) return 65535;
    for (int id = 0; id < kMethods; ++id) {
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
                              65536,
                              7,
                              8,
                              9,
                              6,
                              7,
                              8};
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
    if (inputs != (takes_a_point(want) ? 1 : 0) || outputs != 1) fail("check_method counts", nm);
  }

  // The method a call selects, -1 for none that answers, -2 for a not-found failure.
  static int selected(int id, const std::string& nm, bool absent) {
    if (id == 65535) return -2;
    if (id < 0 || id >= kMethods) return -1;
    if (id == 0) {
      const int found = expected_id(nm, absent);
      return found == 65535 ? -2 : found;
    }
    return id;
  }

  int expected_length(int k, int method) const {
    const int N = models_[k].p.nodal_points();
    if (method == kMatrixA || method == kMatrixB) return N * N;
    if (method == kInternalPoints || method == kNodalPoints) return 1;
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
    if (inputLength != (takes_a_point(method) ? 1 : -5)) fail("input length", nm);
  }

  // The point a point method is asked about: often a node of the element, else any real.
  double point(int k, Bytes& in) {
    const std::uint8_t choice = in.byte();
    Reference* ref = reference_[k].get();
    if (choice < 96 && ref && ref->nodes_valid && ref->nodal_points() > 0) {
      const std::vector<double>& x = ref->roots.values;
      const double node = x[static_cast<std::size_t>(in.byte()) % x.size()];
      switch (choice % 4) {
        case 0:
          return std::nextafter(node, 2.0);
        case 1:
          return std::nextafter(node, -1.0);
        default:
          return node;
      }
    }
    return real(in);
  }

  Reference* reference(int k) {
    if (!reference_[k]) reference_[k].reset(new Reference(api_, models_[k].p));
    return reference_[k].get();
  }

  void calc(int k, Bytes& in) {
    bool absent = false;
    const std::string nm = name(in, method_names(), kMethodNames, absent);
    const int id = identifier(in);
    Model& m = models_[k];
    const int method = m.live ? selected(id, nm, absent) : -1;
    const bool checked = m.live && m.computed && method >= 0 && hands_out_results(method);
    if (checked && m.p.nodal_points() > kMaxReadN) return;
    Reference* ref = checked ? reference(k) : nullptr;
    const double input = takes_a_point(method) ? point(k, in) : real(in);
    const int room = method >= 0 ? expected_length(k, method) : 4;
    if (room > 4'000'000) return;  // the largest matrices are for the allocation tests
    std::vector<double> out(static_cast<size_t>(room) + 8, kGuard);
    Call c;
    api_.calc(slot(k), absent ? nullptr : nm.c_str(), &id, nullptr, nullptr, nullptr, &input,
              nullptr, nullptr, nullptr, out.data(), nullptr, nullptr, &c.status, c.message);
    if (!m.live) {
      answered(c, true, "calc on no object");
      return;
    }
    const bool no_results = method >= 0 && hands_out_results(method) && !m.computed;
    for (size_t i = static_cast<size_t>(room); i < out.size(); ++i) {
      if (out[i] != kGuard) fail("calc wrote past the reported length", nm);
    }
    if (!checked) {
      answered(c, method == -2 || no_results, "calc");
      if (no_results && std::string(c.message) != std::string("no results for method '") +
                                                      method_name(method) +
                                                      "': set a parameter first") {
        fail("no-results message", c.message);
      }
      if (method < 0 || no_results) {
        for (double v : out) {
          if (v != kGuard) fail("calc wrote without a method or results", nm);
        }
      }
      return;
    }
    answered(c, c.status == 2, "calc");
    out.resize(static_cast<size_t>(room));
    check_result(k, *ref, method, input, c, out);
  }

  // A result read from an object, against what its reference says of the same parameters.
  void check_result(int k, Reference& ref, int method, double x, const Call& c,
                    const std::vector<double>& out) {
    Model& m = models_[k];
    const std::string what = std::string(method_name(method)) + " " + describe(m.p);
    const int node = takes_a_point(method) ? ref.node_index(x) : -1;
    ++compared_reads_;

    if (c.status == 2) {
      if (!no_valid_results(c, method)) fail("failure message", what + ": " + c.message);
      for (double v : out) {
        if (!same_bits(v, kGuard)) fail("output written on failure", what);
      }
      // A point method fails alone where x is infinite or a value there leaves the range of
      // doubles: the element's other results stand, and the reference fails there alike.
      if (takes_a_point(method) && node < 0 && ref.nodes_valid &&
          std::string(c.message) == std::string("no valid results for method '") +
                                        method_name(method) +
                                        "': results exceed the range of doubles") {
        if (ref.point(method, x).ok) fail("a point refused where the reference has values", what);
        return;
      }
      if (ref.valid_for(method, node)) {
        fail("no valid results where the reference has them", what + ": " + c.message);
      }
      return;
    }
    if (!ref.valid_for(method, node)) fail("results handed out that the reference refuses", what);
    if (!ref.nodes_valid) fail("results handed out where the nodes are not valid", what);

    switch (method) {
      case kRoots:
        if (!same_bits(out, ref.roots.values)) fail("roots differ from the reference", what);
        break;
      case kMatrixA:
      case kMatrixB: {
        const Read& r = method == kMatrixA ? ref.matrixA : ref.matrixB;
        if (!same_bits(out, r.values)) fail("matrix differs from the reference", what);
        break;
      }
      case kWeights:
        if (!all_finite(out)) fail("weights not finite", what);
        if (!same_bits(out, ref.weights.values)) {
          fail("weights differ from the reference", what);
        }
        check_weight_sum(m.p, ref.roots.values, out);
        break;
      default:
        check_point(ref, method, x, node, out, what);
        break;
    }
  }

  // The weights integrate the constant 1: they sum to 1 (1 / a under a symmetry) within the
  // rounding of their sizes, also where two nodes lie a few ulps apart (as a zero next to the
  // end point 1 for alfa near -1): each weight is the integral of the basis of the double nodes
  // to a few ulps.
  static void check_weight_sum(const Parameters& p, const std::vector<double>& x,
                               const std::vector<double>& w) {
    if (w.empty() || p.alfa > 10.0 || p.beta > 10.0 || p.n > 60) return;
    if (x.size() != w.size()) return;
    double sum = 0.0, size = 0.0;
    for (double v : w) {
      sum += v;
      size += std::fabs(v);
    }
    // Under a symmetry they integrate over the volume element: the sum is 1 / a.
    const int shape = shape_of(p.symmetry);
    const double total = shape > 0 ? 1.0 / shape : 1.0;
    if (!(std::fabs(sum - total) <= 1e-9 * size)) {
      fail("weights do not sum to their total", describe(p) + " sum " + std::to_string(sum));
    }
  }

  void check_point(Reference& ref, int method, double x, int node, const std::vector<double>& out,
                   const std::string& what) {
    if (std::isnan(x)) {
      for (double v : out) {
        if (!std::isnan(v)) fail("a value at NaN is not NaN", what);
      }
    } else if (!all_finite(out)) {
      fail("point values handed out that are not finite", what);
    }
    if (node >= 0) {
      const int N = ref.nodal_points();
      if (method == kLagrange) {
        for (int j = 0; j < N; ++j) {
          if (out[j] != (j == node ? 1.0 : 0.0)) fail("Lagrange at a node is no unit vector", what);
        }
      } else {
        const Read& matrix = method == kDerivative ? ref.matrixA : ref.matrixB;
        for (int j = 0; j < N; ++j) {
          if (!same_bits(out[j], matrix.values[node + j * N])) {
            fail("derivative at a node differs from the matrix row", what);
          }
        }
      }
    } else if (x >= 0.0 && x <= 1.0 && ref.nodal_points() > 0) {
      double value = 0.0, first = 0.0, second = 0.0;
      ref.log2_bounds(x, value, first, second);
      const double bound = method == kLagrange ? value : method == kDerivative ? first : second;
      if (bound < 1000.0 && !all_finite(out)) {
        fail("point values not finite where the true ones are", what + " x " + std::to_string(x));
      }
    }
    if (ref.all_valid) {
      const Read again = ref.point(method, x);
      if (!again.ok) fail("reference refuses a point its results allow", what);
      if (!same_bits(out, again.values)) fail("point values differ from the reference", what);
    }
  }

  const Api& api_;
  void* slots_[kObjects] = {nullptr, nullptr, nullptr, nullptr};
  void* null_slot_ = nullptr;
  Model models_[kObjects];
  std::unique_ptr<Reference> reference_[kObjects];
  int computations_ = 0;
  int compared_reads_ = 0;
};

}  // namespace fuzz

#endif
