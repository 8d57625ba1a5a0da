# Cross build for 64-bit Windows with the MinGW-w64 toolchain in its POSIX
# thread model (Debian package g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-windows/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DKX_PLATFORM=win32
# Programs are linked statically, so they run without the toolchain's DLLs,
# for example under Wine, which is also the emulator that ctest runs them
# with when it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KX_MINGW_TRIPLET x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${KX_MINGW_TRIPLET}-gcc-posix ${KX_MINGW_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${KX_MINGW_TRIPLET}-g++-posix ${KX_MINGW_TRIPLET}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${KX_MINGW_TRIPLET}-windres)

# The target's headers and libraries stand beside the compiler's folder.
get_filename_component(KX_MINGW_BIN_DIR ${CMAKE_CXX_COMPILER} DIRECTORY)
get_filename_component(KX_MINGW_SYSROOT ${KX_MINGW_BIN_DIR}/../${KX_MINGW_TRIPLET} ABSOLUTE)
set(CMAKE_FIND_ROOT_PATH ${KX_MINGW_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(KX_WINE NAMES wine)
if(KX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KX_WINE})
endif()
