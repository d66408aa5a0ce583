# SPDX-License-Identifier: MIT
# GoogleTest built from source with the project's own compiler and flags,
# for targets that no prebuilt GoogleTest fits: Debian's libgtest-dev is for
# the machine's own architecture only, so the 32-bit and Windows builds set
# VISTREL_GOOGLETEST_SOURCE_DIR to the sources Debian's googletest package
# ships (/usr/src/googletest). Left empty, the tests use the installed
# GoogleTest.
#
# The sources stand in for the installed package: every later
# find_package(GTest) is satisfied by them, and GTest::gtest and
# GTest::gtest_main name the libraries built here.
set(VISTREL_GOOGLETEST_SOURCE_DIR "" CACHE PATH
    "GoogleTest sources to build the tests against, instead of an installed GoogleTest")

if(VISTREL_GOOGLETEST_SOURCE_DIR)
    if(NOT EXISTS "${VISTREL_GOOGLETEST_SOURCE_DIR}/googletest/CMakeLists.txt")
        message(FATAL_ERROR "VISTREL_GOOGLETEST_SOURCE_DIR=${VISTREL_GOOGLETEST_SOURCE_DIR} holds no GoogleTest "
                            "sources (Debian's googletest package installs them in /usr/src/googletest)")
    endif()
    # GoogleTest alone: no GoogleMock, no install rules of its own.
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    include(FetchContent)
    FetchContent_Declare(GTest
        SOURCE_DIR "${VISTREL_GOOGLETEST_SOURCE_DIR}"
        OVERRIDE_FIND_PACKAGE)
    FetchContent_MakeAvailable(GTest)
endif()
# Without it, the tests cannot be built: say which package brings it, and
# how to build without the tests.
find_package(GTest QUIET)
if(NOT GTest_FOUND)
    message(FATAL_ERROR "The tests need GoogleTest, which is not installed: on Debian, "
                        "apt-get install libgtest-dev (for a 32-bit or Windows build: googletest). "
                        "To build the driver and the probe without the tests: "
                        "cmake --workflow --preset quick, or configure with -DBUILD_TESTING=OFF.")
endif()
