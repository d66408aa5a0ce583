# SPDX-License-Identifier: MIT
# CHANGELOG.md tells the release being built: its first version heading is
# "## VERSION", project()'s version.
#   cmake -DCHANGELOG=<CHANGELOG.md> -DVERSION=<version> -P changelog.cmake
cmake_minimum_required(VERSION 3.25)

file(READ "${CHANGELOG}" text)
if(NOT text MATCHES "\n## ([^\n]+)")
    message(FATAL_ERROR "${CHANGELOG} has no section for any version")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    message(FATAL_ERROR "the latest section of ${CHANGELOG} is '${CMAKE_MATCH_1}'; project() is at ${VERSION}")
endif()
