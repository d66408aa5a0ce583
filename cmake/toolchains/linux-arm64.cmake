# SPDX-License-Identifier: MIT
# Cross-compiles for 64-bit ARM Linux (aarch64, Debian's arm64) with clang-14
# and Debian's arm64 cross sysroot; the programs run here under qemu-aarch64.
# Why clang and these packages: see clang-linux-cross.cmake.
#
# The baseline is ARMv8-A, aarch64's own, which every 64-bit ARM board
# (Raspberry Pi 3 and later, Jetson) runs.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(vistrel_cross_triplet aarch64-linux-gnu)
set(vistrel_cross_flags "")
set(vistrel_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/clang-linux-cross.cmake)
