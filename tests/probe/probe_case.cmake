# SPDX-License-Identifier: MIT
# Runs the probe once and checks its exit status and output:
#   cmake -DPROBE=... -DEXIT=<code> [-DSTDOUT=<regex>] [-DSTDERR=<regex>]
#         -P probe_case.cmake -- [probe arguments...]
# In the regular expressions, <PATH> stands for the last argument, matched
# literally.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/scripts/ScriptHelpers.cmake)

script_arguments(args)
if(args)
    list(GET args -1 path)
    replace_path("${path}" STDOUT STDERR)
endif()

run(probe ${EMULATOR} "${PROBE}" ${args})
expect_exit(probe "${EXIT}")
if(DEFINED STDOUT)
    expect_match(probe out "${STDOUT}" "the report")
endif()
if(DEFINED STDERR)
    expect_match(probe err "${STDERR}" "the diagnostic")
endif()
