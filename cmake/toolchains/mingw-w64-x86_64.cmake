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
# of the build tree's own (or VISTREL_WINE_PREFIX: mingw-w64.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(vistrel_mingw_triplet x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# The baseline is x86-64's own, which has SSE2: no flag is needed for it.

set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh;--win64;${vistrel_mingw_wine_prefix}")
