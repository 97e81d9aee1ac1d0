/* A C99 host: loads the plug-in by path, drives one whole element and checks what it gets. */
#define _POSIX_C_SOURCE 200809L
#include <math.h>
#include <stdio.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "ocfem_sivra.h"

static int failures = 0;
static int checks = 0;

static void check(int ok, const char* what) {
  ++checks;
  if (!ok) {
    ++failures;
    printf("FAILED: %s\n", what);
  }
}

static void* find(void* library, const char* name) {
#ifdef _WIN32
  FARPROC f = GetProcAddress((HMODULE)library, name);
  void* p;
  memcpy(&p, &f, sizeof p);
  return p;
#else
  return dlsym(library, name);
#endif
}

int main(int argc, char** argv) {
  if (argc < 2) {
    printf("usage: c_host LIBRARY\n");
    return 2;
  }
#ifdef _WIN32
  void* library = (void*)LoadLibraryA(argv[1]);
#else
  void* library = dlopen(argv[1], RTLD_NOW);
#endif
  if (!library) {
    printf("cannot load %s\n", argv[1]);
    return 1;
  }
  eo_create_fn create;
  eo_destroy_fn destroy;
  eo_set_parameter_fn set_parameter;
  eo_check_method_fn check_method;
  eo_method_details_fn method_details;
  eo_calc_fn calc;
  /* An object address converts to a function address only through its bytes in ISO C. */
#define LOOK_UP(fn, name)                \
  do {                                   \
    void* address = find(library, name); \
    memcpy(&fn, &address, sizeof fn);    \
  } while (0)
  LOOK_UP(create, "eo_create_");
  LOOK_UP(destroy, "eo_destroy_");
  LOOK_UP(set_parameter, "eo_set_parameter_");
  LOOK_UP(check_method, "eo_check_method_");
  LOOK_UP(method_details, "eo_method_details_");
  LOOK_UP(calc, "eo_calc_");
  check(create && destroy && set_parameter && check_method && method_details && calc,
        "six entry points");
  if (failures) return 1;

  void* handle = NULL;
  int status = 0;
  char message[OCFEM_MESSAGE_SIZE] = "";
  create(&handle, NULL, NULL);
  check(handle != NULL, "create");

  const char* boundary[1] = {"BOTH"};
  double one = 1.0, zero = 0.0;
  set_parameter(&handle, "Boundary", NULL, NULL, NULL, boundary, &status, message);
  set_parameter(&handle, "InternalPoints", NULL, NULL, &one, NULL, &status, message);
  set_parameter(&handle, "alfa", NULL, NULL, &zero, NULL, &status, message);
  set_parameter(&handle, "beta", NULL, NULL, &zero, NULL, &status, message);
  check(status == 0 && message[0] == '\0', "four parameters accepted");

  const char* names[] = {"roots",   "InternalPoints", "matrixA",
                         "matrixB", "Lagrange",       "NodalPoints"};
  const double expected[6][9] = {
      {0, 0.5, 1},           {1}, {-3, -1, 1, 4, 0, -4, -1, 1, 3}, {4, 4, 4, -8, -8, -8, 4, 4, 4},
      {0.375, 0.75, -0.125}, {3}};
  const int lengths[6] = {3, 1, 9, 9, 3, 1};
  for (int m = 0; m < 6; ++m) {
    int id = -1, inputs = -1, outputs = -1, inputLength = 0, outputLength = 0;
    check_method(&handle, names[m], &id, &inputs, &outputs, &status, message);
    check(id == m && inputs == (m == 4) && outputs == 1, names[m]);
    method_details(&handle, names[m], &id, NULL, &inputLength, NULL, NULL, NULL, &outputLength,
                   NULL, NULL, NULL, &status, message);
    check(outputLength == lengths[m], "output length");
    double out[10], at = 0.25;
    for (int i = 0; i < 10; ++i)
      out[i] = 99.0;
    calc(&handle, names[m], &id, NULL, NULL, NULL, &at, NULL, NULL, NULL, out, NULL, NULL, &status,
         message);
    for (int i = 0; i < lengths[m]; ++i)
      check(out[i] == expected[m][i], names[m]);
    check(out[lengths[m]] == 99.0, "nothing past the output length");
  }
  check(status == 0, "every method succeeded");

  int id = 0, inputs = -1, outputs = -1;
  check_method(&handle, "matrixC", &id, &inputs, &outputs, &status, message);
  check(id == OCFEM_METHOD_NOT_FOUND && status == OCFEM_STATUS_FAILED &&
            strcmp(message, "method 'matrixC' not found") == 0 && inputs == -1,
        "not found");
  destroy(&handle, NULL, NULL);

  printf("c_host: %d passed, %d failed\n", checks - failures, failures);
  return failures ? 1 : 0;
}
