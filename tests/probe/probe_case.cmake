# Runs the probe once and checks its exit status and output:
#   cmake -DPROBE=... -DEXIT=<code> [-DSTDOUT=<regex>] [-DSTDERR=<regex>]
#         -P probe_case.cmake -- [probe arguments...]
# In the regular expressions, <PATH> stands for the last argument, matched
# literally.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ScriptHelpers.cmake)

set(args)
set(after_separator FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
    if(after_separator)
        list(APPEND args "${CMAKE_ARGV${i}}")
    elseif(CMAKE_ARGV${i} STREQUAL "--")
        set(after_separator TRUE)
    endif()
endforeach()

if(args)
    list(GET args -1 path)
    regex_escape(path "${path}")
    foreach(stream STDOUT STDERR)
        if(DEFINED ${stream})
            string(REPLACE "<PATH>" "${path}" ${stream} "${${stream}}")
        endif()
    endforeach()
endif()

run(probe ${EMULATOR} "${PROBE}" ${args})
expect_exit(probe "${EXIT}")
if(DEFINED STDOUT)
    expect_match(probe out "${STDOUT}" "the report")
endif()
if(DEFINED STDERR)
    expect_match(probe err "${STDERR}" "the diagnostic")
endif()
