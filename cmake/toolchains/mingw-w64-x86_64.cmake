# Cross-builds the Windows DLL and its tests with MinGW-w64; the tests run under Wine.
#   cmake -S . -B build-mingw -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(OCFEM_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${OCFEM_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OCFEM_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${OCFEM_MINGW_TRIPLE}-windres)
find_program(OCFEM_MINGW_GFORTRAN ${OCFEM_MINGW_TRIPLE}-gfortran-posix)
if(OCFEM_MINGW_GFORTRAN)
  set(CMAKE_Fortran_COMPILER ${OCFEM_MINGW_GFORTRAN})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${OCFEM_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs carry their runtime with them, so that Wine needs no MinGW DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

find_program(OCFEM_WINE NAMES wine64 wine)
if(OCFEM_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${OCFEM_WINE})
endif()
