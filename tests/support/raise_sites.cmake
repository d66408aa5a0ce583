# SPDX-License-Identifier: MIT
# Writes the raise sites of a driver's source, which the tests and the fuzzer
# read (raise_sites.hpp): clang parses the source, raise_sites.jq finds the
# raises in the AST, and this script turns their offsets into lines.
#
#   cmake -DCLANG=<clang> -DJQ=<jq> -DSOURCE=<driver source> -DINCLUDE_DIR=<dir of vistrel.h>
#         -DOUTPUT=<file> -P raise_sites.cmake
#
# OUTPUT gets one line "<function> <first line> <last line> <text>" per raise,
# the lines, 1-based, span the raising statement,
# to the closing parenthesis of a macro's arguments.
cmake_minimum_required(VERSION 3.25)
foreach(required CLANG JQ SOURCE INCLUDE_DIR OUTPUT)
    if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
        message(FATAL_ERROR "raise_sites.cmake: ${required} is not set")
    endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/InterfaceNames.cmake)

vistrel_interface_names(names "${INCLUDE_DIR}/vistrel.h")
list(JOIN names " " names)

# Each function of the interface has "vistrel_" or "CamContext" in its name;
# clang dumps only the declarations so named, which keeps the dump small.
include(${CMAKE_CURRENT_LIST_DIR}/clang_ast.cmake)
set(sites "")
foreach(filter vistrel_ CamContext)
    vistrel_read_ast(found CLANG "${CLANG}" JQ "${JQ}" SOURCE "${SOURCE}" INCLUDE_DIR "${INCLUDE_DIR}"
        FILTER ${filter} PROGRAM "${CMAKE_CURRENT_LIST_DIR}/raise_sites.jq" ARGS --arg names "${names}")
    string(APPEND sites "${found}")
endforeach()

file(READ "${SOURCE}" text)
string(LENGTH "${text}" size)
# The 1-based line of byte `offset` of the source.
function(line_of out offset)
    string(SUBSTRING "${text}" 0 ${offset} before)
    string(REGEX MATCHALL "\n" breaks "${before}")
    list(LENGTH breaks count)
    math(EXPR line "${count} + 1")
    set(${out} ${line} PARENT_SCOPE)
endfunction()

string(REPLACE "\n" ";" sites "${sites}")
list(REMOVE_DUPLICATES sites)
set(table "")
foreach(site IN LISTS sites)
    if(site STREQUAL "")
        continue()
    endif()
    string(REPLACE " " ";" fields "${site}")
    list(GET fields 0 function)
    list(GET fields 1 first)
    list(GET fields 2 last)
    list(GET fields 3 how)
    list(GET fields 4 raised)
    if(how STREQUAL "macro")
        # The macro's arguments end at its closing parenthesis, which may
        # stand on a line of its own.
        math(EXPR rest "${size} - ${last}")
        string(SUBSTRING "${text}" ${last} ${rest} after)
        if(after MATCHES "^[ \t\r\n]*\\)")
            string(LENGTH "${CMAKE_MATCH_0}" length)
            math(EXPR last "${last} + ${length}")
        endif()
    endif()
    math(EXPR last "${last} - 1")
    line_of(first_line ${first})
    line_of(last_line ${last})
    string(APPEND table "${function} ${first_line} ${last_line} ${raised}\n")
endforeach()
if(table STREQUAL "")
    message(FATAL_ERROR "no raise found in ${SOURCE}")
endif()
file(WRITE "${OUTPUT}" "${table}")
