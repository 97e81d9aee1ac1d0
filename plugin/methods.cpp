// The method catalogue: names to identifiers, lengths, and the copying out of results.
#include <cstdio>
#include <cstring>

#include "ocfem_object.hpp"

namespace ocfem {

namespace {

constexpr char kNotFound[] = "method '%s' not found";
constexpr char kNoResults[] = "no results for method '%s': set a parameter first";
constexpr char kMissingArgument[] = "missing argument for method '%s'";

enum Method : MethodId {
  kRoots = OCFEM_METHOD_ROOTS,
  kInternalPoints = OCFEM_METHOD_INTERNAL_POINTS,
  kMatrixA = OCFEM_METHOD_MATRIX_A,
  kMatrixB = OCFEM_METHOD_MATRIX_B,
  kLagrange = OCFEM_METHOD_LAGRANGE,
  kNodalPoints = OCFEM_METHOD_NODAL_POINTS,
  kWeights = OCFEM_METHOD_WEIGHTS,
  kLagrangeDerivative = OCFEM_METHOD_LAGRANGE_DERIVATIVE,
  kLagrangeSecondDerivative = OCFEM_METHOD_LAGRANGE_SECOND_DERIVATIVE,
  kNotFoundId = OCFEM_METHOD_NOT_FOUND,
};

constexpr MethodId kLastMethod = kLagrangeSecondDerivative;

struct MethodEntry {
  const char* name;
  Method id;
};

// In the order in which a name is compared: the six original methods first.
constexpr MethodEntry kMethods[] = {
    {"roots", kRoots},
    {"matrixA", kMatrixA},
    {"matrixB", kMatrixB},
    {"Lagrange", kLagrange},
    {"InternalPoints", kInternalPoints},
    {"NodalPoints", kNodalPoints},
    {"weights", kWeights},
    {"LagrangeDerivative", kLagrangeDerivative},
    {"LagrangeSecondDerivative", kLagrangeSecondDerivative},
};

MethodId look_up(const char* name) {
  if (!name) return kNotFoundId;
  for (const MethodEntry& entry : kMethods) {
    if (same_text(name, entry.name)) return entry.id;
  }
  return kNotFoundId;
}

const char* name_of(MethodId id) {
  for (const MethodEntry& entry : kMethods) {
    if (entry.id == id) return entry.name;
  }
  return "";
}

// Results leave as block copies. The small ones, the common case, as a loop the compiler keeps
// inline: a call into the C library's memmove costs more than copying a few dozen doubles.
constexpr std::size_t kInlineCopy = 64;

void copy_out(const double* from, std::size_t count, double* to) {
  if (count <= kInlineCopy) {
    for (std::size_t k = 0; k < count; ++k)
      to[k] = from[k];
    return;
  }
  std::memcpy(to, from, count * sizeof(double));
}

// The methods that take the point x as their one input.
bool takes_point(MethodId id) {
  return id == kLagrange || id == kLagrangeDerivative || id == kLagrangeSecondDerivative;
}

// "no valid results for method '<name>': <why>"; the reason is one of the library's own texts.
OCFEM_NOINLINE void report_fault(int* status, char* message, MethodId id, Fault fault) {
  char format[128];
  std::snprintf(format, sizeof format, "no valid results for method '%%s': %s", fault_text(fault));
  report(status, message, format, name_of(id));
}

}  // namespace

void OcfemObject::check_method(const char* name, MethodId* methodId, int* inputCount,
                               int* outputCount, int* status, char* message) {
  const MethodId id = look_up(name);
  if (!methodId || (id != kNotFoundId && (!inputCount || !outputCount))) {
    report(status, message, kMissingArgument, name);
    return;
  }
  *methodId = id;
  if (id == kNotFoundId) {
    report(status, message, kNotFound, name);
    return;
  }
  *inputCount = takes_point(id) ? 1 : 0;
  *outputCount = 1;
}

bool OcfemObject::select(const char* name, const MethodId* methodId, int* status, char* message,
                         MethodId& selected) const {
  if (!methodId) {
    report(status, message, kMissingArgument, name);
    return false;
  }
  const MethodId id = *methodId;
  if (id == kNotFoundId) {
    report(status, message, kNotFound, name);
    return false;
  }
  if (id < 0 || id > kLastMethod) return false;
  selected = id == 0 ? look_up(name) : id;
  if (selected == kNotFoundId) {
    report(status, message, kNotFound, name);
    return false;
  }
  return true;
}

void OcfemObject::method_details(const char* name, const MethodId* methodId, void*,
                                 int* inputLength, void*, void*, void*, int* outputLength, void*,
                                 void*, void*, int* status, char* message) {
  MethodId id = 0;
  if (!select(name, methodId, status, message, id)) return;
  if (!outputLength || (takes_point(id) && !inputLength)) {
    report(status, message, kMissingArgument, name_of(id));
    return;
  }
  const int n = params.nodalPoints;
  switch (id) {
    case kMatrixA:
    case kMatrixB:
      *outputLength = n * n;
      break;
    case kInternalPoints:
    case kNodalPoints:
      *outputLength = 1;
      break;
    default:
      if (takes_point(id)) *inputLength = 1;
      *outputLength = n;
      break;
  }
}

// The most common call first: "roots" (identifier 0 with its name) on a node set that stands,
// straight to the copy; every other call takes the general steps.
void OcfemObject::answer(const char* name, const MethodId* methodId, const double* inputValues,
                         double* outputValues, int* status, char* message) {
  if (methodId && *methodId == kRoots && name && is_text(name, "roots") && outputValues &&
      computed_ && ensure_nodes()) {
    copy_out(buffers_.roots, static_cast<std::size_t>(params.nodalPoints), outputValues);
    return;
  }
  answer_checked(name, methodId, inputValues, outputValues, status, message);
}

void OcfemObject::answer_checked(const char* name, const MethodId* methodId,
                                 const double* inputValues, double* outputValues, int* status,
                                 char* message) {
  MethodId id = 0;
  if (!select(name, methodId, status, message, id)) return;
  if (!outputValues || (takes_point(id) && !inputValues)) {
    report(status, message, kMissingArgument, name_of(id));
    return;
  }
  if (id == kInternalPoints || id == kNodalPoints) {
    outputValues[0] = id == kInternalPoints ? params.internalPoints : params.nodalPoints;
    return;
  }
  if (!computed_) {
    report(status, message, kNoResults, name_of(id));
    return;
  }
  const std::size_t n = static_cast<std::size_t>(params.nodalPoints);
  // Every result is built on the node set; each is then judged on its own.
  if (!ensure_nodes()) {
    report_fault(status, message, id, state_.nodes.fault);
    return;
  }
  Fault fault = Fault::kNone;
  switch (id) {
    case kRoots:
      copy_out(buffers_.roots, n, outputValues);
      break;
    case kMatrixA:
    case kMatrixB: {
      const bool second = id == kMatrixB;
      if (ensure_matrix(second))
        copy_out(second ? buffers_.matrixB : buffers_.matrixA, n * n, outputValues);
      else
        fault = second ? state_.matrixB.fault : state_.matrixA.fault;
      break;
    }
    case kLagrange:
      if (n > 0) {
        if (basis_at(inputValues[0], buffers_.lagrangeValues))
          copy_out(buffers_.lagrangeValues, n, outputValues);
        else
          fault = Fault::kRange;
      }
      break;
    case kWeights:
      if (ensure_weights())
        copy_out(quadrature(), n, outputValues);
      else
        fault = state_.weights.fault;
      break;
    default: {
      // Written only once the results are known to be valid; at a node they are a row of the
      // matrix, and answer as it does (a matrix is refused only for its range).
      if (!derivatives_at(inputValues[0], id == kLagrangeSecondDerivative, outputValues))
        fault = Fault::kRange;
      break;
    }
  }
  // A point method that fails while the node set stands failed at its point: x infinite, or a
  // value there beyond the range of doubles (at a node, the row of a matrix that is).
  if (fault != Fault::kNone) report_fault(status, message, id, fault);
}

}  // namespace ocfem
