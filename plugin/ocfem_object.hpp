// The collocation object behind a host's handle.
//
// Its life: set_parameter validates a value, plans the buffers for the N it implies, commits both
// and marks the results stale; nothing is computed there. A call that reads a result computes
// what it needs (the node set; the matrices; the quadrature weights) once, checks it, and keeps
// it until a parameter changes. Every result is the same, bit for bit, whatever the order in
// which the host reads them.
#ifndef OCFEM_OBJECT_HPP
#define OCFEM_OBJECT_HPP

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ocfem_sivra.h"

namespace ocfem {

using MethodId = std::int32_t;

// Largest N for which N x N still fits the 32-bit output length.
constexpr int kMaxNodalPoints = 46340;

// Writes the failure status and the message made from the fixed format and its text argument,
// cut to fit OCFEM_MESSAGE_SIZE bytes; a null status or message address is left alone.
void report(int* status, char* message, const char* format, const char* text);

// The doubles of one element's block with room for `room` nodes: two matrices, the nodes, the
// Lagrange values, kWorkArrays work arrays (see OcfemObject::work) and kWorkSlack more (a
// Gauss-Legendre rule of ceil(N / 2) points takes 2 N + 2 doubles of scratch, two work arrays
// and the slack).
constexpr std::size_t kWorkArrays = 7;
constexpr std::size_t kWorkSlack = 2;
constexpr std::size_t block_doubles(std::size_t room) {
  return 2 * room * room + 2 * room + kWorkArrays * room + kWorkSlack;
}

// Elements of up to kInsideNodes nodes (with room for the end points) keep their buffers inside
// the object: creating and setting them asks nothing of the heap.
constexpr int kInsideNodes = 18;

enum class Accuracy : std::uint8_t { kStandard, kFull };

// Why the results of the current parameters cannot be handed out.
enum class Fault : std::uint8_t { kNone, kCoincide, kOutside, kRange };

const char* fault_text(Fault fault);

class OcfemObject final {
 public:
  OcfemObject() = default;

  virtual void create(void* ignored1, void* ignored2);
  virtual void destroy(void* ignored1, void* ignored2);
  virtual void set_parameter(const char* name, void* ignored2, void* ignored3,
                             const double* realValues, const char* const* textValues, int* status,
                             char* message);
  virtual void check_method(const char* name, MethodId* methodId, int* inputCount, int* outputCount,
                            int* status, char* message);
  virtual void method_details(const char* name, const MethodId* methodId, void* ignored3,
                              int* inputLength, void* ignored5, void* ignored6, void* ignored7,
                              int* outputLength, void* ignored9, void* ignored10, void* ignored11,
                              int* status, char* message);
  virtual void calc(const char* name, const MethodId* methodId, void* ignored3, void* ignored4,
                    void* ignored5, const double* inputValues, void* ignored7, void* ignored8,
                    void* ignored9, double* outputValues, void* ignored11, void* ignored12,
                    int* status, char* message);

 private:
  struct Parameters {
    std::int32_t internalPoints = 3;
    std::int32_t nodalPoints = 3;
    char boundary[8] = "NONE";
    std::int32_t endPoints = 0;  // the end points that the boundary adds to the zeros
    double alfa = 0.0;
    double beta = 0.0;
    Accuracy accuracy = Accuracy::kStandard;
  };

  // The buffers for one N: the node array, the two matrices, the Lagrange values at the point
  // last asked for, and the work arrays of N doubles each that the other results need.
  // All doubles come in one block: for small elements the one inside the object, otherwise one
  // request to the heap.
  struct Buffers {
    int size = 0;         // the N of the current parameters
    int capacity = 0;     // the N the block has room for, a little more than size
    bool inside = false;  // the block is the object's own
    bool serve(int count) const;
    std::unique_ptr<double[]> storage;       // the block, when it comes from the heap
    std::unique_ptr<int[]> storedExponents;  // and its exponent scratch
    int* exponents = nullptr;                // N ints of scratch for the fixed order's matrices
    double* roots = nullptr;
    double* matrixA = nullptr;
    double* matrixB = nullptr;
    double* lagrangeValues = nullptr;
    double* work = nullptr;
  };

  // What has been computed for the current parameters, and whether it may be handed out.
  struct State {
    bool nodes = false;
    bool baryWeights = false;
    bool matrices = false;
    bool weights = false;
    Fault fault = Fault::kNone;
    // The node set's accuracy: "STANDARD" keeps its fixed order only where that order is
    // valid; otherwise the element is computed as "FULL" throughout.
    Accuracy effective = Accuracy::kStandard;
    int baryShift = 0;
  };

  // set_parameter's steps.
  bool accept(const char* name, const double* realValues, const char* const* textValues,
              Parameters& next) const;
  bool same_results(const Parameters& p) const;
  bool obtain(int count, Buffers& fresh);

  // Results, computed when first read; each bool one returns false (and leaves state_.fault
  // set) when the results of the current parameters cannot be handed out. The checks of what is
  // already there stay inline: a read of kept results costs no further call.
  bool ensure_nodes() {
    if (!state_.nodes) compute_nodes();
    return state_.fault == Fault::kNone;
  }
  bool ensure_matrices() {
    if (state_.nodes && state_.matrices) return state_.fault == Fault::kNone;
    return compute_matrices();
  }
  bool compute_matrices();
  bool ensure_weights();
  void ensure_bary_weights();  // needed by the others; no result of its own to refuse
  void compute_nodes();

  // Method selection and the point methods.
  bool select(const char* name, const MethodId* methodId, int* status, char* message,
              MethodId& selected) const;
  bool basis_at(double x, double* values);
  bool derivatives_at(double x, bool second, double* out);

  // The work arrays inside buffers_.work.
  double* work(int k) const {
    return buffers_.work +
           static_cast<std::size_t>(k) * static_cast<std::size_t>(buffers_.capacity);
  }
  double* firstDerivatives() const { return work(0); }
  double* secondDerivatives() const { return work(1); }
  double* quadrature() const { return work(2); }   // the "weights"
  double* baryWeights() const { return work(3); }  // true weights are these times 2^baryShift
  double* baryLow() const { return work(4); }      // their low parts: w + low to ~2^-100
  double* scratch() const { return work(5); }      // two arrays for the computations

  void lay_out(Buffers& b, double* block, int* exponents, std::size_t room) const;

  Parameters params;
  bool computed_ = false;  // a parameter has been set since creation
  Buffers buffers_;
  State state_;
  double insideBlock_[block_doubles(kInsideNodes)];
  int insideExponents_[kInsideNodes];
};

}  // namespace ocfem

#endif
