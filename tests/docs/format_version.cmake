# SPDX-License-Identifier: MIT
# The manual page and the changelog give the JSON format_version the schema
# gives, the one the probe prints (which the probe's JSON cases hold to the
# schema):
#   cmake -DSCHEMA=<vistrel-probe.schema.json> -DMANUAL=<vistrel-probe.1>
#         -DCHANGELOG=<CHANGELOG.md> -P format_version.cmake
cmake_minimum_required(VERSION 3.25)

file(READ "${SCHEMA}" schema)
string(JSON version GET "${schema}" "$defs" format_version const)

file(READ "${MANUAL}" manual)
if(NOT manual MATCHES "\n\\.B format_version\n\\(a number, ([0-9]+) for this layout")
    message(FATAL_ERROR "${MANUAL} gives no format_version as '(a number, N for this layout'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL version)
    message(FATAL_ERROR "${MANUAL} gives format_version ${CMAKE_MATCH_1}; the schema gives ${version}")
endif()

file(READ "${CHANGELOG}" changelog)
# The latest section's, the release being built.
string(REGEX REPLACE "^.*\n## [^\n]+\n" "" latest "${changelog}")
string(REGEX REPLACE "\n## .*" "" latest "${latest}")
if(NOT latest MATCHES "`format_version` ([0-9]+)")
    message(FATAL_ERROR "the latest section of ${CHANGELOG} gives no `format_version` N")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL version)
    message(FATAL_ERROR "${CHANGELOG} gives format_version ${CMAKE_MATCH_1}; the schema gives ${version}")
endif()
