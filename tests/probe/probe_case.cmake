# SPDX-License-Identifier: MIT
# Runs the probe once and checks its exit status and output:
#   cmake -DPROBE=... -DEXIT=<code> [-DSTDOUT=<regex>] [-DSTDERR=<regex>]
#         -P probe_case.cmake -- [probe arguments...]
# In the regular expressions, <PATH> stands for the last argument, matched
# literally. With --json, the output must be one object the probe's schema
# (SCHEMA, with PYTHON) admits.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../script_harness.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/json_schema.cmake)

script_arguments(args)
if(args)
    list(GET args -1 path)
    replace_path("${path}" STDOUT STDERR)
endif()

# JSON asked for (before the options end) is one object the schema admits.
list(FIND args "--" options_end)
list(FIND args "--json" json_at)
set(json FALSE)
if(json_at GREATER -1 AND (options_end EQUAL -1 OR json_at LESS options_end))
    set(json TRUE)
    skip_without_schema_validator()
endif()

run(probe ${EMULATOR} "${PROBE}" ${args})
expect_exit(probe "${EXIT}")
if(DEFINED STDOUT)
    expect_match(probe out "${STDOUT}" "the report")
endif()
if(DEFINED STDERR)
    expect_match(probe err "${STDERR}" "the diagnostic")
endif()
if(json AND NOT "${probe_out}" STREQUAL "")
    expect_schema_valid(probe)
endif()
