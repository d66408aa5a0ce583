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
    # The runtime package (see CPackSettings.cmake) depends on libc6 at the
    # newest glibc symbol version the driver references, as Debian's symbols
    # file of libc6 would have it.
    # The probe of a cross-built development package depends likewise on
    # libc6, and on the C++ runtime (libstdc++6 of the version it was linked
    # against, libgcc-s1 from GCC 3.0 on), where it needs them.
    function(vistrel_libc_dependency out image)
        execute_process(COMMAND "${CPACK_VISTREL_READELF}" -V "${image}"
            OUTPUT_VARIABLE version_needs RESULT_VARIABLE readelf_status)
        string(REGEX MATCHALL "Name: GLIBC_[0-9.]+" glibc_versions "${version_needs}")
        if(NOT readelf_status EQUAL 0 OR NOT glibc_versions)
            message(FATAL_ERROR "no glibc version needs read from ${image}")
        endif()
        list(TRANSFORM glibc_versions REPLACE "^Name: GLIBC_" "")
        list(SORT glibc_versions COMPARE NATURAL ORDER DESCENDING)
        list(GET glibc_versions 0 glibc_version)
        set(${out} "libc6 (>= ${glibc_version})" PARENT_SCOPE)
    endfunction()
    if(CPACK_VISTREL_RUNTIME_LIBRARY)
        vistrel_libc_dependency(vistrel_runtime_depends "${CPACK_VISTREL_RUNTIME_LIBRARY}")
        set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "${vistrel_runtime_depends}")
    endif()
    if(CPACK_VISTREL_PROBE)
        vistrel_libc_dependency(vistrel_probe_depends "${CPACK_VISTREL_PROBE}")
        execute_process(COMMAND "${CPACK_VISTREL_READELF}" -d "${CPACK_VISTREL_PROBE}"
            OUTPUT_VARIABLE vistrel_probe_dynamic)
        if(vistrel_probe_dynamic MATCHES "\\[libgcc_s\\.so\\.1\\]")
            string(APPEND vistrel_probe_depends ", libgcc-s1 (>= 3.0)")
        endif()
        if(vistrel_probe_dynamic MATCHES "\\[libstdc\\+\\+\\.so\\.6\\]")
            string(APPEND vistrel_probe_depends ", libstdc++6 (>= ${CPACK_VISTREL_CXX_RUNTIME_VERSION})")
        endif()
        set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${vistrel_probe_depends}")
    endif()
endif()
