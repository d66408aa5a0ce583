# SPDX-License-Identifier: MIT
# The probe's children on Linux, as the one CASE shows:
#   processes    DRIVER starts processes (each holds a lock on a file, see
#                broken_driver.c); after --check none of them runs;
#   signals      DRIVER signals its parent; the check runs to its end and
#                every clause passes (skipped where the children have no
#                PID namespace, in which such a signal reaches the probe);
#   descriptors  DRIVER writes to descriptors 4 to 40, the probe run with a
#                file on descriptor 9: nothing reaches the file;
#   interrupt    SIGTERM, SIGINT and SIGHUP while DRIVER hangs in a call:
#                the probe exits 128 plus the signal, and the hanging
#                process is gone;
#   closed_pipe  the reader of the probe's output has gone: exit 5;
#   no_resources the probe may open no descriptor for a child's pipes:
#                exit 6, "could not run the check", as text and as JSON;
#   bare_name    a DRIVER without a folder is the file in the current
#                folder (WORK), even under the name of a system library;
#   memory       --memory 128: DRIVER's allocations fail, which its clauses
#                tell with the bound;
#   core         DRIVER crashes, the probe run in WORK with core dumps on:
#                no core file is left there (skipped where the system puts
#                core files elsewhere).
# SHELL is a POSIX shell, BASH bash (for a pipeline's status).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../script_harness.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/json_schema.cmake)

# Fails when a process the driver started still runs: each holds a lock on
# a file "<pids>.<id>" while it runs (broken_driver.c); or when there is none.
function(expect_no_process_left var pids)
    file(GLOB noted "${pids}.*")
    if(NOT noted)
        fail(${var} "the driver noted no process as ${pids}.<id>")
    endif()
    foreach(file IN LISTS noted)
        file(LOCK "${file}" TIMEOUT 0 RESULT_VARIABLE locked)
        if(NOT locked EQUAL 0)
            fail(${var} "a process the driver started still runs: it holds ${file}")
        endif()
        file(LOCK "${file}" RELEASE)
    endforeach()
endfunction()

# Under valgrind the probe bounds no child's memory, valgrind needs
# descriptors of its own, and it follows the shell that waits to send a
# signal into each of its commands, which then take seconds each.
if(CASE MATCHES "^(memory|no_resources|interrupt)$" AND MEMCHECK)
    skip("under valgrind the probe bounds no memory, valgrind takes descriptors of its own, and the shell's waits take too long")
endif()
# The starved probe's JSON is validated against the schema.
if(CASE STREQUAL "no_resources")
    skip_without_schema_validator()
endif()
set(pids "${WORK}/pids")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

if(CASE STREQUAL "processes")
    run(check ${CMAKE_COMMAND} -E env "VISTREL_TEST_PIDS=${pids}" ${EMULATOR} "${PROBE}" --check --timeout 3000
        "${DRIVER}")
    expect_exit(check 4)
    expect_no_process_left(check "${pids}")
elseif(CASE STREQUAL "signals")
    run(isolation ${EMULATOR} "${PROBE}" --json "${BLANK}")
    if(isolation_out MATCHES "\"isolation\":\"(subreaper|process-group)\"")
        skip("the children have no PID namespace here: a signal to the parent reaches the probe")
    endif()
    run(check ${EMULATOR} "${PROBE}" --check "${DRIVER}")
    expect_exit(check 0)
    expect_match(check out "\nresult: +([0-9]+) of ([0-9]+) clauses passed(, [0-9]+ skipped)?\n$" "the tally")
    if(NOT CMAKE_MATCH_1 EQUAL CMAKE_MATCH_2)
        fail(check "not every clause passed")
    endif()
elseif(CASE STREQUAL "descriptors")
    # (A script's ';' would split CMake's list of arguments: lines instead.)
    run(check ${SHELL} -c "exec 9>\"$0/caller\"\nexec \"$@\"" "${WORK}" ${EMULATOR} "${PROBE}" --check "${DRIVER}")
    expect_exit(check 0)
    file(SIZE "${WORK}/caller" reached)
    if(NOT reached EQUAL 0)
        file(READ "${WORK}/caller" what)
        fail(check "${reached} bytes reached the caller's descriptor 9: '${what}'")
    endif()
