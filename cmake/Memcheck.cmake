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
# The probe's tests are pytest modules that start the probe, and the
# examples' are CMake scripts that start a host. ctest starts every test
# through cmake/scripts/memcheck.sh, which runs such a test as it is, Python
# or CMake unwatched, and hands it the valgrind command to start the
# project's programs under (tests/probe/pytest/harness.py,
# tests/script_harness.cmake); any other test it runs under valgrind.
# valgrind follows a program into its children, but not into the build tools
# and binary readers, which are not the project's (clang among them), nor
# the shell, CPack, dpkg and dpkg-deb, nor linkchecker and Python
# (--trace-children-skip).
find_program(VISTREL_VALGRIND NAMES valgrind)
if(VISTREL_VALGRIND)
    set(MEMORYCHECK_COMMAND "${PROJECT_SOURCE_DIR}/cmake/scripts/memcheck.sh" CACHE FILEPATH
        "What ctest -T memcheck starts each test through")
    set(MEMORYCHECK_TYPE Valgrind)
endif()
if(NOT DEFINED MEMORYCHECK_COMMAND_OPTIONS)
    set(MEMORYCHECK_COMMAND_OPTIONS "${VISTREL_VALGRIND}"
        "--error-exitcode=99 --leak-check=full --show-leak-kinds=all --errors-for-leak-kinds=all"
        "--track-origins=yes --num-callers=40 --trace-children=yes"
        "--trace-children-skip=*/cc,*/gcc*,*/c++,*/g++*,*/make,*/gmake,*/pkg-config,*/pkgconf,*/abidiff,*/abidw,*/readelf,*/nm,*/doxygen,*/clang*,*/bash,*/cpack,*/dpkg-deb,*/dpkg,*/dpkg-query,*/id,*/ninja,*/git,*/linkchecker,*/python3*")
    list(JOIN MEMORYCHECK_COMMAND_OPTIONS " " MEMORYCHECK_COMMAND_OPTIONS)
endif()
