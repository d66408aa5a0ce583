# SPDX-License-Identifier: MIT
# The bridge's settings for each generator CPack runs: the project's
# (cmake/scripts/CPackOptions.cmake), and for the archive the top directory
# that the project's archives have, which a component's archive lacks unless
# asked.
include("${CPACK_VISTREL_PROJECT_OPTIONS}")
if(CPACK_GENERATOR STREQUAL "TGZ")
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
# The .deb depends on what the library needs, Aravis's library among them,
# as dpkg-shlibdeps finds it from the shlibs and symbols files installed.
if(CPACK_GENERATOR STREQUAL "DEB")
    set(shlibdeps_dir "${CPACK_TOPLEVEL_DIRECTORY}/aravis-shlibdeps")
    file(MAKE_DIRECTORY "${shlibdeps_dir}/debian")
    file(TOUCH "${shlibdeps_dir}/debian/control")
    execute_process(COMMAND dpkg-shlibdeps -O "${CPACK_VISTREL_ARAVIS_LIBRARY}"
        WORKING_DIRECTORY "${shlibdeps_dir}"
        OUTPUT_VARIABLE substvars ERROR_VARIABLE shlibdeps_errors RESULT_VARIABLE status
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0 OR NOT substvars MATCHES "^shlibs:Depends=(.+)$")
        message(FATAL_ERROR "dpkg-shlibdeps on ${CPACK_VISTREL_ARAVIS_LIBRARY} (status ${status}): ${shlibdeps_errors}")
    endif()
    set(CPACK_DEBIAN_ARAVIS_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
endif()
