# SPDX-License-Identifier: MIT
# Runs the README's recipes for PLATFORM with run_recipes.sh, in the
# environment they are written for:
#   cmake -DREADME=... -DPLATFORM=linux|win32 -DBUILD_NAME=... -DBUILD_DIR=...
#         -DSOURCE_DIR=... -DWORK_DIR=... [-DSANITIZED=ON] [-DEMULATOR=...]
#         -P recipes.cmake
# For win32, EMULATOR is the build's wine-run.sh and its Wine prefix: the
# recipes' `wine` runs in that prefix, with the toolchain file of the build.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/scripts/ScriptHelpers.cmake)

if(SANITIZED)
    skip("a sanitized driver loads only into hosts built with the sanitizers, which the recipes are not")
endif()
find_program(BASH bash REQUIRED)

set(env)
if(PLATFORM STREQUAL "win32")
    list(GET EMULATOR 0 wine_run)
    list(GET EMULATOR 1 wine_prefix)
    # Get the prefix ready and its server running apart from the recipes.
    run(prefix ${EMULATOR})
    expect_exit(prefix 0)
    set(env "WINEPREFIX=${wine_prefix}" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml=" --unset=DISPLAY
            "TOOLCHAIN=${SOURCE_DIR}/cmake/toolchains/mingw-w64-i686.cmake")
endif()

run(recipes "${CMAKE_COMMAND}" -E env ${env} "${BASH}" "${CMAKE_CURRENT_LIST_DIR}/run_recipes.sh"
    "${README}" "${PLATFORM}" "${WORK_DIR}" "${BUILD_NAME}" "${BUILD_DIR}" "${SOURCE_DIR}")
expect_exit(recipes 0)
message("${recipes_out}")
