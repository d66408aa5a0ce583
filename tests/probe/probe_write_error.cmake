# SPDX-License-Identifier: MIT
# With its standard output on a full device, the probe fails with exit
# status 5 and says why on standard error, whatever it was to print.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../script_harness.cmake)

foreach(args "${DRIVER}" "--json;${DRIVER}" "--check;${DRIVER}" "--help" "--version")
    execute_process(COMMAND ${EMULATOR} "${PROBE}" ${args}
        OUTPUT_FILE /dev/full
        RESULT_VARIABLE full_rc
        ERROR_VARIABLE full_err)
    set(full_out "(sent to /dev/full)")
    set(full_cmd ${EMULATOR} "${PROBE}" ${args})
    expect_exit(full 5)
    expect_match(full err "^vistrel-probe: cannot write the output: [^\n]+\r?\n$" "the diagnostic")
endforeach()
