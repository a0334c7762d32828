# Cross-builds appgen.exe and reqgen.exe for 64-bit Windows with Debian's
# mingw-w64 (g++-mingw-w64-x86-64-posix: the compiler with POSIX threads,
# which std::thread and std::mutex need). The run-time libraries (libgcc,
# libstdc++, winpthread) are linked into each program, so that nothing but
# the .exe has to sit in the folder. Tests run under wine when it is there.
#
#   cmake -S . -B build-win --toolchain cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VEXL_MINGW_TRIPLET x86_64-w64-mingw32)

find_program(CMAKE_CXX_COMPILER NAMES ${VEXL_MINGW_TRIPLET}-g++-posix REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${VEXL_MINGW_TRIPLET}-gcc-posix)
find_program(CMAKE_RC_COMPILER NAMES ${VEXL_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VEXL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every executable stands alone: -static takes winpthread's static library
# too, which -static-libstdc++ alone would leave as a DLL.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The tests' executables run under wine (ctest, and GoogleTest's discovery
# at build time).
find_program(VEXL_WINE wine)
if(VEXL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VEXL_WINE})
endif()
