# SPDX-License-Identifier: MIT
# Running a program from a CMake script (cmake -P): keep its exit code and
# output, and fail with all of it shown. The installed export check
# (check_driver_exports.cmake) uses it, and so does the tests' harness
# (tests/script_harness.cmake).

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
