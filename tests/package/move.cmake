# SPDX-License-Identifier: MIT
# Copies the installed tree FROM to a fresh directory TO, as a user moves an
# installed or unpacked tree, links kept as links:
#   cmake -DFROM=... -DTO=... -P move.cmake
# The tests that follow must find everything in TO: the CMake package and the
# .pc file name no path of FROM.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${TO}")
file(COPY "${FROM}/" DESTINATION "${TO}")
file(GLOB_RECURSE text_files "${TO}/*.cmake" "${TO}/*.pc")
foreach(file IN LISTS text_files)
    file(READ "${file}" content)
    string(FIND "${content}" "${FROM}" at)
    if(NOT at EQUAL -1)
        message(FATAL_ERROR "${file} names the tree's old place ${FROM}")
    endif()
endforeach()
