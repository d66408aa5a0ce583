# SPDX-License-Identifier: MIT
# Runs vistrel-probe --check on DRIVER, as text and as JSON, with the options
# OPTIONS (separated by semicolons) before, and checks that
#  - the clauses named in FAILING (separated by commas) fail, and every other
#    one passes, but camera-operations, which with no camera to open (CAMERA
#    OFF) is skipped unless FAILING names it; the exit status is 0 when none
#    fails, 4 otherwise;
#  - the first failed clause's line matches DETAIL;
#  - each line names its clause, and the last tells the tally;
#  - the JSON object says the same, the first failed clause's statement and
#    detail matching DETAIL, with the probe's version, and the probe's schema
#    (SCHEMA, with PYTHON) admits it;
#  - one line alone tells the tally, whatever the driver's path holds;
#  - camera 0 opened when CAMERA is ON, and not when it is OFF (the default),
#    and each "<operation>=<verdict>" of VERDICTS (separated by commas)
#    holds in the camera map, as text and as JSON.
#
# Under an emulator (Wine, qemu), through which every child of the probe
# starts, the check runs once, as JSON, unless TEXT says that the case's text
# is part of what it proves: the JSON run proves the same verdicts and
# details, and the native builds check the text of every case.
#
# LEAVES_THREAD says that a call of the driver never returns: the probe then
# exits with a thread still inside it, whose memory valgrind's memcheck
# counts as leaked. MEMORY_FAULT says that the driver's fault is one memcheck
# reports itself: a write into the guard pages of a call, or an exit in the
# middle of one. Under memcheck such cases are skipped, as are HEAVY ones,
# whose driver writes more than is worth pushing through memcheck. MEMORY_BOUND says that the fault shows only
# with the bound on a child's memory, which the probe sets none of under
# valgrind.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../script_harness.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/json_schema.cmake)
skip_without_schema_validator()

if(LEAVES_THREAD AND MEMCHECK)
    skip("under valgrind, the thread the probe leaves inside the driver shows as memory in use")
endif()
if(MEMORY_BOUND AND MEMCHECK)
    skip("under valgrind the probe bounds no child's memory")
endif()
if(MEMORY_FAULT AND MEMCHECK)
    skip("under valgrind, memcheck reports the driver's fault (a write it must not make, or an exit with memory in use) as the error it is, and ends the child with its own status")
endif()

if(HEAVY AND MEMCHECK)
    skip("under valgrind, the driver's heavy writing takes too long to be worth it")
endif()

string(REPLACE "," ";" failing "${FAILING}")
# The clauses skipped: with no camera, those judged on camera 0; those
# SKIPPING names; and no-leaks where the probe counts no blocks
# (LEAKS_COUNTED OFF); but none that PASSING names. Compared in any order.
string(REPLACE "," ";" skipping "${SKIPPING}")
if(NOT CAMERA)
    foreach(clause camera-operations working-camera frame-buffers properties streaming)
        if(NOT clause IN_LIST failing)
            list(APPEND skipping ${clause})
        endif()
    endforeach()
endif()
if(NOT LEAKS_COUNTED AND NOT "no-leaks" IN_LIST failing)
    list(APPEND skipping no-leaks)
endif()
string(REPLACE "," ";" passing "${PASSING}")
if(passing)
    list(REMOVE_ITEM skipping ${passing})
endif()
list(SORT skipping)
if(failing)
    set(exit_status 4)
else()
    set(exit_status 0)
endif()

# Under memcheck a child that valgrind watches runs many times slower than
# alone, and slower still on a loaded machine: each child may take a minute
# there (--timeout), since no case that memcheck runs tests that deadline.
if(MEMCHECK AND NOT "--timeout" IN_LIST OPTIONS)
    list(PREPEND OPTIONS --timeout 60000)
endif()
set(text_run ON)
if(EMULATED AND NOT TEXT)
    set(text_run OFF)
endif()

if(text_run)
    run(text ${EMULATOR} "${PROBE}" ${OPTIONS} --check "${DRIVER}")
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
    string(REGEX MATCHALL "\n(passed|failed|skipped)  [^\n]*" lines "${report}")
    set(names)
    set(failed)
    set(skipped)
    set(first_failure)
    foreach(line IN LISTS lines)
        if(NOT line MATCHES "^\n(passed|failed|skipped)  ([a-z-]+)  +([^\n]+)$")
            fail(text "a clause's line does not read '<passed|failed|skipped>  <name>  <statement>': '${line}'")
        endif()
        list(APPEND names ${CMAKE_MATCH_2})
        if(CMAKE_MATCH_1 STREQUAL "skipped")
            list(APPEND skipped ${CMAKE_MATCH_2})
            if(NOT CMAKE_MATCH_3 MATCHES ": (no camera could be opened|no camera to judge|nothing to judge|not judged): ")
                fail(text "the skipped clause ${CMAKE_MATCH_2} tells no reason: '${CMAKE_MATCH_3}'")
            endif()
        elseif(CMAKE_MATCH_1 STREQUAL "failed")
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
    list(SORT skipped)
    if(NOT "${skipped}" STREQUAL "${skipping}")
        fail(text "the clauses skipped are '${skipped}', expected '${skipping}'")
    endif()
    if(DETAIL AND NOT first_failure MATCHES "${DETAIL}")
        fail(text "the failed clause does not tell '${DETAIL}'")
    endif()
    list(LENGTH failed failed_count)
    list(LENGTH skipped skipped_count)
    math(EXPR judged "${total} - ${skipped_count}")
    math(EXPR passed_count "${judged} - ${failed_count}")
    if(skipped_count EQUAL 0)
        set(skipped_tally "")
    else()
        set(skipped_tally ", ${skipped_count} skipped")
    endif()
    expect_match(text out "\nresult: +${passed_count} of ${judged} clauses passed${skipped_tally}\n$" "the tally")
