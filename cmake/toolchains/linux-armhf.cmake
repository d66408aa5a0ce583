# SPDX-License-Identifier: MIT
# Cross-compiles for 32-bit ARM Linux with the hard-float ABI (Debian's
# armhf) with clang-14 and Debian's armhf cross sysroot; the programs run
# here under qemu-arm. Why clang and these packages: see
# clang-linux-cross.cmake.
#
# The baseline is Debian armhf's: ARMv7-A with VFPv3-D16, floating point
# arguments in VFP registers (-mfloat-abi=hard), Thumb-2 code. That is the
# Raspberry Pi 2 and later. The Pi 1 and Zero are ARMv6, which Debian's armhf
# C library and libstdc++, built for ARMv7, cannot run on.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(vistrel_cross_triplet arm-linux-gnueabihf)
set(vistrel_cross_flags "-march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard -mthumb")
set(vistrel_qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/clang-linux-cross.cmake)
