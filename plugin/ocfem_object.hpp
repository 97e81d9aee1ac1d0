// The collocation object behind a host's handle.
//
// Its life: set_parameter validates a value, plans the buffers for the n it implies, commits both
// and marks the results stale; nothing is computed there. A call that reads a result computes
// that result alone (with what it is built on: the zeros, the node set, the barycentric
// weights), checks it, and keeps it until a parameter it depends on changes. Each method is
// judged on its own results, and every result and answer is the same, bit for bit, whatever the
// order in which the host reads them.
#ifndef OCFEM_OBJECT_HPP
#define OCFEM_OBJECT_HPP

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/cpu_variants.hpp"
#include "ocfem_sivra.h"

namespace ocfem {

using MethodId = std::int32_t;

// Largest N for which N x N still fits the 32-bit output length.
constexpr int kMaxNodalPoints = 46340;

// Writes the failure status and the message made from the fixed format and its text argument,
// cut to fit OCFEM_MESSAGE_SIZE bytes; a null status or message address is left alone.
void report(int* status, char* message, const char* format, const char* text);

// The doubles of one element's block with room for `room` nodes: two matrices, the nodes, the
// Lagrange values, kWorkArrays work arrays (see OcfemObject::work) and kWorkSlack more (the
// Gauss-Legendre rule of N + 1 points behind a sphere's weights takes 4 N + 4 doubles of
// scratch: the last four work arrays and the slack).
constexpr std::size_t kWorkArrays = 12;
constexpr std::size_t kWorkSlack = 4;
constexpr std::size_t block_doubles(std::size_t room) {
  return 2 * room * room + 2 * room + kWorkArrays * room + kWorkSlack;
}

// Nodes beyond n that the buffers make room for: the end points that "Boundary" may add.
constexpr int kEndPointRoom = 2;

// Elements of up to kInsideNodes nodes (with room for the end points) keep their buffers inside
// the object: creating and setting them asks nothing of the heap.
constexpr int kInsideNodes = 18;

enum class Accuracy : std::uint8_t { kStandard, kFull };

// Why the results of the current parameters cannot be handed out.
enum class Fault : std::uint8_t { kNone, kCoincide, kOutside, kRange };

const char* fault_text(Fault fault);

// Whether text is the string literal, byte for byte, read no further than the first byte that
// differs. Inline, and for a literal of known length unrolled: a call into the C library would
// cost more than the few bytes of a name.
template <std::size_t Length>
inline bool is_text(const char* text, const char (&literal)[Length]) {
  for (std::size_t k = 0; k < Length; ++k) {
    if (text[k] != literal[k]) return false;
  }
  return true;
}

// The same for a string from a table.
inline bool same_text(const char* text, const char* other) {
  for (; *other != '\0'; ++text, ++other) {
    if (*text != *other) return false;
  }
  return *text == '\0';
}

class OcfemObject final {
 public:
  OcfemObject() = default;

  virtual void create(void* ignored1, void* ignored2);
  virtual void destroy(void* ignored1, void* ignored2);
  virtual void set_parameter(const char* name, void* /*ignored2*/, void* /*ignored3*/,
                             const double* realValues, const char* const* textValues, int* status,
                             char* message) {
    assign(name, realValues, textValues, status, message);
  }
  virtual void check_method(const char* name, MethodId* methodId, int* inputCount, int* outputCount,
                            int* status, char* message);
  virtual void method_details(const char* name, const MethodId* methodId, void* ignored3,
                              int* inputLength, void* ignored5, void* ignored6, void* ignored7,
                              int* outputLength, void* ignored9, void* ignored10, void* ignored11,
                              int* status, char* message);
  virtual void calc(const char* name, const MethodId* methodId, void* /*ignored3*/,
                    void* /*ignored4*/, void* /*ignored5*/, const double* inputValues,
                    void* /*ignored7*/, void* /*ignored8*/, void* /*ignored9*/,
                    double* outputValues, void* /*ignored11*/, void* /*ignored12*/, int* status,
                    char* message) {
    answer(name, methodId, inputValues, outputValues, status, message);
  }

