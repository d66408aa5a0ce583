#!/bin/sh
# SPDX-License-Identifier: MIT
# qemu-run.sh QEMU SYSROOT PROGRAM [ARGUMENT...]
#
# Runs the ARM Linux program PROGRAM on this machine under the qemu-user
# emulator QEMU (qemu-aarch64, qemu-arm), against the dynamic loader and the
# libraries of the cross sysroot SYSROOT (Debian's /usr/<triplet>), and exits
# with the program's exit status. The ARM toolchains make this their
# CMAKE_CROSSCOMPILING_EMULATOR, so ctest and GoogleTest's test discovery
# start every program of the build through it.
#
# -L SYSROOT alone is not enough. qemu takes the loader from the sysroot,
# but the loader then looks for the C library in its multiarch directory,
# /lib/<triplet>, which the sysroot does not have; qemu falls back to this
# machine's own, which holds the target's multiarch C library once any
# package of that architecture is installed (libc6:arm64, libc6:armhf). That
# library is another build than the sysroot's loader, and the two do not
# work together: programs hang or crash. So the program's library path ends
# with the sysroot's lib/, searched before any default directory; a path the
# caller gives the program (LD_LIBRARY_PATH) keeps its place before it.
set -eu

if [ "$#" -lt 3 ]; then
    echo "usage: $0 QEMU SYSROOT PROGRAM [ARGUMENT...]" >&2
    exit 2
fi
qemu=$1
sysroot=$2
shift 2
exec "$qemu" -L "$sysroot" -E "LD_LIBRARY_PATH=${LD_LIBRARY_PATH:+$LD_LIBRARY_PATH:}$sysroot/lib" "$@"
