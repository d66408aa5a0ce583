# SPDX-License-Identifier: MIT
# Writes a copy of a source file formatted by clang-format in STYLE:
#   cmake -DCLANG_FORMAT=<clang-format> -DSTYLE=<style> -DSOURCE=<file> -DOUTPUT=<file> -P format.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(directory "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${directory}")
execute_process(COMMAND "${CLANG_FORMAT}" "--style=${STYLE}" "${SOURCE}"
    OUTPUT_FILE "${OUTPUT}"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    file(REMOVE "${OUTPUT}")
    message(FATAL_ERROR "clang-format --style=${STYLE} ${SOURCE} failed: ${status}")
endif()
