# SPDX-License-Identifier: MIT
# Runs one of the example hosts on the blank driver and checks its exit
# status and everything it prints:
#   cmake -DPROGRAM=<host> -DEXAMPLE=<linked_host|loaded_host|loaded_host_missing>
#         [-DEMULATOR=<emulator>] -P run_example.cmake [-- <argument>...]
# linked_host and loaded_host report the same facts; loaded_host_missing is
# loaded_host given a library that does not exist.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../script_harness.cmake)

script_arguments(args)

run(host ${EMULATOR} "${PROGRAM}" ${args})
set(file "src[/\\\\]vistrel_blank\\.cpp \\([0-9]+\\)")
set(facts "driver: blank\ncameras: 0\ncamera 0: refused: ${file}: requested too high camera number\n")
if(EXAMPLE STREQUAL "linked_host")
    expect_exit(host 0)
    expect_match(host out "^${facts}no context: ${file}: no CamContext specified \\(NULL argument\\)\n$"
                 "the linked host")
elseif(EXAMPLE STREQUAL "loaded_host")
    expect_exit(host 0)
    expect_match(host out "^${facts}$" "the loaded host")
elseif(EXAMPLE STREQUAL "loaded_host_missing")
    expect_exit(host 2)
    # The loader's reason follows: dlerror()'s, or GetLastError()'s as text.
    expect_match(host err "did not load: [^\n]*[A-Za-z][^\n]*\n$" "the loaded host, given no library")
else()
    message(FATAL_ERROR "unknown EXAMPLE '${EXAMPLE}'")
endif()
message("${host_out}")