elseif(CASE STREQUAL "interrupt")
    foreach(signal TERM:15 INT:2 HUP:1)
        string(REPLACE ":" ";" signal "${signal}")
        list(GET signal 0 name)
        list(GET signal 1 number)
        file(GLOB noted "${pids}.*")
        if(noted)
            file(REMOVE ${noted})
        endif()
        # The probe in the background; the signal once the driver hangs,
        # that is once its process noted itself (at most 20 s).
        run(interrupted ${SHELL} -c [=[
pids=$1
signal=$2
shift 2
VISTREL_TEST_PIDS=$pids "$@" >/dev/null &
probe=$!
tries=0
while ! ls "$pids".* >/dev/null 2>&1 && [ $tries -lt 200 ]
do
    sleep 0.1
    tries=$((tries + 1))
done
kill -s "$signal" $probe
wait $probe
echo "status $?"
]=] sh "${pids}" ${name} ${EMULATOR} "${PROBE}" --check --timeout 60000 "${DRIVER}")
        math(EXPR expected "128 + ${number}")
        expect_match(interrupted out "^status ${expected}\n$" "the exit status of a probe ended by SIG${name}")
        expect_no_process_left(interrupted "${pids}")
    endforeach()
elseif(CASE STREQUAL "closed_pipe")
    run(piped ${BASH} -c "set -o pipefail\n\"$@\" | true" sh ${EMULATOR} "${PROBE}" --check --json "${DRIVER}")
    expect_exit(piped 5)
    expect_match(piped err "^vistrel-probe: cannot write the output: " "the diagnostic")
elseif(CASE STREQUAL "no_resources")
    # Descriptors 0 to 2 and a few the loader and the C library take: no room
    # for a child's pipes.
    foreach(form text json)
        set(args --check)
        if(form STREQUAL "json")
            list(APPEND args --json)
        endif()
        run(starved ${PRLIMIT} --nofile=8:8 ${EMULATOR} "${PROBE}" ${args} "${DRIVER}")
        expect_exit(starved 6)
        expect_match(starved err "^vistrel-probe: the probe could not run the check: cannot make a pipe: "
            "the diagnostic")
        if(form STREQUAL "json")
            expect_schema_valid(starved)
            expect_match(starved out "\"error\":\"the probe could not run the check: " "the JSON error")
        endif()
    endforeach()
elseif(CASE STREQUAL "bare_name")
    # The blank driver under the name of the system's zlib, which the loader
    # would find on its own path.
    file(COPY_FILE "${DRIVER}" "${WORK}/libz.so.1")
    execute_process(COMMAND ${EMULATOR} "${PROBE}" libz.so.1 WORKING_DIRECTORY "${WORK}"
        RESULT_VARIABLE bare_rc OUTPUT_VARIABLE bare_out ERROR_VARIABLE bare_err)
    set(bare_cmd ${EMULATOR} "${PROBE}" libz.so.1)
    expect_exit(bare 0)
    expect_match(bare out "^driver: +libz\\.so\\.1\nname: +blank\n" "the blank driver's report")
elseif(CASE STREQUAL "core")
    file(READ /proc/sys/kernel/core_pattern pattern)
    if(NOT pattern MATCHES "^core")
        skip("core files go elsewhere here: ${pattern}")
    endif()
    execute_process(COMMAND ${PRLIMIT} --core=unlimited ${EMULATOR} "${PROBE}" --check "${DRIVER}"
        WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE core_rc OUTPUT_VARIABLE core_out ERROR_VARIABLE core_err)
    set(core_cmd ${PRLIMIT} --core=unlimited ${EMULATOR} "${PROBE}" --check "${DRIVER}")
    expect_exit(core 4)
    file(GLOB cores "${WORK}/core*")
    if(cores)
        fail(core "the crashing driver left core files: ${cores}")
    endif()
elseif(CASE STREQUAL "memory")
    run(bounded ${EMULATOR} "${PROBE}" --check --memory 128 "${DRIVER}")
    expect_exit(bounded 4)
    expect_match(bounded out "\nfailed  count  +[^\n]*in vistrel_get_num_cameras, having used [0-9]+ MiB of its memory bound of 128 MiB \\(--memory\\)\n"
        "the clause that ran out of memory")
else()
    message(FATAL_ERROR "no case '${CASE}'")
endif()
