# SPDX-License-Identifier: MIT
# Cross-compiles for 32-bit Windows (PE32, i386) with Debian's MinGW-w64
# compilers (g++-mingw-w64-i686-posix). The -posix flavour is the one whose
# libstdc++ has std::thread and std::mutex, which GoogleTest needs.
#
# Programs built here run on this machine under Wine: ctest and
# gtest_discover_tests start them through CMAKE_CROSSCOMPILING_EMULATOR,
# wine-run.sh, in a Wine prefix of the build tree's own
# (or VISTREL_WINE_PREFIX: mingw-w64.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(vistrel_mingw_triplet i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# The baseline is SSE2 (-msse2 -mfpmath=sse), which every 32-bit Windows
# since Windows 8 requires and MSVC has long assumed by default; MinGW-w64's
# i686 default, plain i686, would copy an error message word by word.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh;${vistrel_mingw_wine_prefix}")
