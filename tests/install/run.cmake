# The installed tree with a libdir other than lib: configures and builds the project with
# -DCMAKE_INSTALL_LIBDIR=lib64, installs it, moves the installed tree elsewhere, and then
#   - runs the installed ocfem-probe, which must find the installed plug-in by itself (its
#     RUNPATH is $ORIGIN/../lib64, and its own search looks there);
#   - asks pkg-config for the flags (PKG_CONFIG_PATH=<prefix>/lib64/pkgconfig) and builds and
#     runs a C host with exactly those flags.
# cmake -DSOURCE=<repository> -DWORK=<scratch folder> -DGENERATOR=Ninja -DCC=<C compiler>
#       -DCXX=<C++ compiler> -DOBJDUMP=<objdump> -DPKG_CONFIG=<pkg-config> -DVERSION=0.3.0
#       -DHOST=<pkgconfig_host.c> -P run.cmake
file(REMOVE_RECURSE ${WORK})

function(step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${command}\n${out}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

# Only what is installed is built: the plug-in and the probe (no tests, benchmarks, or Eigen
# for pellet), unoptimised, to keep the test quick.
step(${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/build -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Debug
     -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_INSTALL_LIBDIR=lib64
     -DOCFEM_BUILD_TESTS=OFF -DOCFEM_BUILD_BENCH=OFF -DCMAKE_DISABLE_FIND_PACKAGE_Eigen3=ON)
step(${CMAKE_COMMAND} --build ${WORK}/build)
step(${CMAKE_COMMAND} --install ${WORK}/build --prefix ${WORK}/prefix)

if(EXISTS ${WORK}/prefix/lib OR NOT EXISTS ${WORK}/prefix/lib64/libocfem_sivra.so)
  message(FATAL_ERROR "the plug-in is not installed in lib64 alone")
endif()
foreach(file include/ocfem_sivra.h lib64/pkgconfig/ocfem_sivra.pc
             lib64/cmake/ocfem_sivra/ocfem_sivraConfigVersion.cmake
             share/doc/ocfem_sivra/LICENSE share/doc/ocfem_sivra/CHANGELOG.md
             share/doc/ocfem_sivra/README.md share/doc/ocfem_sivra/docs/design.md)
  if(NOT EXISTS ${WORK}/prefix/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# Every link of the installed documents to a file resolves in the installed tree.
file(GLOB_RECURSE documents ${WORK}/prefix/share/doc/ocfem_sivra/*.md)
foreach(document IN LISTS documents)
  file(READ ${document} text)
  get_filename_component(folder ${document} DIRECTORY)
  # "](" becomes a mark without brackets, which CMake's lists would treat as quoting.
  string(REPLACE "](" "<link>" text "${text}")
  string(REGEX MATCHALL "<link>[^)# ]+" links "${text}")
  foreach(link IN LISTS links)
    string(REPLACE "<link>" "" target "${link}")
    if(NOT target MATCHES "^[a-z]+:" AND NOT EXISTS ${folder}/${target})
      message(FATAL_ERROR "${document} links to ${target}, which is not installed")
    endif()
  endforeach()
endforeach()

# The tree must work wherever it is put.
file(RENAME ${WORK}/prefix ${WORK}/moved)
set(prefix ${WORK}/moved)

step(${OBJDUMP} -p ${prefix}/bin/ocfem-probe)
if(NOT step_output MATCHES "(RUNPATH|RPATH) +\\$ORIGIN/\\.\\./lib64\n")
  message(FATAL_ERROR "the installed probe's RUNPATH is not $ORIGIN/../lib64:\n${step_output}")
endif()
# From another folder, with nothing in the loader's path.
step(${CMAKE_COMMAND} -E chdir ${WORK} ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH
     ${prefix}/bin/ocfem-probe --points 1 --boundary BOTH)
if(NOT step_output MATCHES "^N = 3 nodes\nnodes:\n  x\\[0\\] = 0\n  x\\[1\\] = 0.5\n  x\\[2\\] = 1\n")
  message(FATAL_ERROR "the installed probe printed:\n${step_output}")
endif()

if(NOT PKG_CONFIG)
  message(STATUS "SKIPPED: pkg-config is not installed (apt-get install pkg-config)")
  return()
endif()
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib64/pkgconfig)
step(${PKG_CONFIG} --modversion ocfem_sivra)
string(STRIP "${step_output}" modversion)
if(NOT modversion STREQUAL VERSION)
  message(FATAL_ERROR "pkg-config --modversion: ${modversion}, expected ${VERSION}")
endif()
step(${PKG_CONFIG} --cflags --libs ocfem_sivra)
string(STRIP "${step_output}" flags)
message(STATUS "pkg-config --cflags --libs ocfem_sivra: ${flags}")
separate_arguments(flags UNIX_COMMAND "${flags}")
step(${CC} -std=c99 ${HOST} ${flags} -o ${WORK}/pkgconfig_host)
step(${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${prefix}/lib64 ${WORK}/pkgconfig_host)
if(NOT step_output MATCHES "^ocfem_sivra ${VERSION}: NodalPoints = 5\n$")
  message(FATAL_ERROR "the pkg-config host printed:\n${step_output}")
endif()