 private:
  // The work of set_parameter and calc, without the arguments they ignore. The two operations
  // forward here from the header, so that the exported functions, which inline them, pass six
  // arguments on rather than copy their fourteen once more.
  void assign(const char* name, const double* realValues, const char* const* textValues,
              int* status, char* message);
  void answer(const char* name, const MethodId* methodId, const double* inputValues,
              double* outputValues, int* status, char* message);
  OCFEM_NOINLINE void answer_checked(const char* name, const MethodId* methodId,
                                     const double* inputValues, double* outputValues, int* status,
                                     char* message);

  struct Parameters {
    std::int32_t internalPoints = 3;
    std::int32_t nodalPoints = 3;
    std::int32_t endPoints = 0;  // the end points that "Boundary" adds to the zeros
    bool upperEnd = false;       // whether 1 is one of them
    std::int8_t shape = 0;       // "Symmetry": 0 none, 1 slab, 2 cylinder, 3 sphere
    double alfa = 0.0;
    double beta = 0.0;
    Accuracy accuracy = Accuracy::kStandard;
    // The node array's layout: the end point 0 before the zeros, the end point 1 after them.
    bool lower_end() const { return nodalPoints - internalPoints == (upperEnd ? 2 : 1); }
    bool upper_end() const { return upperEnd && nodalPoints > internalPoints; }
  };

  // The buffers for one n: the zeros with a slot for an end point on either side (the node
  // array is a view of them), the two matrices, the Lagrange values at the point last asked for,
  // and the work arrays of N doubles each that the other results need. All doubles come in one
  // block: for small elements the one inside the object, otherwise one request to the heap. The
  // block has room for every boundary of its n: a "Boundary" change keeps it, and the zeros.
  struct Buffers {
    int size = 0;         // the N of the current parameters
    int capacity = 0;     // the nodes the block has room for: n + kEndPointRoom, or a little more
    bool inside = false;  // the block is the object's own
    bool serve(int internalPoints) const;
    std::unique_ptr<double[]> storage;       // the block, when it comes from the heap
    std::unique_ptr<int[]> storedExponents;  // and its exponent scratch
    int* exponents = nullptr;                // N ints of scratch for the fixed order's matrices
    double* nodeSlots = nullptr;             // the end point 0, the n zeros, the end point 1
    double* roots = nullptr;                 // the node array, inside nodeSlots
    double* matrixA = nullptr;
    double* matrixB = nullptr;
    double* lagrangeValues = nullptr;
    double* work = nullptr;
  };

  // One method's result: computed for the current parameters, and whether it may be handed out.
  struct Result {
    bool computed = false;
    Fault fault = Fault::kNone;
    bool ready() const { return fault == Fault::kNone; }
  };

  // The zeros, which depend on n, alfa, beta and "Accuracy" alone; kept over a "Boundary" change.
  struct Zeros {
    Result check;  // finite, inside [0, 1], strictly ascending
    // "STANDARD" keeps its fixed order only where that order is valid; otherwise the element is
    // computed as "FULL" throughout.
    Accuracy effective = Accuracy::kStandard;
  };

  // Whether the fixed order's matrices, which come together, were valid for this node set.
  enum class FixedOrder : std::uint8_t { kUntried, kValid, kInvalid };

  // What has been computed on the current node set.
  struct State {
    Result nodes;
    bool baryWeights = false;
    bool baryUnderflow = false;  // a scaled weight is 0: the weights span more than the doubles
    bool baryBounded = false;    // every true weight below 2^kBoundedWeight (results.cpp)
    int baryShift = 0;
    FixedOrder fixedOrder = FixedOrder::kUntried;
    bool keptForB = false;  // A's barycentric pass left in B and keptRows() what B's needs
    bool readB = false;     // "matrixB" has been read on this node set
    Result matrixA;
    Result matrixB;
    Result weights;
  };

