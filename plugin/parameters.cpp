#include <cmath>
#include <cstring>
#include <new>

#include "numerics.hpp"
#include "ocfem_object.hpp"

namespace ocfem {

namespace {

constexpr char kInvalidParameter[] = "invalid parameter for OCFEM Object";

struct BoundaryOption {
  const char* name;
  int endPoints;
};

constexpr BoundaryOption kBoundaryOptions[] = {
    {"NONE", 0}, {"UPPER", 1}, {"LOWER", 1}, {"BOTH", 2}};

// End points that a boundary text adds, or -1 for a text that is none of the options.
int end_points(const char* text) {
  for (const BoundaryOption& option : kBoundaryOptions) {
    if (std::strcmp(text, option.name) == 0) return option.endPoints;
  }
  return -1;
}

bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// A weight exponent is stored bit for bit when a weight exists for it.
bool take_exponent(const double* realValues, double& field) {
  if (!realValues || !std::isfinite(realValues[0]) || !(realValues[0] > -1.0)) return false;
  field = realValues[0];
  return true;
}

std::unique_ptr<double[]> doubles(std::size_t count) {
  return std::unique_ptr<double[]>(new (std::nothrow) double[count]);
}

}  // namespace

bool OcfemObject::same_results(const Parameters& p) const {
  return computed_ && p.internalPoints == params.internalPoints &&
         p.nodalPoints == params.nodalPoints && same_bits(p.alfa, params.alfa) &&
         same_bits(p.beta, params.beta);
}

void OcfemObject::set_parameter(const char* name, void*, void*, const double* realValues,
                                const char* const* textValues, int* status, char* message) {
  Parameters next = params;
  bool accepted = false;
  if (name && std::strcmp(name, "InternalPoints") == 0) {
    if (realValues) {
      const double v = std::trunc(realValues[0]);
      const int extra = end_points(next.boundary);
      // The comparison also refuses NaN and both infinities.
      if (v >= 0.0 && v <= static_cast<double>(kMaxNodalPoints - extra)) {
        next.internalPoints = static_cast<std::int32_t>(v);
        accepted = true;
      }
    }
  } else if (name && std::strcmp(name, "Boundary") == 0) {
    const char* text = textValues ? textValues[0] : nullptr;
    if (text && std::memchr(text, '\0', sizeof next.boundary) != nullptr) {
      const int extra = end_points(text);
      if (extra >= 0 && next.internalPoints <= kMaxNodalPoints - extra) {
        std::memcpy(next.boundary, text, std::strlen(text) + 1);
        accepted = true;
      }
    }
  } else if (name && std::strcmp(name, "alfa") == 0) {
    accepted = take_exponent(realValues, next.alfa);
  } else if (name && std::strcmp(name, "beta") == 0) {
    accepted = take_exponent(realValues, next.beta);
  }
  if (!accepted) {
    report(status, message, "%s", kInvalidParameter);
    next = params;
  }
  // The stored boundary is always one of the options, so N follows from it and n.
  next.nodalPoints = next.internalPoints + end_points(next.boundary);

  if (same_results(next)) {
    params = next;
    return;
  }
  const int count = next.nodalPoints;
  if (count != bufferSize_ || !computed_) {
    const std::size_t n = static_cast<std::size_t>(count);
    std::unique_ptr<double[]> newRoots;
    std::unique_ptr<double[]> newA;
    std::unique_ptr<double[]> newB;
    std::unique_ptr<double[]> newValues;
    if (count > 0) {
      newRoots = doubles(n);
      newA = doubles(n * n);
      newB = doubles(n * n);
      newValues = doubles(n);
      if (!newRoots || !newA || !newB || !newValues) {
        if (accepted) report(status, message, "%s", kInvalidParameter);
        return;
      }
    }
    roots = std::move(newRoots);
    matrixA = std::move(newA);
    matrixB = std::move(newB);
    lagrangeValues = std::move(newValues);
    bufferSize_ = count;
  }
  params = next;
  computed_ = true;
  jacobi_roots(&params.internalPoints, &params.nodalPoints, &params.alfa, &params.beta,
               roots.get());
  collocation_matrices(&params.nodalPoints, roots.get(), matrixA.get(), matrixB.get());
}

}  // namespace ocfem
