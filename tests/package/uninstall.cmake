# SPDX-License-Identifier: MIT
# Installs the build tree into a fresh PREFIX, then runs its uninstall
# target: every file the install wrote, and the package's own directories,
# must be gone, and nothing the install did not write may go.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DDOCDIR=... -DCONFIG=... -P uninstall.cmake
# (DOCDIR: the documentation directory, as GNUInstallDirs names it)
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../script_harness.cmake)

set(config)
if(CONFIG)
    set(config --config "${CONFIG}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
# A file of the user's, in a directory the install also uses.
file(WRITE "${PREFIX}/include/users_own.h" "/* not the driver's */\n")
run(install "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" ${config})
expect_exit(install 0)
file(STRINGS "${BUILD_DIR}/install_manifest.txt" installed)
list(LENGTH installed count)
if(count EQUAL 0)
    fail(install "the install listed no file in install_manifest.txt")
endif()
foreach(file IN LISTS installed)
    string(FIND "${file}" "${PREFIX}/" at)
    if(NOT at EQUAL 0)
        fail(install "the install wrote ${file}, outside ${PREFIX}")
    endif()
endforeach()

run(uninstall "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target uninstall ${config})
expect_exit(uninstall 0)
file(GLOB_RECURSE left LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
if(NOT left STREQUAL "include/users_own.h")
    fail(uninstall "after the uninstall, the prefix holds: ${left}")
endif()
foreach(dir IN ITEMS lib/cmake/vistrel ${DOCDIR})
    if(EXISTS "${PREFIX}/${dir}")
        fail(uninstall "the uninstall left the package's directory ${dir}")
    endif()
endforeach()
