# SPDX-License-Identifier: MIT
# Helpers for the tests written as CMake scripts (cmake -P): run a program,
# keep its exit code and output, and fail with all of it shown.

# run(<var> <program> [<arg>...]) runs the program and sets <var>_rc,
# <var>_out and <var>_err to its exit code (or the reason it did not start),
# its standard output and its standard error. Lines end in "\n" there, also
# for a Windows program, which writes "\r\n".
#
# A program of the build runs as run(<var> ${EMULATOR} <program> ...), the
# tests passing EMULATOR, the build's CMAKE_CROSSCOMPILING_EMULATOR (empty
# but for a cross build), as ctest starts the build's programs.
function(run var)
    execute_process(COMMAND ${ARGN}
        RESULT_VARIABLE rc
        OUTPUT_VARIABLE out
        ERROR_VARIABLE err)
    set(${var}_rc "${rc}")
    string(REPLACE "\r\n" "\n" ${var}_out "${out}")
    string(REPLACE "\r\n" "\n" ${var}_err "${err}")
    set(${var}_cmd "${ARGN}")
    return_run(${var})
endfunction()

# return_run(<var>), in a function that ran a command as <var>, hands its
# <var>_rc, <var>_out, <var>_err and <var>_cmd to the function's caller.
macro(return_run var)
    foreach(_run_part rc out err cmd)
        set(${var}_${_run_part} "${${var}_${_run_part}}" PARENT_SCOPE)
    endforeach()
endmacro()

# fail(<var> <what>) stops the test, showing what went wrong and the command
# run as <var> with all it printed.
function(fail var what)
    string(REPLACE ";" " " cmd "${${var}_cmd}")
    message(FATAL_ERROR "${what}\n"
        "command: ${cmd}\n"
        "exit: ${${var}_rc}\n"
        "stdout:\n${${var}_out}\n"
        "stderr:\n${${var}_err}")
endfunction()

# expect_exit(<var> <code>) fails unless the command run as <var> exited with
# <code>.
function(expect_exit var code)
    if(NOT "${${var}_rc}" STREQUAL "${code}")
        fail(${var} "expected exit status ${code}, got ${${var}_rc}")
    endif()
endfunction()

# expect_match(<var> <out|err> <regex> <what>) fails unless the standard output
# (out) or error (err) of the command run as <var> matches <regex>; the
# caller gets the groups as CMAKE_MATCH_<n>.
function(expect_match var stream regex what)
    if(NOT "${${var}_${stream}}" MATCHES "${regex}")
        fail(${var} "${what}: std${stream} does not match '${regex}'")
    endif()
    foreach(n RANGE 9)
        set(CMAKE_MATCH_${n} "${CMAKE_MATCH_${n}}" PARENT_SCOPE)
    endforeach()
endfunction()

# regex_escape(<var> <text>) sets <var> to a regular expression that matches
# <text> literally, for paths that may hold '+', '.' or brackets.
function(regex_escape var text)
    string(REGEX REPLACE "([][+.*?()^$|\\{}])" "\\\\\\1" escaped "${text}")
    set(${var} "${escaped}" PARENT_SCOPE)
endfunction()

# skip(<why>), called at a script's top level, ends the script with the test
# skipped: tests that may skip set SKIP_REGULAR_EXPRESSION to
# "vistrel-test-skipped".
macro(skip why)
    message("vistrel-test-skipped: ${why}")
    return()
endmacro()

# skip_unless(<variable> <why>), at a script's top level, skips the test
# when <variable> (a tool's path, say) is empty or false.
macro(skip_unless variable why)
    if(NOT ${variable})
        skip("${why}")
    endif()
endmacro()

# script_arguments(<var>) sets <var> to the arguments after "--" on the
# command line (cmake [-D...] -P <script> -- <argument>...).
function(script_arguments var)
    set(args "")
    set(after_separator FALSE)
    math(EXPR last "${CMAKE_ARGC} - 1")
    foreach(i RANGE ${last})
        if(after_separator)
            list(APPEND args "${CMAKE_ARGV${i}}")
        elseif(CMAKE_ARGV${i} STREQUAL "--")
            set(after_separator TRUE)
        endif()
    endforeach()
    set(${var} "${args}" PARENT_SCOPE)
endfunction()

# replace_path(<path> <var>...) replaces "<PATH>" in each of the variables
# that is defined by a regular expression matching <path> literally.
function(replace_path path)
    regex_escape(escaped "${path}")
    foreach(var IN LISTS ARGN)
        if(DEFINED ${var})
            string(REPLACE "<PATH>" "${escaped}" value "${${var}}")
            set(${var} "${value}" PARENT_SCOPE)
        endif()
    endforeach()
endfunction()

# The JSON a command run as <var> printed. Each reader fails the test, with
# all the command printed, on a parse error or a missing member.
#   json_get(<out> <var> <member>...)     the member's value
#   json_type(<out> <var> <member>...)    its type: NULL, STRING, NUMBER, ...
#   json_length(<out> <var> <member>...)  the length of the array or object
function(json_read mode out var)
    string(JSON value ERROR_VARIABLE error ${mode} "${${var}_out}" ${ARGN})
    if(error)
        fail(${var} "the JSON output: ${error}")
    endif()
    set(${out} "${value}" PARENT_SCOPE)
endfunction()
macro(json_get out var)
    json_read(GET ${out} ${var} ${ARGN})
endmacro()
macro(json_type out var)
    json_read(TYPE ${out} ${var} ${ARGN})
endmacro()
macro(json_length out var)
    json_read(LENGTH ${out} ${var} ${ARGN})
endmacro()

# json_indices(<out> <var> <member>...) sets <out> to the indices of the
# array member, empty for an empty array, for foreach(... IN LISTS <out>).
function(json_indices out var)
    json_length(length ${var} ${ARGN})
    set(indices "")
    if(length GREATER 0)
        math(EXPR last "${length} - 1")
        foreach(i RANGE ${last})
            list(APPEND indices ${i})
        endforeach()
    endif()
    set(${out} "${indices}" PARENT_SCOPE)
endfunction()

# expect_equal(<var> <what> <actual> <expected>) fails, showing the command
# run as <var>, unless <actual> is <expected>.
function(expect_equal var what actual expected)
    if(NOT "${actual}" STREQUAL "${expected}")
        fail(${var} "${what} is '${actual}', expected '${expected}'")
    endif()
endfunction()
