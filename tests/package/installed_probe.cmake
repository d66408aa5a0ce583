# SPDX-License-Identifier: MIT
# Runs the probe installed in PREFIX with no argument: it must find and load
# the driver installed with it (INSTALLED_DRIVER), not the one in the build
# tree.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../script_harness.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/InterfaceNames.cmake)

run(probe ${EMULATOR} "${PROBE}")
expect_exit(probe 0)
expect_match(probe out "driver: +([^\n]+)\n" "the probe named no driver")
set(loaded "${CMAKE_MATCH_1}")
if(EMULATOR AND loaded MATCHES "^[Zz]:(\\\\.*)$")
    # Wine's drive Z: is this machine's root directory.
    string(REPLACE "\\" "/" loaded "${CMAKE_MATCH_1}")
endif()
file(REAL_PATH "${loaded}" loaded)
file(REAL_PATH "${INSTALLED_DRIVER}" installed)
if(NOT loaded STREQUAL installed)
    fail(probe "the installed probe loaded ${loaded}, not the installed driver ${installed}")
endif()
vistrel_interface_names(names ${CMAKE_CURRENT_LIST_DIR}/../../include/vistrel.h)
list(LENGTH names count)
expect_match(probe out "\nname: +blank\nfunctions: +${count} of ${count} found\n" "the installed probe's report")
message("${probe_out}")
