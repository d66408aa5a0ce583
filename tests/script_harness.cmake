# SPDX-License-Identifier: MIT
# The harness of the tests written as CMake scripts (cmake -P): run a program
# (RunProgram.cmake), and check its exit status, its output and its JSON,
# skip a test that cannot mean anything here, and read the arguments after
# "--".
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/scripts/RunProgram.cmake)

# EMULATED is true where the build's programs run under an emulator (Wine,
# qemu-user), which EMULATOR names. Under memcheck (the valgrind test preset)
# CMake runs the script unwatched, and VISTREL_MEMCHECK is the valgrind
# command to start the project's programs under (cmake/scripts/memcheck.sh):
# it goes before EMULATOR, through which the scripts start them, and
# MEMCHECK is true.
if(EMULATOR)
    set(EMULATED TRUE)
else()
    set(EMULATED FALSE)
endif()
if(DEFINED ENV{VISTREL_MEMCHECK})
    set(MEMCHECK TRUE)
    set(EMULATOR $ENV{VISTREL_MEMCHECK} ${EMULATOR})
else()
    set(MEMCHECK FALSE)
endif()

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
