# SPDX-License-Identifier: MIT
# The Windows import library that the CMake package in PREFIX names for the
# host's toolchain:
#   the build's own (MinGW, TOOLCHAIN_FILE)   libvistrel_blank.dll.a
#   clang for <PROCESSOR>-pc-windows-msvc     vistrel_blank.lib, or, when
#   (CLANG)                                   PREFIX has none, not found and
#                                             saying so
#   either, with VISTREL_IMPORT_LIBRARY       the file it names
# Each only configures the import_library/ project. Skipped when CLANG or
# LLVM_AR is missing. PROCESSOR is the DLL's, i686 or x86_64. Other inputs:
# LIBDIR, WORK_DIR, GENERATOR, MAKE_PROGRAM.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../script_harness.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(REAL_PATH "${PREFIX}/${LIBDIR}" libdir)

# configure(<name> <toolchain file> [<option>...]) configures the project
# into WORK_DIR/<name>; its report is left in <name>_out.
function(configure name toolchain)
    run(${name} "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/import_library"
        -B "${WORK_DIR}/${name}" -G "${GENERATOR}" "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}"
        "-DCMAKE_TOOLCHAIN_FILE=${toolchain}" "-DCMAKE_FIND_ROOT_PATH=${PREFIX}"
        "-DCMAKE_PREFIX_PATH=${PREFIX}" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${ARGN})
    expect_exit(${name} 0)
    return_run(${name})
endfunction()

# expect_import_library(<name> <file name>)
function(expect_import_library name file)
    regex_escape(path "${libdir}/${file}")
    expect_match(${name} out "import library \\([A-Za-z]+\\): ${path}\n"
        "the package did not name ${libdir}/${file}")
endfunction()

configure(mingw "${TOOLCHAIN_FILE}")
expect_import_library(mingw libvistrel_blank.dll.a)

if(NOT CLANG OR NOT LLVM_AR)
    skip("clang or llvm-ar is not installed: the MSVC-style toolchain was not tried")
endif()
# CMake's names of the processor, as MSVC's tools set it.
if(PROCESSOR STREQUAL "x86_64")
    set(msvc_processor AMD64)
else()
    set(msvc_processor x86)
endif()
# Enough of a toolchain to configure with: CMake checks the compiler by
# making a static library, which needs no Windows SDK.
file(WRITE "${WORK_DIR}/msvc-toolchain.cmake" "
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${msvc_processor})
set(CMAKE_C_COMPILER \"${CLANG}\")
set(CMAKE_C_COMPILER_TARGET ${PROCESSOR}-pc-windows-msvc)
set(CMAKE_AR \"${LLVM_AR}\")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
")
configure(msvc "${WORK_DIR}/msvc-toolchain.cmake")
if(EXISTS "${libdir}/vistrel_blank.lib")
    expect_import_library(msvc vistrel_blank.lib)
else()
    regex_escape(path "${libdir}/vistrel_blank.lib")
    expect_match(msvc out "vistrel not found: [^\n]*${path}"
        "without vistrel_blank.lib the package must refuse an MSVC-style toolchain, naming the file")
endif()
configure(msvc_chosen "${WORK_DIR}/msvc-toolchain.cmake" -DVISTREL_IMPORT_LIBRARY=libvistrel_blank.dll.a)
expect_import_library(msvc_chosen libvistrel_blank.dll.a)
message("${mingw_out}${msvc_out}${msvc_chosen_out}")
