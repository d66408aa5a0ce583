# SPDX-License-Identifier: MIT
# Where the probe, given no driver, finds the blank driver by the name hosts
# load it by (NAME: its SONAME, or the DLL's name): a copy of the probe in
# each of these layouts under WORK, the driver copied from DRIVER,
#   beside   the driver in the probe's own directory;
#   prefix   the probe in <prefix>/BINDIR, the driver in <prefix>/LIBDIR;
#   multiarch  with MULTIARCH (a Debian triplet) given, the driver in
#            <prefix>/LIBDIR/MULTIARCH, where the Debian packages put it;
#   path     the driver elsewhere, in a directory LOADER_PATH_VARIABLE names;
#   none     the probe alone: it fails, naming each place it tried.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../script_harness.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/json_schema.cmake)
skip_without_schema_validator()

get_filename_component(probe_name "${PROBE}" NAME)
file(REMOVE_RECURSE "${WORK}")
# place(<probe directory> [<driver directory>])
function(place probe_dir)
    file(MAKE_DIRECTORY "${probe_dir}")
    file(COPY_FILE "${PROBE}" "${probe_dir}/${probe_name}")
    if(ARGC GREATER 1)
        file(MAKE_DIRECTORY "${ARGV1}")
        file(COPY_FILE "${DRIVER}" "${ARGV1}/${NAME}")
    endif()
endfunction()
regex_escape(name "${NAME}")
set(separator "[/\\\\]")

# found(<case> <probe directory> <regex of the driver's directory> [<environment>...])
function(found case probe_dir where)
    run(${case} ${CMAKE_COMMAND} -E env ${ARGN} ${EMULATOR} "${probe_dir}/${probe_name}")
    expect_exit(${case} 0)
    expect_match(${case} out "^driver: +[^\n]*${where}${separator}${name}\nname: +blank\n" "the driver found")
endfunction()

place("${WORK}/beside" "${WORK}/beside")
found(beside "${WORK}/beside" "beside")

place("${WORK}/prefix/${BINDIR}" "${WORK}/prefix/${LIBDIR}")
string(REPLACE "/" "${separator}" libdir "${LIBDIR}")
found(prefix "${WORK}/prefix/${BINDIR}" "prefix${separator}${libdir}")

set(places 3)
if(MULTIARCH)
    place("${WORK}/multiarch/${BINDIR}" "${WORK}/multiarch/${LIBDIR}/${MULTIARCH}")
    found(multiarch "${WORK}/multiarch/${BINDIR}" "multiarch${separator}${libdir}${separator}${MULTIARCH}")
    set(places 4)
endif()

place("${WORK}/path/${BINDIR}" "${WORK}/path/elsewhere")
set(directory "${WORK}/path/elsewhere")
if(LOADER_PATH_VARIABLE STREQUAL "WINEPATH")
    # Wine's PATH takes Windows paths: the Unix root is drive Z:.
    string(REPLACE "/" "\\" directory "Z:${directory}")
endif()
found(path "${WORK}/path/${BINDIR}" "elsewhere" "${LOADER_PATH_VARIABLE}=${directory}")

place("${WORK}/none/${BINDIR}")
set(none "${WORK}/none/${BINDIR}/${probe_name}")
foreach(json OFF ON)
    if(json)
        set(option --json)
    else()
        set(option)
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=${LOADER_PATH_VARIABLE} ${EMULATOR} "${none}" ${option}
        WORKING_DIRECTORY "${WORK}/none"
        RESULT_VARIABLE none_rc OUTPUT_VARIABLE none_out ERROR_VARIABLE none_err)
    string(REPLACE "\r\n" "\n" none_err "${none_err}")
    set(none_cmd "${none}" ${option})
    expect_exit(none 2)
    expect_match(none err "^vistrel-probe: no driver given, and the blank driver does not load from any of the places tried:\n"
        "the diagnostic")
    foreach(place "none${separator}${BINDIR}${separator}${name}" "none${separator}${libdir}${separator}${name}" "${name}")
        expect_match(none err "\n  [^\n]*${place}: [^\n]+" "a place tried")
    endforeach()
    if(json)
        expect_schema_valid(none)
        string(JSON tried ERROR_VARIABLE error LENGTH "${none_out}" tried)
        string(JSON error_text ERROR_VARIABLE error2 GET "${none_out}" error)
        if(error OR error2 OR NOT tried EQUAL places OR error_text STREQUAL "")
            fail(none "the JSON object does not tell the ${places} places tried and the error")
        endif()
    elseif(NOT none_out STREQUAL "")
        fail(none "the probe printed a report")
    endif()
endforeach()
