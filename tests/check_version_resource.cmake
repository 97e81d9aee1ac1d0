# Reads the VERSIONINFO resource of the DLL back and fails unless it states VERSION as the file
# and the product version (in the fixed part and as text) and "ocfem_sivra" as the product.
#   cmake -DLIBRARY=ocfem_sivra.dll -DOBJDUMP=x86_64-w64-mingw32-objdump -DVERSION=0.3.0
#         -P tests/check_version_resource.cmake
execute_process(COMMAND ${OBJDUMP} -s -j .rsrc ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT dump MATCHES "Contents of section \\.rsrc:")
  message(FATAL_ERROR "${LIBRARY} has no resource section")
endif()
# objdump -s writes " <address> <4 groups of 8 hex digits>  <text>"; the groups, joined, are
# the section's bytes as hex.
string(REGEX MATCHALL "\n [0-9a-f]+ [0-9a-f ]+ " lines "${dump}")
set(bytes "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^\n [0-9a-f]+ " "" groups "${line}")
  string(SUBSTRING "${groups}" 0 35 groups)
  string(REPLACE " " "" groups "${groups}")
  string(APPEND bytes "${groups}")
endforeach()

# Text in a resource is UTF-16LE: every ASCII character is its byte and a zero byte.
function(utf16 text out)
  set(hex "")
  string(LENGTH "${text}" length)
  math(EXPR last "${length} - 1")
  foreach(i RANGE ${last})
    string(SUBSTRING "${text}" ${i} 1 c)
    string(HEX "${c}" h)
    string(APPEND hex "${h}00")
  endforeach()
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

string(REPLACE "." ";" parts "${VERSION}")
list(GET parts 0 major)
list(GET parts 1 minor)
list(GET parts 2 patch)
# VS_FIXEDFILEINFO: signature 0xFEEF04BD, structure version, then the file version and the
# product version, each as (major << 16 | minor, patch << 16 | build) in little-endian words.
function(le32 high low out)
  math(EXPR word "(${high} << 16) | ${low}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" word "${word}")
  string(LENGTH "${word}" length)
  math(EXPR pad "8 - ${length}")
  string(REPEAT "0" ${pad} zeros)
  set(word "${zeros}${word}")
  string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" word "${word}")
  set(${out} "${word}" PARENT_SCOPE)
endfunction()
le32(${major} ${minor} ms)
le32(${patch} 0 ls)
if(NOT bytes MATCHES "bd04effe........${ms}${ls}${ms}${ls}")
  message(FATAL_ERROR "${LIBRARY}: the fixed file information does not state ${VERSION}.0 "
                      "as file and product version")
endif()

foreach(pair "FileVersion;${VERSION}" "ProductVersion;${VERSION}" "ProductName;ocfem_sivra")
  list(GET pair 0 key)
  list(GET pair 1 value)
  utf16("${key}" key_hex)
  utf16("${value}" value_hex)
  # The key's terminating zero, padding to a 32-bit boundary, the value and its zero.
  if(NOT bytes MATCHES "${key_hex}0000(0000)?${value_hex}0000")
    message(FATAL_ERROR "${LIBRARY}: the resource does not state ${key} \"${value}\"")
  endif()
endforeach()
message(STATUS "${LIBRARY}: file and product version ${VERSION}, product ocfem_sivra")
