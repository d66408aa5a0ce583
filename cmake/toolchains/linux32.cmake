# SPDX-License-Identifier: MIT
# Builds for 32-bit x86 Linux on a 64-bit one, with the native compilers and
# -m32 (Debian's g++-multilib). The compile flags go to every link too, and
# the compiler then names the i386 multiarch directories for find_library.
# The programs run on this machine directly.
#
# The baseline is SSE2 (-msse2 -mfpmath=sse), as for 32-bit Windows: without
# it GCC's i386 code copies an error message word by word, and floating point
# goes through the x87 unit.
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
