# SPDX-License-Identifier: MIT
# VISTREL_COVERAGE (the `coverage` preset): every target is instrumented for
# gcov, and the target coverage_report writes the line and branch coverage of
# the driver, src/vistrel_blank.cpp, that the tests reached. It fails when
# either is below 100%.
#
# No branch is excluded: the driver is built with -fno-exceptions, so gcov
# sees no exception branches in it, and every branch it does see is one the
# tests must take both ways.
option(VISTREL_COVERAGE "Instrument everything for gcov line and branch coverage" OFF)

if(VISTREL_COVERAGE)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        message(FATAL_ERROR "VISTREL_COVERAGE needs GCC (gcov); the C++ compiler is ${CMAKE_CXX_COMPILER_ID}")
    endif()
    find_program(VISTREL_GCOVR NAMES gcovr REQUIRED)
    add_compile_options(--coverage)
    # gcov's runtime is linked into every instrumented binary; its symbols
    # stay local, so the driver exports its interface and nothing else, as
    # the export and ABI checks require.
    add_link_options(--coverage "LINKER:--exclude-libs,libgcov.a")

    # Every build starts the counters from zero, so that a report counts the
    # test run after the build and nothing before it.
    file(WRITE "${PROJECT_BINARY_DIR}/coverage_reset.cmake"
        "file(GLOB_RECURSE counters \"${PROJECT_BINARY_DIR}/*.gcda\")\n"
        "if(counters)\n    file(REMOVE \${counters})\nendif()\n")
    add_custom_target(coverage_reset ALL
        COMMAND ${CMAKE_COMMAND} -P "${PROJECT_BINARY_DIR}/coverage_reset.cmake"
        COMMENT "Resetting the coverage counters"
        VERBATIM)

    # Run after the tests. gcovr deletes the counters it has read, so that
    # a second report without a test run in between reads none and fails.
    add_custom_target(coverage_report
        COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/coverage"
        COMMAND ${VISTREL_GCOVR}
            --root "${PROJECT_SOURCE_DIR}"
            --object-directory "${PROJECT_BINARY_DIR}"
            --filter "src/vistrel_blank\\.cpp$"
            --txt --print-summary
            --html-details "${PROJECT_BINARY_DIR}/coverage/index.html"
            --fail-under-line 100 --fail-under-branch 100
            --delete
            # Only this tree holds counters; the source tree's other build
            # trees may hold Wine prefixes, whose drive z: is the root.
            "${PROJECT_BINARY_DIR}"
        WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
        COMMENT "gcovr: line and branch coverage of src/vistrel_blank.cpp (details: ${PROJECT_BINARY_DIR}/coverage/index.html)"
        VERBATIM)
endif()
