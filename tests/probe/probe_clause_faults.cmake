# SPDX-License-Identifier: MIT
# Every clause of --check has a fault driver whose one fault fails it alone
# (the probe.check.fault.* tests check that each does):
#   cmake -DPROBE=... -DDRIVER=<blank driver> -DSCHEMA=... -DPYTHON=...
#         -DMANUAL=<manual page> -DFAULTS=<clause>=<fault>,... -P probe_clause_faults.cmake
# The clause ids come from what --check --json reports on DRIVER (the
# contract's table, in its order); the schema's list and the manual page's
# section CLAUSES must list the same, in the same order, and each id must
# have its fault in FAULTS.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../script_harness.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/json_schema.cmake)
skip_without_schema_validator()

run(check ${EMULATOR} "${PROBE}" --check --json "${DRIVER}")
expect_schema_valid(check)
set(reported)
json_indices(indices check clauses)
foreach(i IN LISTS indices)
    json_get(id check clauses ${i} id)
    list(APPEND reported "${id}")
endforeach()

file(READ "${SCHEMA}" schema_text)
set(schema_run_cmd "reading ${SCHEMA}")
set(schema_run_out "${schema_text}")
json_length(count schema_run "$defs" clause properties id enum)
set(listed)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
    json_get(id schema_run "$defs" clause properties id enum ${i})
    list(APPEND listed "${id}")
endforeach()
if(NOT "${listed}" STREQUAL "${reported}")
    fail(check "the schema lists the clauses '${listed}', --check reports '${reported}'")
endif()

file(READ "${MANUAL}" manual)
if(NOT manual MATCHES "\n\\.SH CLAUSES\n(.*)")
    fail(check "${MANUAL} has no section CLAUSES")
endif()
string(REGEX REPLACE "\n\\.SH .*" "" section "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "\n\\.TP\n\\.B [a-z-]+\n" entries "\n${section}")
set(documented)
foreach(entry IN LISTS entries)
    string(REGEX MATCH "\\.B ([a-z-]+)" _ "${entry}")
    list(APPEND documented "${CMAKE_MATCH_1}")
endforeach()
if(NOT "${documented}" STREQUAL "${reported}")
    fail(check "the manual page's section CLAUSES lists '${documented}', --check reports '${reported}'")
endif()

string(REPLACE "," ";" faults "${FAULTS}")
set(covered)
foreach(pair IN LISTS faults)
    string(REGEX MATCH "^([a-z-]+)=" _ "${pair}")
    list(APPEND covered "${CMAKE_MATCH_1}")
endforeach()
foreach(id IN LISTS reported)
    if(NOT id IN_LIST covered)
        fail(check "the clause '${id}' has no fault driver that fails it alone")
    endif()
endforeach()
