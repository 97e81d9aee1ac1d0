#include "ocfem_object.hpp"

#include <cstdio>

namespace ocfem {

void report(int* status, char* message, const char* format, const char* text) {
  if (status) *status = OCFEM_STATUS_FAILED;
  if (!message) return;
  // The format is always one of the library's own; the host's text only fills its %s.
  std::snprintf(message, OCFEM_MESSAGE_SIZE, format, text ? text : "");
}

const char* fault_text(Fault fault) {
  switch (fault) {
    case Fault::kCoincide:
      return "two nodes coincide in double precision";
    case Fault::kOutside:
      return "a node lies outside [0, 1] in double precision";
    case Fault::kRange:
      return "results exceed the range of doubles";
    case Fault::kNone:
      break;
  }
  return "";
}

void OcfemObject::create(void*, void*) {
  params = Parameters{};
  computed_ = false;
  buffers_ = Buffers{};
  zeros_ = Zeros{};
  state_ = State{};
  bFollowsA_ = false;
}

void OcfemObject::destroy(void*, void*) {
  // roots, matrixA, matrixB and lagrangeValues are released with the one block that holds them.
  buffers_ = Buffers{};
  computed_ = false;
  zeros_ = Zeros{};
  state_ = State{};
}

}  // namespace ocfem
