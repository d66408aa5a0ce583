# --help lists every exit status the probe uses, 0 to 3, each with its
# meaning, and README.md gives the same list in the same words.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ScriptHelpers.cmake)

run(help ${EMULATOR} "${PROBE}" --help)
expect_exit(help 0)
expect_match(help out "^Usage: vistrel-probe " "the usage line")
expect_match(help out "\nExit status:\n(.*)$" "the exit status section")
string(REGEX MATCHALL "  [0-9]+  [^\n]+" lines "${CMAKE_MATCH_1}")

file(READ "${README}" readme)
string(REGEX REPLACE "[ \t\r\n]+" " " readme "${readme}")

set(codes)
foreach(line IN LISTS lines)
    string(REGEX MATCH "  ([0-9]+)  (.+)" _ "${line}")
    set(code "${CMAKE_MATCH_1}")
    set(meaning "${CMAKE_MATCH_2}")
    list(APPEND codes ${code})
    string(FIND "${readme}" "${code} ${meaning}" at)
    if(at EQUAL -1)
        fail(help "README.md does not give exit status ${code} as '${meaning}'")
    endif()
endforeach()
if(NOT codes STREQUAL "0;1;2;3")
    fail(help "--help lists exit statuses '${codes}', not 0, 1, 2 and 3")
endif()
