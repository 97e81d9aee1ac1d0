// The six entry points: find the object through the handle slot and forward the rest unchanged.
#include <new>

#include "ocfem_object.hpp"
#include "ocfem_sivra.h"

using ocfem::OcfemObject;

namespace {

constexpr char kInvalidHandle[] = "invalid OCFEM Object handle";

OcfemObject* object_of(void** handle) {
  return handle ? static_cast<OcfemObject*>(*handle) : nullptr;
}

OcfemObject* object_or_report(void** handle, int* status, char* message) {
  OcfemObject* object = object_of(handle);
  if (!object) ocfem::report(status, message, "%s", kInvalidHandle);
  return object;
}

}  // namespace

extern "C" {

void eo_create_(void** handle, void* reserved1, void* reserved2) {
  if (!handle) return;
  OcfemObject* object = new (std::nothrow) OcfemObject;
  if (object) object->create(reserved1, reserved2);
  *handle = object;
}

void eo_destroy_(void** handle, void* reserved1, void* reserved2) {
  OcfemObject* object = object_of(handle);
  if (!object) return;
  object->destroy(reserved1, reserved2);
  delete object;
}

void eo_set_parameter_(void** handle, const char* name, void* ignored3, void* ignored4,
                       const double* realValues, const char* const* textValues, int* status,
                       char* message) {
  if (OcfemObject* object = object_or_report(handle, status, message)) {
    object->set_parameter(name, ignored3, ignored4, realValues, textValues, status, message);
  }
}

void eo_check_method_(void** handle, const char* name, int* methodId, int* inputCount,
                      int* outputCount, int* status, char* message) {
  if (OcfemObject* object = object_or_report(handle, status, message)) {
    object->check_method(name, methodId, inputCount, outputCount, status, message);
  }
}

void eo_method_details_(void** handle, const char* name, const int* methodId, void* ignored4,
                        int* inputLength, void* ignored6, void* ignored7, void* ignored8,
                        int* outputLength, void* ignored10, void* ignored11, void* ignored12,
                        int* status, char* message) {
  if (OcfemObject* object = object_or_report(handle, status, message)) {
    object->method_details(name, methodId, ignored4, inputLength, ignored6, ignored7, ignored8,
                           outputLength, ignored10, ignored11, ignored12, status, message);
  }
}

void eo_calc_(void** handle, const char* name, const int* methodId, void* ignored4, void* ignored5,
              void* ignored6, const double* inputValues, void* ignored8, void* ignored9,
              void* ignored10, double* outputValues, void* ignored12, void* ignored13, int* status,
              char* message) {
  if (OcfemObject* object = object_or_report(handle, status, message)) {
    object->calc(name, methodId, ignored4, ignored5, ignored6, inputValues, ignored8, ignored9,
                 ignored10, outputValues, ignored12, ignored13, status, message);
  }
}

}  // extern "C"
