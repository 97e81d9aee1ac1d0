# pellet as a user meets it:
# - at phi = 1, one element, n = 10, its effectiveness factor by quadrature with the plug-in's
#   weights is within 1e-12 of tanh(phi) / phi, and the CSV has the header and one row;
# - a thousand elements at phi = 50 come out within 1e-9 (the sparse solver at size);
# - at phi = 1e9, where eta = 1e-9 and a few elements cannot resolve the boundary layer, the
#   error is reported relative to eta (about 1), not as an absolute 1e-9;
# - its refusals name the reason and exit with the status the README gives them.
#   cmake -DPELLET=<pellet> [-DEMULATOR=wine] -DWORK=<scratch folder> -P tests/check_pellet.cmake
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/wine_output.cmake)
set(header "phi,n,E,node_error,eta_flux,eta_flux_relative_error,eta_weights,eta_weights_relative_error")
set(number "([^,\n]+)")

# run(<prefix> args...): sets <prefix>_rc, <prefix>_out, <prefix>_err (through files: under
# Wine a pipe stays open while the wineserver lingers).
function(run prefix)
  execute_process(COMMAND ${EMULATOR} ${PELLET} ${ARGN} RESULT_VARIABLE rc
                  OUTPUT_FILE ${WORK}/stdout ERROR_FILE ${WORK}/stderr)
  file(READ ${WORK}/stdout out)
  file(READ ${WORK}/stderr err)
  string(REPLACE "\r\n" "\n" out "${out}")
  string(REPLACE "\r\n" "\n" err "${err}")
  without_wine_lines(err)
  set(${prefix}_rc "${rc}" PARENT_SCOPE)
  set(${prefix}_out "${out}" PARENT_SCOPE)
  set(${prefix}_err "${err}" PARENT_SCOPE)
endfunction()

# row(<phi> <n> <E> args...): one CSV row; sets node_error, flux_error, weights_error.
function(row phi n E)
  run(r --phi ${phi} --points ${n} --elements=${E} --csv ${ARGN})
  string(REPLACE "+" "[+]" shown "${phi}")
  set(pattern "^${header}\n${shown},${n},${E},${number},${number},${number},${number},${number}\n$")
  if(NOT r_rc EQUAL 0 OR NOT r_out MATCHES "${pattern}")
    message(FATAL_ERROR "pellet --phi ${phi} --points ${n} --elements ${E} --csv ${ARGN}: "
                        "exit ${r_rc}\n${r_out}${r_err}")
  endif()
  set(node_error "${CMAKE_MATCH_1}" PARENT_SCOPE)
  set(flux_error "${CMAKE_MATCH_3}" PARENT_SCOPE)
  set(weights_error "${CMAKE_MATCH_5}" PARENT_SCOPE)
endfunction()

foreach(accuracy STANDARD FULL)
  row(1 10 1 --accuracy ${accuracy})
  if(NOT weights_error LESS 1e-12 OR NOT node_error LESS 1e-12)
    message(FATAL_ERROR "pellet (${accuracy}): eta by the weights is off by ${weights_error}, "
                        "the nodes by ${node_error}")
  endif()
  message(STATUS "${accuracy}: eta by the weights off by ${weights_error}")
endforeach()

row(50 9 1000)
if(NOT flux_error LESS 1e-9 OR NOT weights_error LESS 1e-9 OR NOT node_error LESS 1e-9)
  message(FATAL_ERROR "pellet at 1000 elements: eta off by ${flux_error} and ${weights_error}, "
                      "the nodes by ${node_error}")
endif()

row(1e+09 9 10)
if(NOT flux_error GREATER 0.5 OR NOT weights_error GREATER 0.5)
  message(FATAL_ERROR "pellet at phi = 1e9: eta's errors ${flux_error} and ${weights_error} "
                      "are not relative to eta = 1e-9")
endif()

# Refusals: arguments | exit status | a regular expression stderr must match.
set(cases
  "--points 46339|1|^pellet: the library refused --points 46339 \\(invalid parameter for OCFEM Object\\): n is accepted from 0 to 46338 with \"BOTH\""
  "--accuracy full|1|^pellet: the library refused --accuracy full \\(invalid parameter for OCFEM Object\\): the texts accepted are \"STANDARD\" and \"FULL\", case-sensitive \\(write \"FULL\"\\)\n$"
  "--points 9 --elements 1000000000|3|^pellet: n = 9, E = 1000000000: its matrix alone needs [0-9.]+ TB, more than the machine's [^\n]+ of physical memory\n$"
  "--elements 0|2|^pellet: --elements: must be at least 1: 0\n"
  "--phi 1e300|2|^pellet: --phi: must be from 1e-150 to 1e150, so that phi\\^2 is a normal double: 1e300\n"
  "--phi 0|2|^pellet: --phi: must be from 1e-150 to 1e150")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 arguments)
  list(GET fields 1 status)
  list(GET fields 2 pattern)
  separate_arguments(arguments UNIX_COMMAND "${arguments}")
  run(r --phi 1 ${arguments})
  if(NOT r_rc STREQUAL status OR NOT r_err MATCHES "${pattern}")
    message(SEND_ERROR "pellet ${arguments}: exit ${r_rc} (expected ${status}), stderr\n${r_err}"
                       "does not match ${pattern}")
  endif()
endforeach()
