# SPDX-License-Identifier: MIT
# --help, the manual page and the README tell the same:
#  - --help lists every exit status the probe uses, 0 to 6, each with its
#    meaning; it ends with where to report bugs, CONTACT, as the manual page
#    does in REPORTING BUGS, and neither names anything when CONTACT is
#    empty;
#  - the manual page (MANUAL) gives each of them in the same words, every
#    option of --help, the file the blank driver is loaded by, and the
#    clauses --check reports on BLANK, by name;
#  - every exit status the README gives means what --help says;
#  - groff (GROFF, when found) reads the manual page without a warning.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../script_harness.cmake)

run(help ${EMULATOR} "${PROBE}" --help)
expect_exit(help 0)
expect_match(help out "^Usage: vistrel-probe " "the usage line")
expect_match(help out "\nExit status:\n([^\n]+\n)+\n" "the exit status section")
string(REGEX MATCHALL "  [0-9]+  [^\n]+" lines "${CMAKE_MATCH_0}")

file(READ "${MANUAL}" manual)
file(READ "${README}" readme)
string(REGEX REPLACE "[ \t\r\n]+" " " readme "${readme}")
# The README's code spans (`--check`) are its markup, not its words.
string(REPLACE "`" "" readme "${readme}")
string(REGEX REPLACE "\\\\-" "-" manual_text "${manual}")

set(codes)
foreach(line IN LISTS lines)
    string(REGEX MATCH "  ([0-9]+)  (.+)" _ "${line}")
    set(code "${CMAKE_MATCH_1}")
    set(meaning "${CMAKE_MATCH_2}")
    list(APPEND codes ${code})
    string(FIND "${manual_text}" ".B ${code}\n${meaning}\n" at)
    if(at EQUAL -1)
        fail(help "the manual page does not give exit status ${code} as '${meaning}'")
    endif()
    set(meaning_${code} "${meaning}")
endforeach()
if(NOT codes STREQUAL "0;1;2;3;4;5;6")
    fail(help "--help lists exit statuses '${codes}', not 0 to 6")
endif()

# The README says "Exit status: <code> <meaning>; <code> <meaning>; ...".
set(readme_codes)
if(readme MATCHES "Exit status: ([^.]*)\\.")
    string(REPLACE "; " ";" readme_codes "${CMAKE_MATCH_1}")
endif()
foreach(item IN LISTS readme_codes)
    string(REGEX REPLACE "^and " "" item "${item}")
    if(NOT item MATCHES "^([0-9]+) (.+)$")
        fail(help "the README's exit status '${item}' reads not as '<code> <meaning>'")
    endif()
    if(NOT DEFINED meaning_${CMAKE_MATCH_1} OR NOT meaning_${CMAKE_MATCH_1} STREQUAL CMAKE_MATCH_2)
        fail(help "the README gives exit status ${CMAKE_MATCH_1} as '${CMAKE_MATCH_2}', --help does not")
    endif()
endforeach()

# Each option of --help has an entry of its own in the manual page's list:
# its name as the tag of a paragraph, with its value's name when it takes one
# (and, in roman, what else it is called).
string(REGEX MATCHALL "\n  (--?[a-z-]*)( [A-Z]+)?" options "${help_out}")
foreach(option IN LISTS options)
    string(STRIP "${option}" option)
    if(option MATCHES "^([^ ]+) ([A-Z]+)$")
        set(entry "\n.TP\n.BI ${CMAKE_MATCH_1} \" ${CMAKE_MATCH_2}\"\n")
    else()
        set(entry "\n.TP\n.B ${option}\n")
    endif()
    string(FIND "${manual_text}" "${entry}" at)
    if(at EQUAL -1 AND NOT option MATCHES " ")
        string(FIND "${manual_text}" "\n.TP\n.BR ${option} " at)
    endif()
    if(at EQUAL -1)
        string(REPLACE "\n" "\\n" shown "${entry}")
        fail(help "the manual page has no entry '${shown}' for ${option} of --help")
    endif()
endforeach()

expect_match(help out "loads the blank driver, ([^:\n]+):" "the blank driver's file")
string(FIND "${manual_text}" "${CMAKE_MATCH_1}" at)
if(at EQUAL -1)
    fail(help "the manual page does not name ${CMAKE_MATCH_1}, the file the blank driver is loaded by")
endif()

run(check ${EMULATOR} "${PROBE}" --check "${BLANK}")
string(REGEX MATCHALL "\n(passed|failed|skipped)  [a-z-]+" clauses "${check_out}")
# The section up to the next one.
string(FIND "${manual_text}" "\n.SH CLAUSES\n" start)
string(SUBSTRING "${manual_text}" ${start} -1 section)
string(SUBSTRING "${section}" 1 -1 section)
string(FIND "${section}" "\n.SH " end)
string(SUBSTRING "${section}" 0 ${end} section)
string(REGEX MATCHALL "\n\\.TP\n\\.B [a-z-]+" described "${section}")
list(TRANSFORM clauses REPLACE "^\n[a-z]+  " "")
list(TRANSFORM described REPLACE "^\n\\.TP\n\\.B " "")
if(NOT clauses OR NOT clauses STREQUAL described)
    fail(check "--check reports the clauses '${clauses}'; the manual page describes '${described}'")
endif()

# Where to report bugs.
string(FIND "${help_out}" "Report bugs" help_bugs)
string(FIND "${manual}" "REPORTING BUGS" manual_bugs)
if(CONTACT STREQUAL "")
    if(NOT help_bugs EQUAL -1 OR NOT manual_bugs EQUAL -1)
        fail(help "with no contact set, --help or the manual page still tells where to report bugs")
    endif()
else()
    regex_escape(contact "${CONTACT}")
    expect_match(help out "\n\nReport bugs to ${contact}\\.\n$" "where to report bugs")
    string(REPLACE "-" "\\-" manual_contact "${CONTACT}")
    string(FIND "${manual}" "\n.SH REPORTING BUGS\nReport bugs to ${manual_contact}.\n.SH " at)
    if(at EQUAL -1)
        fail(help "the manual page does not tell, in REPORTING BUGS, to report bugs to ${CONTACT}")
    endif()
endif()

if(GROFF)
    execute_process(COMMAND "${GROFF}" -man -ww -z "${MANUAL}"
        RESULT_VARIABLE groff_rc OUTPUT_VARIABLE groff_out ERROR_VARIABLE groff_err)
    set(groff_cmd "${GROFF}" -man -ww -z "${MANUAL}")
    if(NOT groff_rc EQUAL 0 OR NOT groff_err STREQUAL "")
        fail(groff "groff warns about the manual page")
    endif()
endif()
