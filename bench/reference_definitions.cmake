# SPDX-License-Identifier: MIT
# cmake -DHEADER=<vistrel.h> -DOUTPUT=<file> -DHAND_WRITTEN=<name,...> -P reference_definitions.cmake
#
# Writes a definition, with the declared signature and an empty body, of every
# function the header declares (VISTREL_API <type> VISTREL_CALL <name>(...);)
# except those named in HAND_WRITTEN (separated by commas): the functions of the benchmark's
# reference library that do nothing. A function that returns a value returns
# its type's zero. The reference library checks each against its
# VISTREL_FN_<name> type, and that the definitions and HAND_WRITTEN together
# are the header's VISTREL_FOR_EACH_FUNCTION.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" HAND_WRITTEN "${HAND_WRITTEN}")
file(READ "${HEADER}" header)
string(REGEX MATCHALL "VISTREL_API [^;(]+ VISTREL_CALL [A-Za-z_0-9]+\\([^)]*\\)" declarations "${header}")

set(definitions "")
set(count 0)
foreach(declaration IN LISTS declarations)
    string(REGEX REPLACE "[ \t\r\n]+" " " declaration "${declaration}")
    string(REGEX MATCH "^VISTREL_API (.+) VISTREL_CALL ([A-Za-z_0-9]+)\\((.*)\\)$" _ "${declaration}")
    set(type "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    set(parameters "${CMAKE_MATCH_3}")
    if(name IN_LIST HAND_WRITTEN)
        continue()
    endif()
    if(NOT parameters STREQUAL "void")
        string(REPLACE ", " ", [[maybe_unused]] " parameters "[[maybe_unused]] ${parameters}")
    endif()
    set(body "")
    if(NOT type STREQUAL "void")
        set(body " return {}; ")
    endif()
    string(APPEND definitions "VISTREL_API ${type} VISTREL_CALL ${name}(${parameters}) {${body}}\n")
    math(EXPR count "${count} + 1")
endforeach()

list(LENGTH HAND_WRITTEN hand_written)
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT
"// Written by bench/reference_definitions.cmake from include/vistrel.h.
@definitions@
constexpr int reference_empty_definitions = @count@;
constexpr int reference_hand_written = @hand_written@;
" @ONLY)
