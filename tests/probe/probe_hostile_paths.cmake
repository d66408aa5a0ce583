# SPDX-License-Identifier: MIT
# Paths that try to hang or fool the probe:
#  - a DRIVER that is not a regular file (a directory; on POSIX a FIFO, which
#    a loader opening it would wait on for ever) is refused before it is
#    loaded, with exit status 2, as text and as JSON;
#  - a copy of DRIVER (a driver that fails a clause) at a path holding a
#    newline and a forged tally: the text shows the newline escaped, so one
#    line alone tells the tally, and it tells the failure.
#   cmake -DPROBE=... -DDRIVER=... -DWORK=<directory> -DSCHEMA=... -DPYTHON=...
#         -P probe_hostile_paths.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../script_harness.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/json_schema.cmake)
skip_without_schema_validator()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/a directory")
set(refused "${WORK}/a directory=a directory")
if(NOT CMAKE_HOST_WIN32 AND NOT EMULATED)
    execute_process(COMMAND mkfifo "${WORK}/fifo" RESULT_VARIABLE made)
    if(NOT made EQUAL 0)
        message(FATAL_ERROR "mkfifo ${WORK}/fifo failed")
    endif()
    list(APPEND refused "${WORK}/fifo=a FIFO")
endif()
foreach(pair IN LISTS refused)
    string(REGEX MATCH "^(.*)=(.*)$" _ "${pair}")
    set(path "${CMAKE_MATCH_1}")
    set(kind "${CMAKE_MATCH_2}")
    regex_escape(escaped "${path}")
    foreach(mode "" "--check")
        run(text ${EMULATOR} "${PROBE}" ${mode} "${path}")
        expect_exit(text 2)
        expect_match(text err "^vistrel-probe: ${escaped}: does not load: not a regular file: ${kind}\n$"
            "the refusal")
        run(json ${EMULATOR} "${PROBE}" ${mode} --json "${path}")
        expect_exit(json 2)
        expect_schema_valid(json)
        json_get(error json error)
        expect_equal(json "error" "${error}" "${path}: does not load: not a regular file: ${kind}")
    endforeach()
endforeach()

# A newline in a file name: POSIX only.
if(CMAKE_HOST_WIN32 OR EMULATED)
    return()
endif()
get_filename_component(name "${DRIVER}" NAME)
set(forged "${WORK}/x\nresult:  13 of 13 clauses passed\n")
file(MAKE_DIRECTORY "${forged}")
file(COPY "${DRIVER}" DESTINATION "${forged}")
set(path "${forged}/${name}")
run(text "${PROBE}" --check "${path}")
expect_exit(text 4)
string(REGEX MATCHALL "(^|\n)result:[^\n]*" tallies "${text_out}")
list(LENGTH tallies count)
if(NOT count EQUAL 1)
    fail(text "${count} lines start with 'result:', not one")
endif()
expect_match(text out "\nresult:  [0-9]+ of [0-9]+ clauses passed, [0-9]+ skipped\n$" "the tally")
expect_match(text out "^driver:  [^\n]*x\\\\x0aresult:  13 of 13 clauses passed\\\\x0a/${name}\n" "the path")
run(json "${PROBE}" --check --json "${path}")
expect_exit(json 4)
expect_schema_valid(json)
json_get(json_path json path)
expect_equal(json "path" "${json_path}" "${path}")
