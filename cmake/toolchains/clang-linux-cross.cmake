# SPDX-License-Identifier: MIT
# What the ARM Linux toolchains (linux-arm64.cmake, linux-armhf.cmake) share:
# they set vistrel_cross_triplet (the GNU triplet, which names Debian's
# sysroot /usr/<triplet> and its cross binutils), vistrel_cross_flags (the
# target's baseline), vistrel_qemu (the qemu-user program) and
# CMAKE_SYSTEM_PROCESSOR, then include this file.
#
# Why clang and not GNU's cross compilers: Debian's gcc-12-<triplet> packages
# conflict with gcc-multilib, which the linux32 target needs, so one machine
# could not build every target. clang-14 compiles for any target given
# --target=; the rest comes from packages that conflict with nothing:
#   the C library and its headers   libc6-dev-<arch>-cross
#   libstdc++, its headers          libstdc++-12-dev-<arch>-cross
#   libgcc, crtbegin*.o             libgcc-12-dev-<arch>-cross, in
#                                   /usr/lib/gcc-cross/<triplet>/12, which
#                                   --gcc-toolchain=/usr points clang at
#   ar, nm, objcopy, readelf...     binutils-<triplet>
#   the linker                      lld (ld.lld-14, from lld-14): the one
#                                   linker that comes with the compiler and
#                                   links for every target it compiles for
# Headers come from Debian's /usr/<triplet> alone, given to the compiler as
# its sysroot, so that none of this machine's own /usr/include is found
# (clang would search it last, and find x86 headers there). The link has no
# sysroot, as Debian's own cross compilers have none: the linker scripts of
# the cross C library (libc.so) name its files by their absolute paths,
# /usr/<triplet>/lib/..., which a linker given a sysroot looks for inside it.
#
# Programs built here run on this machine under qemu-user, through
# cmake/scripts/qemu-run.sh (CMAKE_CROSSCOMPILING_EMULATOR), against the
# target's dynamic loader and libraries in the same sysroot, never against
# the target's multiarch C library that this machine may also hold.
set(CMAKE_SYSTEM_NAME Linux)

set(vistrel_sysroot /usr/${vistrel_cross_triplet})
set(CMAKE_SYSROOT_COMPILE ${vistrel_sysroot})
list(APPEND CMAKE_FIND_ROOT_PATH ${vistrel_sysroot})
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET ${vistrel_cross_triplet})
set(CMAKE_CXX_COMPILER_TARGET ${vistrel_cross_triplet})
set(CMAKE_C_FLAGS_INIT "--gcc-toolchain=/usr ${vistrel_cross_flags}")
set(CMAKE_CXX_FLAGS_INIT "--gcc-toolchain=/usr ${vistrel_cross_flags}")
# By its versioned name, which lld-14 installs (ld.lld comes from another
# package).
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "--ld-path=/usr/bin/ld.lld-14")
endforeach()

foreach(tool AR RANLIB NM OBJCOPY OBJDUMP READELF STRIP)
    string(TOLOWER ${tool} name)
    set(CMAKE_${tool} /usr/bin/${vistrel_cross_triplet}-${name} CACHE FILEPATH "")
endforeach()

# Libraries, headers and packages come from the sysroot (and any prefix
# given in CMAKE_FIND_ROOT_PATH); programs run during the build from this
# machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/qemu-run.sh;${vistrel_qemu};${vistrel_sysroot}")
