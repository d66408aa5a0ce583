#!/bin/bash
# SPDX-License-Identifier: MIT
# memcheck.sh [OPTION...] VALGRIND [OPTION...] PROGRAM [ARGUMENT...]
#
# The memory checker that `ctest -T memcheck` starts each test through
# (cmake/Memcheck.cmake): ctest gives its own options (the log file) first,
# then the ones the build set, which begin with valgrind's path. Every
# OPTION is valgrind's.
#
# A test that is a CMake script (PROGRAM is cmake) or a pytest run (PROGRAM
# is python3 or python3.N) runs as it is: CMake and Python are not the
# project's, and under valgrind, which would follow them, they would take
# most of the test's time. The test finds the valgrind command, as a
# CMake list, in VISTREL_MEMCHECK, and starts the project's programs under it
# (tests/script_harness.cmake, tests/probe/pytest/harness.py). Any other test
# runs under valgrind.
set -eu
options=()
while [ $# -gt 0 ] && [[ $1 == -* ]]; do
    options+=("$1")
    shift
done
valgrind=$1
shift
while [ $# -gt 0 ] && [[ $1 == -* ]]; do
    options+=("$1")
    shift
done
case "${1##*/}" in
cmake | python3 | python3.*)
    VISTREL_MEMCHECK=$valgrind
    for option in "${options[@]}"; do
        VISTREL_MEMCHECK="$VISTREL_MEMCHECK;$option"
    done
    export VISTREL_MEMCHECK
    exec "$@"
    ;;
esac
exec "$valgrind" "${options[@]}" "$@"
