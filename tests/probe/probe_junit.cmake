# SPDX-License-Identifier: MIT
# vistrel-probe --junit on DRIVER exits as --check does (EXIT), and its JUnit
# XML tells the same clauses, results and details as --check --json:
#   cmake -DPROBE=... -DDRIVER=... -DEXIT=<code> -DPYTHON=... -P probe_junit.cmake
# The details compared are those the JSON gives: the same text, unless a
# byte of it is one XML cannot hold.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../script_harness.cmake)

run(junit ${EMULATOR} "${PROBE}" --junit "${DRIVER}")
expect_exit(junit "${EXIT}")
run(json ${EMULATOR} "${PROBE}" --check --json "${DRIVER}")
expect_exit(json "${EXIT}")
string(MD5 name "${DRIVER}")
set(junit_file "${CMAKE_CURRENT_BINARY_DIR}/junit-${name}.xml")
set(json_file "${CMAKE_CURRENT_BINARY_DIR}/junit-${name}.json")
file(WRITE "${junit_file}" "${junit_out}")
file(WRITE "${json_file}" "${json_out}")
execute_process(COMMAND "${PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/validate_junit.py" "${junit_file}" "${json_file}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE why ERROR_VARIABLE why)
file(REMOVE "${junit_file}" "${json_file}")
if(NOT rc EQUAL 0)
    fail(junit "the JUnit report does not tell what --check --json does:\n${why}")
endif()

run(both ${EMULATOR} "${PROBE}" --junit --json "${DRIVER}")
expect_exit(both 1)
