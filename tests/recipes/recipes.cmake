# SPDX-License-Identifier: MIT
# Runs the recipes of DOCUMENTS (the README and the pages it links, in
# order) for PLATFORM with run_recipes.sh, in the environment they are
# written for:
#   cmake -DDOCUMENTS=<file;...> -DPLATFORM=linux|windows -DBUILD_NAME=... -DBUILD_DIR=...
#         -DSOURCE_DIR=... -DWORK_DIR=... [-DQUICK_DIR=<the quick build>] [-DSANITIZED=ON]
#         [-DEMULATOR=...] [-DMINGW=<triplet> -DTOOLCHAIN=<file>] -P recipes.cmake
# For windows, EMULATOR is the build's wine-run.sh and its Wine prefix: the
# recipes' `wine` runs in that prefix; they name the build (BUILD, win32 or
# win64), its MinGW-w64 compilers (MINGW, their triplet) and its toolchain
# file (TOOLCHAIN), as installed with the build.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../script_harness.cmake)

if(SANITIZED)
    skip("a sanitized driver loads only into hosts built with the sanitizers, which the recipes are not")
endif()
find_program(BASH bash REQUIRED)

set(env)
set(launcher)
if(PLATFORM STREQUAL "windows")
    # The prefix is wine-run.sh's last argument.
    list(GET EMULATOR -1 wine_prefix)
    get_filename_component(toolchain_name "${TOOLCHAIN}" NAME)
    # Get the prefix ready and its server running apart from the recipes.
    run(prefix ${EMULATOR})
    expect_exit(prefix 0)
    set(env "WINEPREFIX=${wine_prefix}" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml=" --unset=DISPLAY
            "BUILD=${BUILD_NAME}" "MINGW=${MINGW}" "TOOLCHAIN_NAME=${toolchain_name}")
    # The recipes' Wine processes run without address randomisation, as
    # wine-run.sh runs its own, and for its reason.
    set(launcher setarch --addr-no-randomize)
endif()

if(NOT QUICK_DIR)
    set(QUICK_DIR -)
endif()
run(recipes ${launcher} "${CMAKE_COMMAND}" -E env ${env} "${BASH}" "${CMAKE_CURRENT_LIST_DIR}/run_recipes.sh"
    "${PLATFORM}" "${WORK_DIR}" "${BUILD_NAME}" "${BUILD_DIR}" "${SOURCE_DIR}" "${QUICK_DIR}" ${DOCUMENTS})
expect_exit(recipes 0)
message("${recipes_out}")
