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
    string(REPLACE "\r\n" "\n" out "${out}")
    string(REPLACE "\r\n" "\n" err "${err}")
    set(${var}_rc "${rc}" PARENT_SCOPE)
    set(${var}_out "${out}" PARENT_SCOPE)
    set(${var}_err "${err}" PARENT_SCOPE)
    set(${var}_cmd "${ARGN}" PARENT_SCOPE)
endfunction()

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
