# Fails unless the public header's version macros state the project's version (VERSION).
#   cmake -DHEADER=include/ocfem_sivra.h -DVERSION=0.3.0 -P tests/check_version.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/header_version.cmake)
ocfem_check_header_version("${HEADER}" "${VERSION}")
message(STATUS "${HEADER}: ${VERSION}")
