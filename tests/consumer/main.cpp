#include <cstdio>

#include "ocfem_sivra.h"

int main() {
  void* handle = nullptr;
  eo_create_(&handle, nullptr, nullptr);
  int status = 0;
  char message[OCFEM_MESSAGE_SIZE] = "";
  const char* texts[1] = {"BOTH"};
  eo_set_parameter_(&handle, "Boundary", nullptr, nullptr, nullptr, texts, &status, message);
  const int id = OCFEM_METHOD_NODAL_POINTS;
  double N = 0.0;
  eo_calc_(&handle, "", &id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &N,
           nullptr, nullptr, &status, message);
  eo_destroy_(&handle, nullptr, nullptr);
  std::printf("NodalPoints = %g\n", N);
  return status == 0 && N == 5.0 ? 0 : 1;
}