  // set_parameter's steps.
  bool accept(const char* name, const double* realValues, const char* const* textValues,
              Parameters& next) const;
  static bool weight_exists(const Parameters& p);
  bool same_results(const Parameters& p) const;
  bool same_zeros(const Parameters& p) const;
  bool obtain(const Parameters& next, Buffers& fresh);
  bool change_boundary(const char* const* textValues);
  OCFEM_NOINLINE void assign_checked(const char* name, const double* realValues,
                                     const char* const* textValues, int* status, char* message);

  // Results, computed when first read; each bool one returns whether its result may be handed
  // out (its fault says why not). The checks of what is already there stay inline: a read of
  // kept results costs no further call.
  bool ensure_nodes() {
    if (!state_.nodes.computed) place_nodes();
    return state_.nodes.ready();
  }
  bool ensure_matrix(bool second) {
    state_.readB |= second;
    const Result& r = second ? state_.matrixB : state_.matrixA;
    if (!r.computed) compute_matrix(second);
    return r.ready();
  }
  bool ensure_weights() {
    if (!state_.weights.computed) compute_weights();
    return state_.weights.ready();
  }
  void compute_zeros();
  void place_nodes();
  void compute_matrix(bool second);
  void compute_matrix_in_u(bool second);
  // Whether the host read "matrixB" on the node set that is about to be left, for the next
  // one's "matrixA" read; a node set whose matrices were not read says nothing.
  void note_matrix_reads() {
    if (state_.matrixA.computed) bFollowsA_ = state_.readB;
  }
  void compute_weights();
  void ensure_bary_weights();  // needed by the others; no result of its own to refuse

  // Method selection and the point methods.
  bool select(const char* name, const MethodId* methodId, int* status, char* message,
              MethodId& selected) const;
  bool basis_at(double x, double* values);
  bool basis_on_nodes(double at, double* values);
  bool basis_values(double x, double* values);
  bool derivatives_at(double x, bool second, double* out);
  bool derivatives_off_nodes(double at, bool first, bool second);

  // The work arrays inside buffers_.work.
  double* work(int k) const {
    return buffers_.work +
           static_cast<std::size_t>(k) * static_cast<std::size_t>(buffers_.capacity);
  }
  double* firstDerivatives() const { return work(0); }
  double* secondDerivatives() const { return work(1); }
  double* quadrature() const { return work(2); }      // the "weights"
  double* baryWeights() const { return work(3); }     // true weights are these times 2^baryShift
  double* baryLow() const { return work(4); }         // their low parts: w + low to ~2^-100
  double* symmetricNodes() const { return work(5); }  // the nodes in x under "Symmetry"
  double* keptRows() const { return work(6); }        // two: what A's pass leaves for B's
  double* scratch() const { return work(8); }         // four arrays for the computations

  // The nodes the basis is built on: the node array itself, or under "Symmetry" the nodes in
  // u = x^2, which the slots hold (the node array is then their square roots).
  const double* basisNodes() const {
    return params.shape ? buffers_.nodeSlots + (params.lower_end() ? 0 : 1) : buffers_.roots;
  }
  // The exponent of x (of u under "Symmetry") in the weight of the zeros.
  double zerosBeta() const;

  // Symmetric collocation (symmetry.cpp): the node array in x from the nodes in u, the matrices'
  // transform, the point at which the basis in u is taken for the point x, and the point
  // derivatives in x.
  void symmetric_node_array();
  void symmetric_matrices_from_u();
  double symmetric_point(double x) const;
  bool symmetric_derivatives_at(double x, bool second, double* out);
  void matrix_row(int row, bool negate, bool second, double* out) const;

  void lay_out(Buffers& b, double* block, int* exponents, std::size_t room) const;

  Parameters params;
  bool computed_ = false;  // a parameter has been set since creation
  Buffers buffers_;
  Zeros zeros_;
  State state_;
  // On the last node set whose matrices were read, "matrixB" was read as well: a "matrixA" read
  // then forms both at once, which costs less than A's pass and B's apart.
  bool bFollowsA_ = false;
  double insideBlock_[block_doubles(kInsideNodes)];
  int insideExponents_[kInsideNodes];
};

}  // namespace ocfem

#endif
