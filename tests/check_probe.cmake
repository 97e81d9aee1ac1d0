# ocfem-probe as a user meets it: options in both spellings, help and version on stdout, errors
# that name the option, the library's refusals and the loader's messages, and JSON that holds
# what was asked for.
#   cmake -DPROBE=<ocfem-probe> [-DEMULATOR=wine] -DVERSION=0.3.0 -DFOREIGN=<a library that is
#         not the plug-in> -DWORK=<scratch folder> -P tests/check_probe.cmake
file(MAKE_DIRECTORY ${WORK})
include(${CMAKE_CURRENT_LIST_DIR}/wine_output.cmake)

# run(<out prefix> args...): runs the probe; sets <prefix>_rc, <prefix>_out, <prefix>_err.
# The output goes through files, not pipes: under Wine the wineserver that a run starts keeps
# its inherited descriptors open for seconds after the program has ended.
function(run prefix)
  execute_process(COMMAND ${EMULATOR} ${PROBE} ${ARGN} RESULT_VARIABLE rc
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

function(fail what)
  message(SEND_ERROR "${what}")
endfunction()

# One case a line: arguments (separated by spaces) | exit status | stdout or stderr | a regular
# expression the stream must match. The other stream must be empty for exit status 0 and 2.
set(cases
  "--help|0|stdout|^Loads the ocfem_sivra plug-in.*Usage: ocfem-probe \\[OPTIONS\\].*--derivative-at X"
  "--version|0|stdout|^ocfem-probe ${VERSION}\n$"
  "--points=2 --boundary=BOTH|0|stdout|^N = 4 nodes\nnodes:\n  x\\[0\\] = 0\n  x\\[1\\] = 0.21132486540518713\n"
  "--points 2 --boundary BOTH --alfa=0 --beta 0|0|stdout|  x\\[2\\] = 0.7886751345948129\n  x\\[3\\] = 1\n"
  "--points 1 --boundary BOTH --at 0.25|0|stdout|Lagrange basis at x = 0.25:\n  l\\[0\\] = 0.375\n  l\\[1\\] = 0.75\n  l\\[2\\] = -0.125\n$"
  "--points 1 --boundary BOTH --weights|0|stdout|quadrature weights:\n  w\\[0\\] = 0.1666666666666666[0-9]*\n  w\\[1\\] = 0.666666666666666[0-9]*\n  w\\[2\\] = 0.1666666666666666[0-9]*\n$"
  "--points 2 --accuracy FULL|0|stdout|^N = 2 nodes\n"
  "--alfa -2|1|stderr|^ocfem-probe: the library refused --alfa -2 \\(invalid parameter for OCFEM Object\\): alfa is accepted as a finite number above -1 \\(an exponent of the weight\\)\n$"
  "--alfa -1|1|stderr|^ocfem-probe: the library refused --alfa -1 \\(invalid parameter for OCFEM Object\\): alfa is accepted as a finite number above -1"
  "--beta=-1|1|stderr|^ocfem-probe: the library refused --beta -1 \\(invalid parameter for OCFEM Object\\): beta is accepted as a finite number above -1 \\(an exponent of the weight\\)\n$"
  "--boundary SIDE|1|stderr|^ocfem-probe: the library refused --boundary SIDE \\(invalid parameter for OCFEM Object\\): the texts accepted are \"NONE\", \"LOWER\", \"UPPER\" and \"BOTH\", case-sensitive\n$"
  "--boundary upper|1|stderr|^ocfem-probe: the library refused --boundary upper \\(invalid parameter for OCFEM Object\\): the texts accepted are \"NONE\", \"LOWER\", \"UPPER\" and \"BOTH\", case-sensitive \\(write \"UPPER\"\\)\n$"
  "--points nan|1|stderr|^ocfem-probe: the library refused --points nan \\(invalid parameter for OCFEM Object\\): n is accepted from 0 to 46340 with \"NONE\""
  "--points 46340 --boundary LOWER|1|stderr|^ocfem-probe: the library refused --points 46340 \\(invalid parameter for OCFEM Object\\): n is accepted from 0 to 46339 with \"LOWER\" \\(N = n \\+ 1 nodes, at most 46340\\), truncated toward zero\n$"
  "--points -1|1|stderr|^ocfem-probe: the library refused --points -1 \\(invalid parameter for OCFEM Object\\): n is accepted from 0 to 46340 with \"NONE\""
  "--accuracy BEST|1|stderr|^ocfem-probe: the library refused --accuracy BEST \\(invalid parameter for OCFEM Object\\): the texts accepted are \"STANDARD\" and \"FULL\", case-sensitive\n$"
  "--accuracy full|1|stderr|^ocfem-probe: the library refused --accuracy full \\(invalid parameter for OCFEM Object\\): the texts accepted are \"STANDARD\" and \"FULL\", case-sensitive \\(write \"FULL\"\\)\n$"
  "--points 3 --alfa 1e78|1|stderr|^ocfem-probe: the library gave no \"roots\": no valid results for method 'roots': results exceed the range of doubles\n$"
  "--alfa 0x10|2|stderr|^ocfem-probe: --alfa: not a decimal number: 0x10\nRun with --help"
  "--at 1,5|2|stderr|^ocfem-probe: --at: not a decimal number: 1,5\n"
  "--points 1e999|2|stderr|^ocfem-probe: --points: outside the range of doubles: 1e999\n"
  "--grid 0|2|stderr|^ocfem-probe: --grid: must be at least 1: 0\n"
  "--grid 1000001|2|stderr|^ocfem-probe: --grid: must be at most 1000000: 1000001\n"
  "--grid 0x8|2|stderr|^ocfem-probe: --grid: not a whole decimal number: 0x8\n"
  "--points|2|stderr|^ocfem-probe: --points"
  "--colour red|2|stderr|^ocfem-probe: [^\n]*--colour"
  "--library ${PROBE}.missing|1|stderr|^ocfem-probe: cannot load [^\n]*\\.missing: [^\n]+\n$"
  "--library ${FOREIGN}|1|stderr|^ocfem-probe: [^\n]* has no entry point eo_create_: [^\n]*\n$")

# N = 46340 is within range and its two matrices take 34.4 GB: a machine with less physical
# memory refuses it for memory, and the probe says so (where it has more, the case would compute
# them and is left out).
cmake_host_system_information(RESULT megabytes QUERY TOTAL_PHYSICAL_MEMORY)
if(megabytes LESS 32000)
  list(APPEND cases
    "--points 46338 --boundary BOTH|1|stderr|^ocfem-probe: the library refused --points 46338 \\(invalid parameter for OCFEM Object: the memory for N = 46340 nodes is not available\\): N = 46340 nodes: its two 46340 x 46340 matrices need 34.4 GB, more than the machine's [0-9.]+ GB of physical memory\n$")
endif()

foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 arguments)
  list(GET fields 1 status)
  list(GET fields 2 stream)
  list(GET fields 3 pattern)
  separate_arguments(arguments UNIX_COMMAND "${arguments}")
  run(r ${arguments})
  if(stream STREQUAL "stdout")
    set(text "${r_out}")
    set(other "${r_err}")
  else()
    set(text "${r_err}")
    set(other "${r_out}")
  endif()
  if(NOT r_rc STREQUAL status)
    fail("ocfem-probe ${arguments}: exit ${r_rc}, expected ${status}\n${r_out}${r_err}")
  elseif(NOT text MATCHES "${pattern}")
    fail("ocfem-probe ${arguments}: ${stream} does not match ${pattern}:\n${text}")
  elseif(NOT status STREQUAL "1" AND NOT other STREQUAL "")
    fail("ocfem-probe ${arguments}: unexpected output on the other stream:\n${other}")
  endif()
