# SPDX-License-Identifier: GPL-3.0-or-later
# Cross build of the Windows program with Debian's mingw-w64 (posix threads):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The program and its tests link statically, so the .exe needs no DLLs beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)

# Libraries Debian has no mingw package for are cross-built from Debian's
# sources into this prefix (cmake/windows-deps.mk) before the program is
# configured; it is searched besides the compiler's own.
set(PACKWERK_WINDOWS_DEPS "${CMAKE_BINARY_DIR}/deps" CACHE PATH
  "Prefix of the libraries cross-built for the Windows program")
# Test projects of try_compile read this file again, in the same process and so
# with the same environment: they must see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PACKWERK_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix} ${PACKWERK_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers for that prefix only, never with the build machine's own
# libraries, and with the libraries each one needs in turn, as a static link
# needs them all.
set(ENV{PKG_CONFIG_LIBDIR} "${PACKWERK_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static CACHE STRING "Arguments to supply to pkg-config")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Symbols only in builds meant for debugging: they double the size of the .exe.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
# Test programs run under wine here.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
