# SPDX-License-Identifier: MIT
# Installs the build tree into a fresh PREFIX, as a host's writer would:
#   cmake -DBUILD_DIR=... -DPREFIX=... [-DDESTDIR=...] -DCONFIG=... -P install.cmake
# With DESTDIR, the tree is installed for PREFIX but written under DESTDIR, as
# a distribution's package is made. The package tests that follow build and
# run hosts against the tree.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../script_harness.cmake)

set(env)
if(DESTDIR)
    file(REMOVE_RECURSE "${DESTDIR}")
    set(env "DESTDIR=${DESTDIR}")
else()
    file(REMOVE_RECURSE "${PREFIX}")
endif()
set(config)
if(CONFIG)
    set(config --config "${CONFIG}")
endif()
run(install "${CMAKE_COMMAND}" -E env ${env}
    "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" ${config})
expect_exit(install 0)
message("${install_out}")
