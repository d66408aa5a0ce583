# SPDX-License-Identifier: MIT
# cmake -DHEADER=<vistrel.h> -DHAND_WRITTEN=<reference_library.cpp> -DOUTPUT=<file> -P reference_definitions.cmake
#
# Writes a definition, with the declared signature and an empty body, of every
# function the header declares (VISTREL_API <type> VISTREL_CALL <name>(...);)
# that the source HAND_WRITTEN does not define itself: the functions of the
# benchmark's reference library that do nothing. A function that returns a
# value returns its type's zero. The reference library checks each against
# its VISTREL_FN_<name> type, and that the definitions and its own together
# are the header's VISTREL_FOR_EACH_FUNCTION.
cmake_minimum_required(VERSION 3.25)
file(READ "${HAND_WRITTEN}" source)
string(REGEX MATCHALL "VISTREL_CALL [A-Za-z_0-9]+\\(" defined "${source}")
list(TRANSFORM defined REPLACE "^VISTREL_CALL (.*)\\($" "\\1")
set(hand_written 0)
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
    if(name IN_LIST defined)
        math(EXPR hand_written "${hand_written} + 1")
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

file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT
"// Written by bench/reference_definitions.cmake from include/vistrel.h.
@definitions@
constexpr int reference_empty_definitions = @count@;
constexpr int reference_hand_written = @hand_written@;
" @ONLY)
