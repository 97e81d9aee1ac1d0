# The README's examples are what the programs print: the ocfem-probe session is run again and
# must match byte for byte, and the C host is compiled, run, and must print what the README
# shows below it. Its command blocks (```sh) are the ones scripts/readme_commands.sh runs in a
# fresh clone (by hand: it builds everything several times): the script's own reading of them
# must be this one, each must be valid shell, and no block may be of a kind nothing checks.
#   cmake -DREADME=README.md -DPROBE=<ocfem-probe> -DLIBRARY=<libocfem_sivra.so> -DCC=<cc>
#         -DINCLUDE=<include folder> -DWORK=<scratch folder> -DSCRIPT=<readme_commands.sh>
#         -DBASH=<bash> -P tests/check_readme.cmake
file(READ ${README} text)

# Every fenced block is a command block (run by the script), the C host, a text block (the
# programs' output, or text that a block shows), the CMake lines that tests/consumer uses, or a
# Python session (run as a doctest by python/tests).
string(REGEX MATCHALL "\n```[a-z]*\n" fences "\n${text}")
set(opening TRUE)
foreach(fence IN LISTS fences)
  string(STRIP "${fence}" fence)
  if(opening AND NOT fence MATCHES "^```(sh|c|text|cmake|pycon)$")
    message(FATAL_ERROR "${README}: a block opens with ${fence}, which no check knows")
  endif()
  if(opening)
    set(opening FALSE)
  else()
    set(opening TRUE)
  endif()
endforeach()

# A semicolon in a block would split CMake's list of blocks: it is held as a mark meanwhile.
string(REPLACE ";" "<semicolon>" marked "${text}")
string(REGEX MATCHALL "\n```sh\n[^`]*```" blocks "\n${marked}")
set(expected "")
set(k 0)
foreach(block IN LISTS blocks)
  math(EXPR k "${k} + 1")
  string(REGEX REPLACE "^\n```sh\n(.*)```$" "\\1" block "${block}")
  string(APPEND expected "${block}#### end of block ${k}\n")
endforeach()
string(REPLACE "<semicolon>" ";" expected "${expected}")
execute_process(COMMAND ${BASH} ${SCRIPT} --list ${README} RESULT_VARIABLE rc OUTPUT_VARIABLE listed)
if(NOT rc EQUAL 0 OR NOT listed STREQUAL expected)
  message(FATAL_ERROR "${SCRIPT} reads the README's command blocks as\n${listed}\n"
                      "and they are\n${expected}")
endif()
execute_process(COMMAND ${BASH} ${SCRIPT} --check ${README} RESULT_VARIABLE rc
                OUTPUT_VARIABLE checked ERROR_VARIABLE errors)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${SCRIPT} --check: ${checked}${errors}")
endif()
message(STATUS "${checked}")

# ```text blocks that start with "$ build/bin/ocfem-probe": the command, then its output.
string(REGEX MATCHALL "```text\n\\$ build/bin/ocfem-probe[^`]*```" sessions "${text}")
if(NOT sessions)
  message(FATAL_ERROR "${README} shows no ocfem-probe session")
endif()
foreach(session IN LISTS sessions)
  string(REGEX REPLACE "^```text\n\\$ build/bin/ocfem-probe([^\n]*)\n(.*)```$" "\\1" arguments
         "${session}")
  string(REGEX REPLACE "^```text\n\\$ build/bin/ocfem-probe([^\n]*)\n(.*)```$" "\\2" shown
         "${session}")
  separate_arguments(arguments UNIX_COMMAND "${arguments}")
  execute_process(COMMAND ${PROBE} --library ${LIBRARY} ${arguments} RESULT_VARIABLE rc
                  OUTPUT_VARIABLE printed)
  if(NOT rc EQUAL 0 OR NOT printed STREQUAL shown)
    message(FATAL_ERROR "ocfem-probe ${arguments} (exit ${rc}) prints\n${printed}\n"
                        "and the README shows\n${shown}")
  endif()
endforeach()

# The ```c block and the ```text block after the next "and run as" sentence.
string(REGEX MATCH "```c\n([^`]*)```\n\nBuilt with[^`]*`[^`]*`[^`]*`[^`]*`:\n\n```text\n([^`]*)```"
       host "${text}")
if(NOT host)
  message(FATAL_ERROR "${README} shows no C host with its output")
endif()
set(source "${CMAKE_MATCH_1}")
set(shown "${CMAKE_MATCH_2}")
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/host.c "${source}")
execute_process(COMMAND ${CC} -std=c99 -Wall -Wextra -Wpedantic -Werror -I${INCLUDE}
                        ${WORK}/host.c -o ${WORK}/host -ldl
                RESULT_VARIABLE rc ERROR_VARIABLE errors)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the README's C host does not compile:\n${errors}")
endif()
execute_process(COMMAND ${WORK}/host ${LIBRARY} RESULT_VARIABLE rc OUTPUT_VARIABLE printed)
if(NOT rc EQUAL 0 OR NOT printed STREQUAL shown)
  message(FATAL_ERROR "the README's C host (exit ${rc}) prints\n${printed}\n"
                      "and the README shows\n${shown}")
endif()
