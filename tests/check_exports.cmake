# Fails unless LIBRARY exports exactly the six entry points.
set(expected eo_calc_ eo_check_method_ eo_create_ eo_destroy_ eo_method_details_
             eo_set_parameter_)
if(LIBRARY MATCHES "\\.dll$")
  execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  # The export table lists "[ordinal] name" rows after "[Ordinal/Name Pointer] Table".
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n([\t ]*\\[ *[0-9]+\\] [^\n]+\n)*"
         table "${dump}")
  string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" rows "${table}")
  set(found "")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "\\[ *[0-9]+\\] " "" name "${row}")
    list(APPEND found "${name}")
  endforeach()
else()
  execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE dump
                  RESULT_VARIABLE rc)
  string(REGEX MATCHALL "[^\n]+" rows "${dump}")
  set(found "")
  foreach(row IN LISTS rows)
    # Version nodes (type A) are not symbols of the library's own.
    if(row MATCHES "^[0-9a-fA-F]* *[^A ] ([^ ]+)$")
      list(APPEND found "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot list the exports of ${LIBRARY}")
endif()
list(SORT found)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "exports of ${LIBRARY}:\n  ${found}\nexpected:\n  ${expected}")
endif()
message(STATUS "exports: ${found}")
