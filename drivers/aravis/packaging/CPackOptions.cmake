# SPDX-License-Identifier: MIT
# The bridge's settings for each generator CPack runs: the project's
# (cmake/scripts/CPackOptions.cmake), and for the archive the top directory
# that the project's archives have, which a component's archive lacks unless
# asked.
include("${CPACK_VISTREL_PROJECT_OPTIONS}")
if(CPACK_GENERATOR STREQUAL "TGZ")
    set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
