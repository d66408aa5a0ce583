# SPDX-License-Identifier: MIT
# What the MinGW-w64 toolchains share (mingw-w64-i686.cmake and
# mingw-w64-x86_64.cmake include it): Debian's -posix compilers of the
# triplet vistrel_mingw_triplet, their binutils, the target's trees for
# libraries, headers and packages, programs that carry their runtimes, and
# the Wine prefix in which those run.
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

# Programs carry their C and C++ runtimes (libgcc, libstdc++, winpthread)
# inside, so that Wine, or a Windows machine, needs no DLL beside them but
# the driver's.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The Wine prefix in which the build's programs run: the build tree's own,
# or VISTREL_WINE_PREFIX, an absolute directory that builds for the same
# Windows architecture may share, since Wine takes a long while to set up a
# fresh prefix.
if(VISTREL_WINE_PREFIX)
    set(vistrel_mingw_wine_prefix "${VISTREL_WINE_PREFIX}")
else()
    set(vistrel_mingw_wine_prefix "${CMAKE_BINARY_DIR}/wineprefix")
endif()
