# SPDX-License-Identifier: MIT
# Run by ctest as it reads the tests (included by the top build directory's
# CTestTestfile.cmake through cores.cmake, which sets vistrel_most_cores and
# vistrel_resource_file; cmake/TestCores.cmake writes it): writes the
# resource file that gives the resource "cores" its slots
# (CountCores.cmake), and names it to ctest. A test that takes more
# slots than that, vistrel_most_cores, gets them all: ctest would refuse to
# run it otherwise.
include(${CMAKE_CURRENT_LIST_DIR}/CountCores.cmake)
if(vistrel_most_cores GREATER vistrel_test_slots)
    set(vistrel_test_slots ${vistrel_most_cores})
endif()
file(WRITE "${vistrel_resource_file}"
    "{\"version\": {\"major\": 1, \"minor\": 0}, \"local\": [{\"cores\": [{\"id\": \"0\", \"slots\": ${vistrel_test_slots}}]}]}\n")
set(CTEST_RESOURCE_SPEC_FILE "${vistrel_resource_file}")
