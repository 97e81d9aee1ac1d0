# Installs the built project into a fresh prefix, then configures, builds and runs the consumer.
file(REMOVE_RECURSE ${WORK})
# A cross build looks for packages only below its target root, so it is shown the way in.
set(where "-DCMAKE_PREFIX_PATH=${WORK}/prefix")
if(EMULATOR)
  set(where "-Docfem_sivra_DIR=${WORK}/prefix/lib/cmake/ocfem_sivra")
endif()
foreach(step
    "${CMAKE_COMMAND};--install;${BUILD};--prefix;${WORK}/prefix"
    "${CMAKE_COMMAND};-S;${SOURCE};-B;${WORK}/build;-G;${GENERATOR};${where};-DCMAKE_BUILD_TYPE=Release;-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}"
    "${CMAKE_COMMAND};--build;${WORK}/build")
  execute_process(COMMAND ${step} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed: ${step}")
  endif()
endforeach()
set(program ${WORK}/build/consumer${SUFFIX})
if(EMULATOR)
  # The DLL is found beside the program.
  file(COPY ${WORK}/prefix/bin/ocfem_sivra.dll DESTINATION ${WORK}/build)
endif()
execute_process(COMMAND ${EMULATOR} ${program} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the consumer failed")
endif()
