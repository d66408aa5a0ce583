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
    # A cross-built runtime package (see CPackSettings.cmake) depends on
    # libc6 at the newest glibc symbol version the driver references, as
    # Debian's symbols file of libc6 would have it.
    if(CPACK_VISTREL_RUNTIME_LIBRARY)
        execute_process(COMMAND "${CPACK_VISTREL_READELF}" -V "${CPACK_VISTREL_RUNTIME_LIBRARY}"
            OUTPUT_VARIABLE vistrel_version_needs RESULT_VARIABLE vistrel_readelf_status)
        string(REGEX MATCHALL "Name: GLIBC_[0-9.]+" vistrel_glibc_versions "${vistrel_version_needs}")
        if(NOT vistrel_readelf_status EQUAL 0 OR NOT vistrel_glibc_versions)
            message(FATAL_ERROR "no glibc version needs read from ${CPACK_VISTREL_RUNTIME_LIBRARY}")
        endif()
        list(TRANSFORM vistrel_glibc_versions REPLACE "^Name: GLIBC_" "")
        list(SORT vistrel_glibc_versions COMPARE NATURAL ORDER DESCENDING)
        list(GET vistrel_glibc_versions 0 vistrel_glibc_version)
        set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libc6 (>= ${vistrel_glibc_version})")
    endif()
endif()