endforeach()

# Both spellings of an option give the same bytes.
run(a --points 5 --boundary LOWER --alfa 0.5 --beta 1.5 --weights --at 0.3)
run(b --points=5 --boundary=LOWER --alfa=0.5 --beta=1.5 --weights --at=0.3)
if(NOT a_out STREQUAL b_out OR NOT a_rc EQUAL 0)
  fail("--opt value and --opt=value differ:\n${a_out}\n---\n${b_out}")
endif()

# JSON: every requested part with its length; the derivatives at a node are that node's rows of
# the matrices, number text for number text (the shortest round-trip text of equal doubles is
# equal); the basis at a grid point that is a node is a unit vector.
run(j --json --points 3 --boundary BOTH --weights --at 0.3 --derivative-at 0.5 --grid 4)
if(NOT j_rc EQUAL 0)
  fail("--json: exit ${j_rc}: ${j_err}")
else()
  string(JSON N GET "${j_out}" NodalPoints)
  string(JSON n GET "${j_out}" InternalPoints)
  string(JSON version GET "${j_out}" version)
  string(JSON accuracy GET "${j_out}" Accuracy)
  if(NOT N EQUAL 5 OR NOT n EQUAL 3 OR NOT version STREQUAL VERSION OR NOT accuracy STREQUAL "STANDARD")
    fail("--json: NodalPoints ${N}, InternalPoints ${n}, version ${version}, Accuracy ${accuracy}")
  endif()
  foreach(key roots matrixA matrixB weights Lagrange LagrangeDerivative LagrangeSecondDerivative)
    string(JSON length LENGTH "${j_out}" ${key})
    if(NOT length EQUAL 5)
      fail("--json: ${key} has ${length} entries, expected 5")
    endif()
  endforeach()
  foreach(key matrixA matrixB)
    foreach(row RANGE 4)
      string(JSON length LENGTH "${j_out}" ${key} ${row})
      if(NOT length EQUAL 5)
        fail("--json: ${key} row ${row} has ${length} entries")
      endif()
    endforeach()
  endforeach()
  string(JSON middle GET "${j_out}" roots 2)
  if(NOT middle STREQUAL "0.5")
    fail("--json: the middle node is ${middle}, expected 0.5")
  endif()
  foreach(pair "LagrangeDerivative;matrixA" "LagrangeSecondDerivative;matrixB")
    list(GET pair 0 method)
    list(GET pair 1 matrix)
    foreach(j RANGE 4)
      string(JSON d GET "${j_out}" ${method} ${j})
      string(JSON m GET "${j_out}" ${matrix} 2 ${j})
      if(NOT d STREQUAL m)
        fail("--json: ${method}[${j}] at the node 0.5 is ${d}, ${matrix}(2, ${j}) is ${m}")
      endif()
    endforeach()
  endforeach()
  string(JSON points LENGTH "${j_out}" grid x)
  string(JSON rows LENGTH "${j_out}" grid Lagrange)
  string(JSON at_half GET "${j_out}" grid Lagrange 2)
  string(REGEX REPLACE "[ \n]" "" at_half "${at_half}")
  if(NOT points EQUAL 5 OR NOT rows EQUAL 5 OR NOT at_half STREQUAL "[0,0,1,0,0]")
    fail("--json: grid of ${points} points, ${rows} rows; basis at 0.5: ${at_half}")
  endif()
