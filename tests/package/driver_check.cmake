# SPDX-License-Identifier: MIT
# vistrel_add_driver_check() in a driver's project (driver/), built against
# the tree in PREFIX: with a copy of a driver's source, DRIVER_SOURCE (the
# blank driver's, in any layout), its test passes; with a copy whose
# vistrel_clear_error clears nothing, the test fails, and ctest shows the
# probe's report with the clause that failed. Where that function's body
# lies, clang's AST of the source says (../support/clang_ast.cmake).
#   cmake -DPREFIX=... -DLIBDIR=... -DDATADIR=... -DDRIVER_SOURCE=<file> -DINCLUDE_DIR=<dir of vistrel.h>
#         -DCLANG=<clang> -DJQ=<jq> -DWORK_DIR=... -DGENERATOR=... -DMAKE_PROGRAM=...
#         [-DTOOLCHAIN_FILE=<file>] [-DWINE_PREFIX=<dir>] -P driver_check.cmake
# A cross build uses the toolchain file of the same name installed in
# PREFIX, whose emulator runs the probe; for Windows, in the Wine prefix
# WINE_PREFIX (the build's own, ready and served) rather than in a fresh one
# for each project.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../script_harness.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../support/clang_ast.cmake)

if(NOT CLANG OR NOT JQ)
    skip("the faulty copy is made where clang's AST of the source shows vistrel_clear_error's body, "
         "and clang and jq are not both installed")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
file(READ "${DRIVER_SOURCE}" source)
vistrel_read_ast(body CLANG "${CLANG}" JQ "${JQ}" SOURCE "${DRIVER_SOURCE}" INCLUDE_DIR "${INCLUDE_DIR}"
    FILTER vistrel_clear_error PROGRAM "${CMAKE_CURRENT_LIST_DIR}/../support/function_body.jq"
    ARGS --arg name vistrel_clear_error)
if(NOT body MATCHES "^([0-9]+) ([0-9]+)\n$")
    message(FATAL_ERROR "${DRIVER_SOURCE} has no one definition of vistrel_clear_error to break (clang and jq read: '${body}')")
endif()
set(first ${CMAKE_MATCH_1})
string(LENGTH "${source}" size)
math(EXPR rest "${size} - ${CMAKE_MATCH_2}")
string(SUBSTRING "${source}" 0 ${first} before)
string(SUBSTRING "${source}" ${CMAKE_MATCH_2} ${rest} after)
set(faulty_source "${before}{}${after}")

set(options -G "${GENERATOR}" "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}" "-DCMAKE_BUILD_TYPE=Release"
    "-DCMAKE_PREFIX_PATH=${PREFIX}")
if(TOOLCHAIN_FILE)
    get_filename_component(toolchain_name "${TOOLCHAIN_FILE}" NAME)
    set(installed_toolchain "${PREFIX}/${DATADIR}/vistrel/toolchains/${toolchain_name}")
    if(NOT EXISTS "${installed_toolchain}")
        message(FATAL_ERROR "the toolchain file ${toolchain_name} is not installed in ${PREFIX}/${DATADIR}/vistrel/toolchains")
    endif()
    # A cross build finds packages under its root paths alone.
    list(APPEND options "-DCMAKE_TOOLCHAIN_FILE=${installed_toolchain}"
        "-Dvistrel_DIR=${PREFIX}/${LIBDIR}/cmake/vistrel")
    if(WINE_PREFIX)
        list(APPEND options "-DVISTREL_WINE_PREFIX=${WINE_PREFIX}")
    endif()
endif()

foreach(copy good faulty)
    set(project "${WORK_DIR}/${copy}")
    file(COPY "${CMAKE_CURRENT_LIST_DIR}/driver/CMakeLists.txt" DESTINATION "${project}")
    if(copy STREQUAL "good")
        file(WRITE "${project}/src/vistrel_mine.cpp" "${source}")
    else()
        file(WRITE "${project}/src/vistrel_mine.cpp" "${faulty_source}")
    endif()
    run(configure "${CMAKE_COMMAND}" -S "${project}" -B "${project}/build" ${options})
    expect_exit(configure 0)
    run(build "${CMAKE_COMMAND}" --build "${project}/build")
    expect_exit(build 0)
    run(${copy} "${CMAKE_CTEST_COMMAND}" --test-dir "${project}/build" --output-on-failure)
    if(WINE_PREFIX)
        # The check ran in the prefix given, and no prefix of the project's own
        # was set up.
        file(READ "${project}/build/CTestTestfile.cmake" tests_file)
        string(FIND "${tests_file}" "${WINE_PREFIX}" at)
        if(at EQUAL -1 OR EXISTS "${project}/build/wineprefix")
            fail(${copy} "the check did not run in the Wine prefix ${WINE_PREFIX} alone")
        endif()
    endif()
endforeach()

expect_exit(good 0)
expect_match(good out "vistrel_mine\\.check [.]+ +Passed" "the check of the blank driver's copy did not pass")
if(faulty_rc EQUAL 0)
    fail(faulty "the check of a copy whose vistrel_clear_error clears nothing passed")
endif()
expect_match(faulty out "vistrel_mine\\.check [.]+\\*+Failed" "ctest did not report the check failed")
expect_match(faulty out "\nfailed +clear +[^\n]+" "the probe's report does not show the clause that failed")
message("${faulty_out}")
