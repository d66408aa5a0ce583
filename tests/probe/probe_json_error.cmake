# SPDX-License-Identifier: MIT
# Runs the probe with the arguments after "--" and checks that it exits with
# EXIT and prints one JSON object whose format_version is 4, probe_version
# VERSION, mode MODE ("null" for none), and error a text matching ERROR, in
# which <PATH> stands for the last argument, matched literally; the probe's
# schema (SCHEMA, with PYTHON) must admit the object.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../script_harness.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/json_schema.cmake)
skip_without_schema_validator()

script_arguments(args)
list(GET args -1 path)
replace_path("${path}" ERROR)

run(probe ${EMULATOR} "${PROBE}" ${args})
expect_exit(probe "${EXIT}")
expect_schema_valid(probe)
foreach(member format_version probe_version mode error)
    json_get(${member} probe ${member})
endforeach()
json_type(mode_type probe mode)
if(mode_type STREQUAL "NULL")
    set(mode null)
endif()
if(NOT format_version STREQUAL "4" OR NOT probe_version STREQUAL "${VERSION}" OR NOT mode STREQUAL "${MODE}")
    fail(probe "format_version, probe_version and mode are '${format_version}', '${probe_version}' and '${mode}'")
endif()
if(NOT error MATCHES "${ERROR}")
    fail(probe "the error member '${error}' does not match '${ERROR}'")
endif()
