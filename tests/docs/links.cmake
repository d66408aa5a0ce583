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
#
# Run as root, linkchecker drops to the user nobody, who may not read the
# build tree (a clone in root's home, say). So it reads a copy that anyone
# may read, in a fresh directory of the system's temporary one.
get_filename_component(html "${INDEX}" DIRECTORY)
get_filename_component(index_name "${INDEX}" NAME)
set(temporary "$ENV{TMPDIR}")
if(NOT temporary OR NOT IS_DIRECTORY "${temporary}")
    set(temporary /tmp)
endif()
string(RANDOM LENGTH 12 tag)
set(work "${temporary}/vistrel-links-${tag}")
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(MAKE_DIRECTORY "${work}/home")
file(COPY "${html}/" DESTINATION "${work}/html"
    FILE_PERMISSIONS ${readable}
    DIRECTORY_PERMISSIONS ${readable} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
file(CHMOD "${work}" "${work}/home" PERMISSIONS ${readable} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
run(links "${CMAKE_COMMAND}" -E env "HOME=${work}/home"
    "${LINKCHECKER}" --no-status --no-warnings --output=text "file://${work}/html/${index_name}")
file(REMOVE_RECURSE "${work}")
if(NOT links_rc EQUAL 0)
    fail(links "the reference has broken links")
endif()
expect_match(links out "([0-9]+) links? in ([0-9]+) URLs? checked" "linkchecker's summary")
message("${CMAKE_MATCH_0}; none broken")
