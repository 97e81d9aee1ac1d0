#include "ocfem_object.hpp"

#include <cstdio>

namespace ocfem {

namespace {
constexpr std::size_t kMessageSize = 1024;
constexpr int kFailed = 2;
}  // namespace

void report(int* status, char* message, const char* format, const char* text) {
  if (status) *status = kFailed;
  if (!message) return;
  // The format is always one of the library's own; the host's text only fills its %s.
  std::snprintf(message, kMessageSize, format, text ? text : "");
}

void OcfemObject::create(void*, void*) {
  params = Parameters{};
  computed_ = false;
  bufferSize_ = 0;
}

void OcfemObject::destroy(void*, void*) {
  roots.reset();
  matrixA.reset();
  matrixB.reset();
  lagrangeValues.reset();
  computed_ = false;
  bufferSize_ = 0;
}

}  // namespace ocfem
