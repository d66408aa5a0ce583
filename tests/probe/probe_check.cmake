# SPDX-License-Identifier: MIT
# Runs vistrel-probe --check on DRIVER, as text and as JSON, and checks that
#  - the clauses named in FAILING (separated by commas) fail, and every other
#    one passes; the exit status is 0 when none fails, 4 otherwise;
#  - the first failed clause's line matches DETAIL;
#  - each line names its clause, and the last tells the tally;
#  - the JSON object says the same, with the probe's version, and the probe's
#    schema (SCHEMA, with PYTHON) admits it;
#  - one line alone tells the tally, whatever the driver's path holds;
#  - camera 0 opened when CAMERA is ON, and not when it is OFF (the default),
#    and each "<operation>=<verdict>" of VERDICTS (separated by commas)
#    holds in the camera map, as text and as JSON.
#
# LEAVES_THREAD says that a call of the driver never returns: the probe then
# exits with a thread still inside it, whose memory valgrind's memcheck
# counts as leaked. MEMORY_FAULT says that the driver's fault is one memcheck
# reports itself: a write into the guard pages of a call, or an exit in the
# middle of one. Under memcheck (its preload library in LD_PRELOAD) such
# cases are skipped, as are HEAVY ones, whose driver writes more than is
# worth pushing through memcheck.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/scripts/ScriptHelpers.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/json_schema.cmake)

if(LEAVES_THREAD AND "$ENV{LD_PRELOAD}" MATCHES "vgpreload")
    skip("under valgrind, the thread the probe leaves inside the driver shows as memory in use")
endif()
if(MEMORY_FAULT AND "$ENV{LD_PRELOAD}" MATCHES "vgpreload")
    skip("under valgrind, memcheck reports the driver's fault (a write it must not make, or an exit with memory in use) as the error it is, and ends the child with its own status")
endif()

if(HEAVY AND "$ENV{LD_PRELOAD}" MATCHES "vgpreload")
    skip("under valgrind, the driver's heavy writing takes too long to be worth it")
endif()

string(REPLACE "," ";" failing "${FAILING}")
if(failing)
    set(exit_status 4)
else()
    set(exit_status 0)
endif()

run(text ${EMULATOR} "${PROBE}" --check "${DRIVER}")
expect_exit(text ${exit_status})
# The path as the text shows it: a control byte escaped as \xNN.
string(REPLACE "\n" "\\x0a" shown_path "${DRIVER}")
regex_escape(path "${shown_path}")
expect_match(text out "^driver: +${path}\n" "the driver's line")
string(REGEX MATCHALL "(^|\n)result:" tallies "${text_out}")
list(LENGTH tallies tally_count)
if(NOT tally_count EQUAL 1)
    fail(text "${tally_count} lines start with 'result:', not one")
endif()
# A ';' of a driver's message would split the list of lines.
string(REPLACE ";" "," report "${text_out}")
string(REGEX MATCHALL "\n(passed|failed)  [^\n]*" lines "${report}")
set(names)
set(failed)
set(first_failure)
foreach(line IN LISTS lines)
    if(NOT line MATCHES "^\n(passed|failed)  ([a-z-]+)  +([^\n]+)$")
        fail(text "a clause's line does not read '<passed|failed>  <name>  <statement>': '${line}'")
    endif()
    list(APPEND names ${CMAKE_MATCH_2})
    if(CMAKE_MATCH_1 STREQUAL "failed")
        list(APPEND failed ${CMAKE_MATCH_2})
        if(NOT first_failure)
            set(first_failure "${CMAKE_MATCH_3}")
        endif()
    endif()
endforeach()
list(LENGTH names total)
if(total EQUAL 0)
    fail(text "no clause was reported")
endif()
foreach(name IN LISTS failing)
    if(NOT name IN_LIST names)
        fail(text "no clause is named '${name}'")
    endif()
endforeach()
if(NOT "${failed}" STREQUAL "${failing}")
    fail(text "the clauses that failed are '${failed}', expected '${failing}'")
endif()
if(DETAIL AND NOT first_failure MATCHES "${DETAIL}")
    fail(text "the failed clause does not tell '${DETAIL}'")
endif()
list(LENGTH failed failed_count)
math(EXPR passed_count "${total} - ${failed_count}")
expect_match(text out "\nresult: +${passed_count} of ${total} clauses passed\n$" "the tally")

run(json ${EMULATOR} "${PROBE}" --json --check "${DRIVER}")
expect_exit(json ${exit_status})
expect_schema_valid(json)
json_get(format json format_version)
expect_equal(json "format_version" "${format}" 2)
json_get(version json probe_version)
expect_equal(json "probe_version" "${version}" "${VERSION}")
json_get(mode json mode)
expect_equal(json "mode" "${mode}" check)
json_get(json_path json path)
expect_equal(json "path" "${json_path}" "${DRIVER}")
json_length(count json clauses)
expect_equal(json "the number of clauses" "${count}" "${total}")
set(json_failed)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
    json_get(name json clauses ${i} id)
    list(GET names ${i} text_name)
    expect_equal(json "clauses[${i}].id" "${name}" "${text_name}")
    json_get(passed json clauses ${i} passed)
    if(NOT passed)
        list(APPEND json_failed "${name}")
        json_get(detail json clauses ${i} detail)
        if(detail STREQUAL "")
            fail(json "the failed clause '${name}' tells no detail")
        endif()
    endif()
endforeach()
expect_equal(json "the failed clauses" "${json_failed}" "${failing}")
json_get(json_passed json passed)
expect_equal(json "passed" "${json_passed}" "${passed_count}")
json_type(error_type json error)
if(failing)
    expect_equal(json "the type of error" "${error_type}" STRING)
else()
    expect_equal(json "the type of error" "${error_type}" NULL)
endif()

# ---- The camera map ----------------------------------------------------------

json_get(opened json camera_map opened)
if(CAMERA)
    expect_equal(json "camera_map.opened" "${opened}" ON)
    expect_match(text out "\ncamera 0:  opened; what each operation did:\n" "the camera map's line")
else()
    expect_equal(json "camera_map.opened" "${opened}" OFF)
    expect_match(text out "\ncamera 0:  no camera could be opened: [^\n]+\n" "the camera map's line")
endif()
string(REPLACE "," ";" verdicts "${VERDICTS}")
foreach(pair IN LISTS verdicts)
    string(REGEX MATCH "^([A-Za-z_]+)=(.+)$" _ "${pair}")
    set(operation "${CMAKE_MATCH_1}")
    set(verdict "${CMAKE_MATCH_2}")
    json_get(seen json camera_map operations ${operation} verdict)
    expect_equal(json "the verdict on ${operation}" "${seen}" "${verdict}")
    expect_match(text out "\n  ${verdict} +${operation}(: [^\n]+)?\n" "the map's line for ${operation}")
endforeach()
