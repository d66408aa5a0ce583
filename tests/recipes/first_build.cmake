# SPDX-License-Identifier: MIT
# The README's first build, made as its first command makes it (the preset
# quick), in WORK_DIR/quick rather than the source tree's build/quick, then
# installed into WORK_DIR/prefix: the prefix holds the driver, its header,
# the probe, the CMake package, the pkg-config file, the FFI declarations
# and the licence, and the installed probe reports on the installed driver.
# The recipes then run against this build (recipes.readme).
#   cmake -DSOURCE_DIR=<source tree> -DWORK_DIR=<dir> -P first_build.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../script_harness.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")
set(tree "${WORK_DIR}/quick")
set(prefix "${WORK_DIR}/prefix")
run(configure "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" --preset quick -B "${tree}")
expect_exit(configure 0)
run(build "${CMAKE_COMMAND}" --build "${tree}" --parallel 2)
expect_exit(build 0)
run(install "${CMAKE_COMMAND}" --install "${tree}" --prefix "${prefix}")
expect_exit(install 0)

foreach(file
        lib/libvistrel_blank.so.1
        include/vistrel.h
        include/vistrel_driver.hpp
        bin/vistrel-probe
        lib/cmake/vistrel/vistrelConfig.cmake
        lib/pkgconfig/vistrel_blank.pc
        share/vistrel/vistrel_ffi.h
        share/doc/vistrel/LICENSE)
    if(NOT EXISTS "${prefix}/${file}")
        fail(install "the install of the quick build has no ${file}")
    endif()
endforeach()
run(probe "${prefix}/bin/vistrel-probe")
expect_exit(probe 0)
expect_match(probe out "\nname: +blank\n" "the installed probe did not report on the installed driver")
regex_escape(installed "${prefix}/lib/")
expect_match(probe out "^driver: +${installed}" "the installed probe did not load the driver installed beside it")
