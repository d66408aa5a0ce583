# SPDX-License-Identifier: MIT
# Makes the build tree's packages with CPack into a fresh OUTPUT_DIR, as
# .ci/run does, and checks that each file PACKAGES names was made.
#   cmake -DBUILD_DIR=... -DOUTPUT_DIR=... -DCONFIG=... -DPACKAGES=<names> -P cpack.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../script_harness.cmake)

file(REMOVE_RECURSE "${OUTPUT_DIR}")
set(config)
if(CONFIG)
    set(config -C "${CONFIG}")
endif()
get_filename_component(cmake_dir "${CMAKE_COMMAND}" DIRECTORY)
find_program(cpack NAMES cpack HINTS "${cmake_dir}" NO_DEFAULT_PATH)
if(NOT cpack)
    find_program(cpack NAMES cpack REQUIRED)
endif()
run(cpack "${cpack}" --config "${BUILD_DIR}/CPackConfig.cmake" -B "${OUTPUT_DIR}" ${config})
expect_exit(cpack 0)
foreach(package IN LISTS PACKAGES)
    if(NOT EXISTS "${OUTPUT_DIR}/${package}")
        fail(cpack "CPack made no ${package}")
    endif()
endforeach()
file(GLOB made RELATIVE "${OUTPUT_DIR}" "${OUTPUT_DIR}/*.*")
message("made: ${made}")