endif()

# Under memcheck, valgrind watches the probe's children in the text run when
# the case has it watch them at all: the JSON run's children do the same
# work, and only the probe's own output differs, which it still watches.
if(MEMCHECK)
    set(ENV{VALGRIND_OPTS} "--trace-children-skip-by-arg=--isolated-run")
endif()
run(json ${EMULATOR} "${PROBE}" ${OPTIONS} --json --check "${DRIVER}")
expect_exit(json ${exit_status})
expect_schema_valid(json)
json_get(format json format_version)
expect_equal(json "format_version" "${format}" 3)
json_get(version json probe_version)
expect_equal(json "probe_version" "${version}" "${VERSION}")
json_get(mode json mode)
expect_equal(json "mode" "${mode}" check)
json_get(json_path json path)
expect_equal(json "path" "${json_path}" "${DRIVER}")
json_length(count json clauses)
if(count EQUAL 0)
    fail(json "no clause was reported")
endif()
if(text_run)
    expect_equal(json "the number of clauses" "${count}" "${total}")
endif()
set(json_names)
set(json_failed)
set(json_skipped)
set(json_first_failure "")
set(json_failure_seen OFF)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
    json_get(name json clauses ${i} id)
    list(APPEND json_names "${name}")
    if(text_run)
        list(GET names ${i} text_name)
        expect_equal(json "clauses[${i}].id" "${name}" "${text_name}")
    endif()
    json_get(state json clauses ${i} state)
    if(NOT state STREQUAL "passed")
        list(APPEND json_${state} "${name}")
        json_get(detail json clauses ${i} detail)
        if(detail STREQUAL "")
            fail(json "the ${state} clause '${name}' tells no detail")
        endif()
        # What the text's line tells after the clause's name: its statement
        # and the detail, or the detail alone when the run ended before the
        # clause could be stated.
        if(state STREQUAL "failed" AND NOT json_failure_seen)
            set(json_failure_seen ON)
            json_type(statement_type json clauses ${i} statement)
            if(statement_type STREQUAL "NULL")
                set(json_first_failure "${detail}")
            else()
                json_get(statement json clauses ${i} statement)
                set(json_first_failure "${statement}: ${detail}")
            endif()
        endif()
    endif()
endforeach()
foreach(name IN LISTS failing)
    if(NOT name IN_LIST json_names)
        fail(json "no clause is named '${name}'")
    endif()
endforeach()
expect_equal(json "the failed clauses" "${json_failed}" "${failing}")
list(SORT json_skipped)
expect_equal(json "the skipped clauses" "${json_skipped}" "${skipping}")
if(DETAIL AND NOT json_first_failure MATCHES "${DETAIL}")
    fail(json "the failed clause does not tell '${DETAIL}': '${json_first_failure}'")
endif()
list(LENGTH json_failed json_failed_count)
list(LENGTH json_skipped json_skipped_count)
math(EXPR json_passed_count "${count} - ${json_skipped_count} - ${json_failed_count}")
json_get(json_passed json passed)
expect_equal(json "passed" "${json_passed}" "${json_passed_count}")
json_get(json_skipped_tally json skipped)
expect_equal(json "skipped" "${json_skipped_tally}" "${json_skipped_count}")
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
    if(text_run)
        expect_match(text out "\ncamera 0:  opened; what each operation did:\n" "the camera map's line")
    endif()
else()
    expect_equal(json "camera_map.opened" "${opened}" OFF)
    if(text_run)
        expect_match(text out "\ncamera 0:  no camera could be opened: [^\n]+\n" "the camera map's line")
    endif()
endif()
string(REPLACE "," ";" verdicts "${VERDICTS}")
foreach(pair IN LISTS verdicts)
    string(REGEX MATCH "^([A-Za-z_]+)=(.+)$" _ "${pair}")
    set(operation "${CMAKE_MATCH_1}")
    set(verdict "${CMAKE_MATCH_2}")
    json_get(seen json camera_map operations ${operation} verdict)
    expect_equal(json "the verdict on ${operation}" "${seen}" "${verdict}")
    if(text_run)
        expect_match(text out "\n  ${verdict} +${operation}(: [^\n]+)?\n" "the map's line for ${operation}")
    endif()
endforeach()
