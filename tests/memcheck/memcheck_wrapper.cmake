# SPDX-License-Identifier: MIT
# cmake/scripts/memcheck.sh, which ctest -T memcheck starts every test
# through, given a stand-in for valgrind that prints what it was given: a
# program runs under it with every option, ctest's before the build's; a
# CMake script runs as it is, and the programs it starts through EMULATOR
# (tests/script_harness.cmake) run under it so; a Python program (pytest)
# runs as it is too, handed the same valgrind command.
#   cmake -DWRAPPER=<memcheck.sh> -DWORK_DIR=... -P memcheck_wrapper.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../script_harness.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(valgrind "${WORK_DIR}/valgrind")
file(WRITE "${valgrind}" "#!/bin/sh\nprintf 'valgrind:'\nprintf ' %s' \"$@\"\nprintf '\\n'\n")
file(CHMOD "${valgrind}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(options "--log-file=${WORK_DIR}/memcheck.log" "${valgrind}" --error-exitcode=99 --trace-children=yes)
regex_escape(log "${WORK_DIR}/memcheck.log")
regex_escape(program "${valgrind}")

# A program of the build, as ctest names a GoogleTest program.
run(program "${WRAPPER}" ${options} /bin/echo a program)
expect_exit(program 0)
expect_match(program out "^valgrind: --log-file=${log} --error-exitcode=99 --trace-children=yes /bin/echo a program\n$"
    "the program run under valgrind")

# A CMake script: CMake itself runs unwatched (it echoes, not valgrind), and
# the program the script starts runs under valgrind.
set(script "${WORK_DIR}/script.cmake")
file(WRITE "${script}" "include(\"${CMAKE_CURRENT_LIST_DIR}/../script_harness.cmake\")
message(\"memcheck: \${MEMCHECK}\")
run(started \${EMULATOR} /bin/echo started)
execute_process(COMMAND \"\${CMAKE_COMMAND}\" -E echo \"\${started_out}\")
")
run(script "${WRAPPER}" ${options} "${CMAKE_COMMAND}" -DEMULATOR= -P "${script}")
expect_exit(script 0)
expect_match(script err "memcheck: TRUE" "the script told that it runs under memcheck")
expect_match(script out "^valgrind: --log-file=${log} --error-exitcode=99 --trace-children=yes /bin/echo started\n"
    "the script's program run under valgrind")

# A pytest run: Python itself runs unwatched, and finds the valgrind command
# in VISTREL_MEMCHECK (tests/probe/pytest/harness.py).
find_program(python NAMES python3 REQUIRED)
run(python "${WRAPPER}" ${options} "${python}" -c "import os\nprint(os.environ['VISTREL_MEMCHECK'])")
expect_exit(python 0)
expect_match(python out "^${program};--log-file=${log};--error-exitcode=99;--trace-children=yes\n$"
    "the valgrind command handed to Python")
