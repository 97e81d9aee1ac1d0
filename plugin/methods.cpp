#include <algorithm>
#include <cstring>

#include "numerics.hpp"
#include "ocfem_object.hpp"

namespace ocfem {

namespace {

constexpr MethodId kNotFoundId = 65535;
constexpr char kNotFound[] = "method '%s' not found";
constexpr char kNoResults[] = "no results for method '%s': set a parameter first";
constexpr char kMissingArgument[] = "missing argument for method '%s'";

enum Method : MethodId {
  kRoots = 0,
  kInternalPoints = 1,
  kMatrixA = 2,
  kMatrixB = 3,
  kLagrange = 4,
  kNodalPoints = 5,
};

struct MethodEntry {
  const char* name;
  Method id;
};

// In the order in which a name is compared.
constexpr MethodEntry kMethods[] = {
    {"roots", kRoots},
    {"matrixA", kMatrixA},
    {"matrixB", kMatrixB},
    {"Lagrange", kLagrange},
    {"InternalPoints", kInternalPoints},
    {"NodalPoints", kNodalPoints},
};

MethodId look_up(const char* name) {
  if (!name) return kNotFoundId;
  for (const MethodEntry& entry : kMethods) {
    if (std::strcmp(name, entry.name) == 0) return entry.id;
  }
  return kNotFoundId;
}

const char* name_of(MethodId id) {
  for (const MethodEntry& entry : kMethods) {
    if (entry.id == id) return entry.name;
  }
  return "";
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
  *inputCount = id == kLagrange ? 1 : 0;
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
  if (id < 0 || id > kNodalPoints) return false;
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
  if (!outputLength || (id == kLagrange && !inputLength)) {
    report(status, message, kMissingArgument, name_of(id));
    return;
  }
  const int n = params.nodalPoints;
  switch (id) {
    case kRoots:
      *outputLength = n;
      break;
    case kMatrixA:
    case kMatrixB:
      *outputLength = n * n;
      break;
    case kLagrange:
      *inputLength = 1;
      *outputLength = n;
      break;
    default:
      *outputLength = 1;
      break;
  }
}

void OcfemObject::calc(const char* name, const MethodId* methodId, void*, void*, void*,
                       const double* inputValues, void*, void*, void*, double* outputValues, void*,
                       void*, int* status, char* message) {
  MethodId id = 0;
  if (!select(name, methodId, status, message, id)) return;
  if (!outputValues || (id == kLagrange && !inputValues)) {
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
  switch (id) {
    case kRoots:
      std::copy_n(roots.get(), n, outputValues);
      break;
    case kMatrixA:
      std::copy_n(matrixA.get(), n * n, outputValues);
      break;
    case kMatrixB:
      std::copy_n(matrixB.get(), n * n, outputValues);
      break;
    default:
      lagrange_basis(&params.nodalPoints, roots.get(), inputValues, lagrangeValues.get());
      std::copy_n(lagrangeValues.get(), n, outputValues);
      break;
  }
}

}  // namespace ocfem
