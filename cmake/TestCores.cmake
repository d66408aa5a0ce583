# SPDX-License-Identifier: MIT
# The tests run on the cores ctest is given, as many at once as there are
# cores (and one more), whatever the machine (docs/testing.md, "On every
# core").
#
# ctest counts the tests it runs at once against its parallel level (-j),
# which a test preset can only fix at one number. So the test presets set it
# high (a ceiling), and what bounds the tests is a resource of ctest's,
# "cores": each test takes one slot of it, or as many as its PROCESSORS
# property says, and ctest starts a test only when its slots are free. How
# many slots there are is counted each time ctest starts, by a script that
# the top directory's CTestTestfile.cmake includes (cores.cmake, written
# below; scripts/CountCores.cmake counts): one more than the processors
# ctest may run on (nproc, which honours taskset and the like), or
# CTEST_PARALLEL_LEVEL where that is set. A ctest -j N below that runs N at
# once, as ever; a test marked RUN_SERIAL runs alone.
#
# Every test gets its slots from its directory's end: add_test is wrapped so
# that the first test of a directory defers vistrel_share_cores() to the end
# of that directory, when its PROCESSORS are known. Tests that gtest finds
# as ctest runs (gtest_discover_tests) name theirs in PROPERTIES
# (VISTREL_TEST_CORE).
include_guard(GLOBAL)

set(VISTREL_TEST_CORE RESOURCE_GROUPS cores:1)

# The cores counted now; a test's PROCESSORS beyond them are cut to them.
include(${CMAKE_CURRENT_LIST_DIR}/scripts/CountCores.cmake)
set(VISTREL_CONFIGURED_CORES ${vistrel_cores})

# The slots the tests of the directory in scope take: PROCESSORS of them (at
# most the cores counted), else one.
function(vistrel_share_cores)
    get_property(tests DIRECTORY PROPERTY TESTS)
    foreach(test IN LISTS tests)
        get_test_property(${test} RESOURCE_GROUPS groups)
        if(groups)
            continue()
        endif()
        get_test_property(${test} PROCESSORS processors)
        if(NOT processors)
            set(processors 1)
        elseif(processors GREATER VISTREL_CONFIGURED_CORES)
            set(processors ${VISTREL_CONFIGURED_CORES})
        endif()
        set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS "cores:${processors}")
        get_property(most GLOBAL PROPERTY VISTREL_MOST_CORES)
        if(NOT most OR processors GREATER most)
            set_property(GLOBAL PROPERTY VISTREL_MOST_CORES ${processors})
        endif()
    endforeach()
endfunction()

# add_test as CMake's, passing each argument on whole (a list stays one
# argument), and then, once a directory, the deferred call above.
function(add_test)
    set(call "_add_test(")
    if(ARGC GREATER 0)
        math(EXPR last "${ARGC} - 1")
        foreach(index RANGE 0 ${last})
            string(APPEND call " [==[${ARGV${index}}]==]")
        endforeach()
    endif()
    cmake_language(EVAL CODE "${call})")
    get_property(deferred DIRECTORY PROPERTY VISTREL_CORES_DEFERRED)
    if(NOT deferred)
        set_property(DIRECTORY PROPERTY VISTREL_CORES_DEFERRED ON)
        cmake_language(DEFER CALL vistrel_share_cores)
    endif()
endfunction()

# What ctest runs as it reads the tests (scripts/CoresResource.cmake), with
# the most slots one test takes, known once every directory is read.
set(vistrel_cores_script ${PROJECT_BINARY_DIR}/cores.cmake)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${vistrel_cores_script})
function(vistrel_write_cores_script)
    get_property(most GLOBAL PROPERTY VISTREL_MOST_CORES)
    if(NOT most)
        set(most 1)
    endif()
    file(WRITE ${vistrel_cores_script}
        "# Written by cmake/TestCores.cmake.\n"
        "set(vistrel_most_cores ${most})\n"
        "set(vistrel_resource_file [==[${PROJECT_BINARY_DIR}/cores.json]==])\n"
        "include([==[${CMAKE_CURRENT_FUNCTION_LIST_DIR}/scripts/CoresResource.cmake]==])\n")
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL vistrel_write_cores_script)
