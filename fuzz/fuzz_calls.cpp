// libFuzzer target: every input is a program of entry-point calls (see call_program.hpp).
#include <cstddef>
#include <cstdint>

#include "call_program.hpp"
#include "ocfem_sivra.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::Api api = {eo_create_,       eo_destroy_,        eo_set_parameter_,
                                eo_check_method_, eo_method_details_, eo_calc_};
  fuzz::Bytes bytes(data, size);
  fuzz::Program program(api);
  program.run(bytes, 256);
  return 0;
}
