# SPDX-License-Identifier: MIT
# Paths beyond ASCII, in folders named 日本 and café:
#  - a copy of DRIVER (the blank driver) there, under the file name NAME
#    hosts load it by, loads, passes its check, and the JSON shows its path
#    as it was given;
#  - a copy of the probe there finds and loads that copy beside it (and
#    starts itself again from there for the report).
#   cmake -DPROBE=... -DDRIVER=... -DNAME=... -DWORK=<directory> -DSCHEMA=... -DPYTHON=...
#         -P probe_unicode_paths.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../script_harness.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/json_schema.cmake)

file(REMOVE_RECURSE "${WORK}")
set(driver_name "${NAME}")
get_filename_component(probe_name "${PROBE}" NAME)
foreach(folder "日本" "café")
    set(dir "${WORK}/${folder}")
    file(MAKE_DIRECTORY "${dir}")
    file(COPY_FILE "${DRIVER}" "${dir}/${driver_name}")
    set(path "${dir}/${driver_name}")

    run(report ${EMULATOR} "${PROBE}" --json "${path}")
    expect_exit(report 0)
    expect_schema_valid(report)
    json_get(shown report path)
    expect_equal(report "path" "${shown}" "${path}")

    run(check ${EMULATOR} "${PROBE}" --check --json "${path}")
    expect_exit(check 0)
    expect_schema_valid(check)
    json_get(shown check path)
    expect_equal(check "path" "${shown}" "${path}")

    file(COPY_FILE "${PROBE}" "${dir}/${probe_name}")
    run(beside ${EMULATOR} "${dir}/${probe_name}" --json)
    expect_exit(beside 0)
    json_get(shown beside path)
    if(NOT shown MATCHES "${folder}[/\\\\]${driver_name}$")
        fail(beside "the path '${shown}' is not the copy in ${folder}")
    endif()
endforeach()
