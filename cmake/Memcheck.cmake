# SPDX-License-Identifier: MIT
# `ctest -T memcheck` (the `valgrind` test preset) runs the tests under
# valgrind's memcheck. Any memory error or leak makes valgrind exit with an
# error, which fails the test and so the run.
#
# It leaves out the tests labelled outside-memcheck, whose programs memcheck
# would not watch or would watch twice: the Python package's (the driver
# loaded into Python, which valgrind does not follow), the README's recipes
# (a shell script), the reference's (Doxygen, linkchecker), and the package
# tests, which build, install and unpack the project and run what they
# installed: the same driver, probe and hosts as the other tests run where
# memcheck watches them.
#
# The probe tests and the examples' are CMake scripts that start the probe
# or a host: valgrind follows them into those children. It does not
# follow the build tools and binary readers that the scripts also start,
# which are not the project's (clang among them), nor the shell that runs
# the README's recipes, nor CPack, dpkg and dpkg-deb, which make, unpack and
# install the packages, nor linkchecker, which reads the reference
# (--trace-children-skip).
find_program(MEMORYCHECK_COMMAND NAMES valgrind)
if(NOT DEFINED MEMORYCHECK_COMMAND_OPTIONS)
    set(MEMORYCHECK_COMMAND_OPTIONS
        "--error-exitcode=99 --leak-check=full --show-leak-kinds=all --errors-for-leak-kinds=all"
        "--track-origins=yes --num-callers=40 --trace-children=yes"
        "--trace-children-skip=*/cc,*/gcc*,*/c++,*/g++*,*/make,*/gmake,*/pkg-config,*/pkgconf,*/abidiff,*/abidw,*/readelf,*/nm,*/doxygen,*/clang*,*/bash,*/cpack,*/dpkg-deb,*/dpkg,*/dpkg-query,*/id,*/ninja,*/git,*/linkchecker,*/python3*")
    list(JOIN MEMORYCHECK_COMMAND_OPTIONS " " MEMORYCHECK_COMMAND_OPTIONS)
endif()
