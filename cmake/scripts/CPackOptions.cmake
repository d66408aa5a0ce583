# SPDX-License-Identifier: MIT
# Read by CPack before each generator runs the install (CPACK_PROJECT_CONFIG_FILE):
# the install rules that differ between packages read the generator's name
# (see vistrel_install_document in Package.cmake).
set(ENV{VISTREL_PACKAGE_GENERATOR} "${CPACK_GENERATOR}")
# CPack stamps the archives' members with this time rather than the files'
# own (cmake/Reproducible.cmake), and string(TIMESTAMP) gives it too.
if(CPACK_VISTREL_SOURCE_DATE_EPOCH)
    set(ENV{SOURCE_DATE_EPOCH} "${CPACK_VISTREL_SOURCE_DATE_EPOCH}")
endif()
if(CPACK_GENERATOR STREQUAL "DEB")
    # Debian's file system layout: the prefix is /usr, the library in the
    # multiarch directory, each package with its changelog.
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
    set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/DebianLayout.cmake")
    # Each component's description begins with its own synopsis, above which
    # CPack would put the project's summary.
    unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
endif()