endif()

# NaN in, NaN out: JSON writes it as null, and the run succeeds.
run(nan --json --points 2 --at nan)
if(NOT nan_rc EQUAL 0 OR NOT nan_out MATCHES "\"Lagrange\": \\[null, null\\]")
  fail("--json --at nan: exit ${nan_rc}\n${nan_out}${nan_err}")
endif()

# A matrix large enough to be formatted by several threads: its rows come out in order, whole,
# and row k is, number text for number text, what the point methods give at node k.
run(big --json --points 300)
string(JSON node GET "${big_out}" roots 257)
run(big --json --points 300 --derivative-at ${node})
if(NOT big_rc EQUAL 0)
  fail("--json --points 300: exit ${big_rc}: ${big_err}")
else()
  string(JSON rows LENGTH "${big_out}" matrixA)
  string(JSON last LENGTH "${big_out}" matrixB 299)
  string(JSON row GET "${big_out}" matrixA 257)
  string(JSON derivative GET "${big_out}" LagrangeDerivative)
  string(REGEX REPLACE "[ \n]" "" row "${row}")
  string(REGEX REPLACE "[ \n]" "" derivative "${derivative}")
  if(NOT rows EQUAL 300 OR NOT last EQUAL 300 OR NOT row STREQUAL derivative)
    fail("--json --points 300: ${rows} rows, the last of matrixB with ${last} entries; "
         "row 257 of matrixA and the derivatives at node 257 differ")
  endif()
endif()
