# Installs the build tree into a fresh PREFIX, as a host's writer would:
#   cmake -DBUILD_DIR=... -DPREFIX=... -DCONFIG=... -P install.cmake
# The package tests that follow build and run hosts against PREFIX.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ScriptHelpers.cmake)

file(REMOVE_RECURSE "${PREFIX}")
set(config)
if(CONFIG)
    set(config --config "${CONFIG}")
endif()
run(install "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}" ${config})
expect_exit(install 0)
message("${install_out}")
