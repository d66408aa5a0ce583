# SPDX-License-Identifier: MIT
# Cross-compiles for 64-bit Windows (PE32+, x86-64) with Debian's MinGW-w64
# compilers (g++-mingw-w64-x86-64-posix), as mingw-w64-i686.cmake does for
# 32-bit Windows: the -posix flavour is the one whose libstdc++ has
# std::thread and std::mutex, which GoogleTest needs. The MinGW-w64
# compilers are packages of their own, which conflict with nothing the
# other targets need.
#
# Programs built here run on this machine under Wine's 64-bit loader
# (wine64): ctest and gtest_discover_tests start them through
# CMAKE_CROSSCOMPILING_EMULATOR, wine-run.sh --win64, in a 64-bit Wine prefix
# of the build tree's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(vistrel_mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${vistrel_mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${vistrel_mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${vistrel_mingw_triplet}-windres)
# CMake derives the binutils' names from the compiler's, which the -posix
# suffix defeats; name them outright.
set(CMAKE_AR /usr/bin/${vistrel_mingw_triplet}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${vistrel_mingw_triplet}-ranlib CACHE FILEPATH "")
set(CMAKE_NM /usr/bin/${vistrel_mingw_triplet}-nm CACHE FILEPATH "")
set(CMAKE_OBJDUMP /usr/bin/${vistrel_mingw_triplet}-objdump CACHE FILEPATH "")
set(CMAKE_STRIP /usr/bin/${vistrel_mingw_triplet}-strip CACHE FILEPATH "")
set(CMAKE_DLLTOOL /usr/bin/${vistrel_mingw_triplet}-dlltool CACHE FILEPATH "")

# Libraries, headers and packages come from the target's trees only, never
# from this machine's: MinGW-w64's, and any given in CMAKE_FIND_ROOT_PATH
# (a prefix the driver is installed in, for a host built against it).
# Programs (tools run during the build) come from this machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${vistrel_mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The baseline is x86-64's own, which has SSE2: no flag is needed for it.

# Programs carry their C and C++ runtimes (libgcc, libstdc++, winpthread)
# inside, so that Wine, or a Windows machine, needs no DLL beside them but
# the driver's.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh;--win64;${CMAKE_BINARY_DIR}/wineprefix")
