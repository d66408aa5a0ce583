# SPDX-License-Identifier: MIT
# Every link of the generated reference, from INDEX (its index.html) on,
# leads to a file of the reference: linkchecker follows every link between
# the reference's files; links to the web are left alone, so that the test
# needs no network.
#   cmake -DLINKCHECKER=<linkchecker> -DINDEX=<html/index.html> -P links.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../script_harness.cmake)

skip_unless(LINKCHECKER "linkchecker (Debian: linkchecker) is not installed: the reference's links are not followed")
if(NOT EXISTS "${INDEX}")
    message(FATAL_ERROR "no reference at ${INDEX}: the build makes it (target docs)")
endif()
# No configuration of the user's own (~/.linkchecker) is read. The anchors
# (#name) within the pages, which Doxygen writes with the links to them, are
# not checked: that takes linkchecker ten times as long.
get_filename_component(work "${INDEX}" DIRECTORY)
set(home "${work}/../linkchecker-home")
file(MAKE_DIRECTORY "${home}")
run(links "${CMAKE_COMMAND}" -E env "HOME=${home}"
    "${LINKCHECKER}" --no-status --no-warnings --output=text "file://${INDEX}")
if(NOT links_rc EQUAL 0)
    fail(links "the reference has broken links")
endif()
expect_match(links out "([0-9]+) links? in ([0-9]+) URLs? checked" "linkchecker's summary")
message("${CMAKE_MATCH_0}; none broken")
