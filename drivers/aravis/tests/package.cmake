# SPDX-License-Identifier: MIT
# The bridge's packages, made by CPack from CONFIG into OUTPUT_DIR, hold the
# library alone, and the .deb (when DEB) depends on Aravis's library and
# passes lintian where it is installed.
#   cmake -DCPACK=<cpack> -DCONFIG=<CPackConfig.cmake> -DOUTPUT_DIR=<dir> -DARCHIVE=<name>
#         -DDEB=<file name or empty> -P package.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${CPACK}" --config "${CONFIG}" -B "${OUTPUT_DIR}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cpack --config ${CONFIG}: exit status ${status}")
endif()
execute_process(COMMAND tar tzf "${OUTPUT_DIR}/${ARCHIVE}.tar.gz" OUTPUT_VARIABLE listed RESULT_VARIABLE status
    OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REPLACE "\n" ";" listed "${listed}")
list(FILTER listed EXCLUDE REGEX "/$")
set(expected ${ARCHIVE}/LICENSE ${ARCHIVE}/lib/libvistrel_aravis.so.1 ${ARCHIVE}/lib/libvistrel_aravis.so.1.0.0)
if(NOT status EQUAL 0 OR NOT listed STREQUAL expected)
    message(FATAL_ERROR "${ARCHIVE}.tar.gz holds '${listed}', not '${expected}'")
endif()
if(NOT DEB)
    message("no .deb: VISTREL_CONTACT is not set, or this is no Debian system of the target's architecture")
    return()
endif()
execute_process(COMMAND dpkg-deb -f "${OUTPUT_DIR}/${DEB}" Depends OUTPUT_VARIABLE depends RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT depends MATCHES "libaravis-0\\.8-0")
    message(FATAL_ERROR "${DEB} depends on '${depends}', not on Aravis's library")
endif()
find_program(LINTIAN lintian)
if(LINTIAN)
    execute_process(COMMAND "${LINTIAN}" --fail-on error,warning "${OUTPUT_DIR}/${DEB}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "lintian fails ${DEB}")
    endif()
else()
    message("lintian is not installed: ${DEB} is not linted")
endif()
