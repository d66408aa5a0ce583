# SPDX-License-Identifier: MIT
# The packages `cpack` makes in a build tree (docs/packaging.md):
#   Windows: vistrel_blank-<version>-win32.zip (or -win64.zip), everything
#            the install puts in a prefix, with LICENSE and
#            README-Windows.txt at its top;
#   Linux:   vistrel_blank-<version>-linux-<processor>.tar.gz, the same as a
#            prefix (the processor as uname names it on x86, Debian's
#            architecture on ARM: arm64, armhf), and (on a Debian system,
#            built for its architecture, or cross-built for ARM against
#            Debian's cross C library) two .deb: the runtime component as
#            libvistrel-blank<SONAME number>, the development one as
#            libvistrel-blank-dev, which depends on it at the same version,
#            both laid out as Debian's policy asks (scripts/DebianLayout.cmake);
# and beside each package its checksum, <package>.sha256.
set(CPACK_PACKAGE_NAME vistrel_blank)
set(CPACK_PACKAGE_VENDOR "the vistrel developers")
# The maintainer the .deb packages name, and their Debian changelog's
# signature (VISTREL_CONTACT, in the top CMakeLists.txt).
set(CPACK_PACKAGE_CONTACT "${VISTREL_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
# Each generator's settings (and the name of the generator, which the install
# rules read) in the file CPack reads before it runs the install.
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/scripts/CPackOptions.cmake")
# Programs and the shared object go in stripped. The DLL's install rules
# strip it themselves and keep its debug information beside it.
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
# Each package gets <package>.sha256 beside it (`sha256sum -c` checks it).
set(CPACK_PACKAGE_CHECKSUM SHA256)
# The time every package stamps on its members and the Debian changelog
# carries (cmake/Reproducible.cmake).
set(CPACK_VISTREL_SOURCE_DATE_EPOCH "${VISTREL_SOURCE_DATE_EPOCH}")

if(WIN32)
    set(CPACK_GENERATOR ZIP)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(CPACK_PACKAGE_FILE_NAME "vistrel_blank-${PROJECT_VERSION}-win64")
    else()
        set(CPACK_PACKAGE_FILE_NAME "vistrel_blank-${PROJECT_VERSION}-win32")
    endif()
else()
    set(CPACK_GENERATOR TGZ)
    # The processor, and the Debian architecture a .deb of this build has.
    if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
        set(vistrel_processor i686)
        set(vistrel_target_deb_architecture i386)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
        set(vistrel_processor arm64)
        set(vistrel_target_deb_architecture arm64)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
        # The ARM toolchain of 32 bits is Debian's armhf ABI (linux-armhf.cmake).
        set(vistrel_processor armhf)
        set(vistrel_target_deb_architecture armhf)
    else()
        set(vistrel_processor ${CMAKE_SYSTEM_PROCESSOR})
        set(vistrel_target_deb_architecture "")
        if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
            set(vistrel_target_deb_architecture amd64)
        endif()
    endif()
    set(CPACK_PACKAGE_FILE_NAME "vistrel_blank-${PROJECT_VERSION}-linux-${vistrel_processor}")

    # Debian packages: for the architecture of this Debian system, whose
    # dpkg-shlibdeps finds the dependencies; and for the ARM architectures,
    # built against Debian's cross C library (libc6-dev-<arch>-cross), whose
    # dependency on the target's libc6 is read from the driver at packaging
    # time (cmake/scripts/CPackOptions.cmake).
    find_program(VISTREL_DPKG dpkg)
    set(vistrel_deb_architecture "")
    set(vistrel_deb_cross OFF)
    if(VISTREL_DPKG AND NOT CMAKE_CROSSCOMPILING)
        execute_process(COMMAND ${VISTREL_DPKG} --print-architecture
            OUTPUT_VARIABLE vistrel_system_architecture OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(vistrel_system_architecture STREQUAL vistrel_target_deb_architecture)
            set(vistrel_deb_architecture ${vistrel_system_architecture})
        endif()
    elseif(VISTREL_DPKG AND vistrel_target_deb_architecture MATCHES "^(arm64|armhf)$")
        set(vistrel_deb_architecture ${vistrel_target_deb_architecture})
        set(vistrel_deb_cross ON)
    endif()
    if(vistrel_deb_architecture AND VISTREL_CONTACT STREQUAL "")
        message(STATUS "No .deb packages: VISTREL_CONTACT, whom they name as their maintainer, is not set")
    elseif(vistrel_deb_architecture)
        list(APPEND CPACK_GENERATOR DEB)
    endif()
    set(CPACK_DEB_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_ALL runtime development)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${VISTREL_DEB_RUNTIME_NAME})
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${VISTREL_DEB_DEVELOPMENT_NAME})
    set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    # The revision of packages made by the project itself: 0vistrel1 sorts
    # below a distribution's own 1.0.0-1, which then replaces it. The source
    # package is vistrel-blank.
    set(CPACK_DEBIAN_PACKAGE_RELEASE 0vistrel1)
    set(CPACK_DEBIAN_PACKAGE_SOURCE vistrel-blank)
    set(VISTREL_DEB_VERSION "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
    # Each description: its synopsis, then what the package holds in lines of
    # at most 80 characters. (CPackOptions.cmake keeps CPack from putting the
    # summary above them.)
    string(CONCAT CPACK_DEBIAN_RUNTIME_DESCRIPTION
        "blank driver of the vistrel camera family\n"
        "The shared library that hosts of the vistrel camera family load. It offers\n"
        "no camera and answers every camera operation as not implemented, so that\n"
        "hosts run and test every error path with no camera attached.")
    string(CONCAT CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
        "blank driver of the vistrel camera family (development files)\n"
        "What host writers build with: the header, the CMake and pkg-config packages,\n"
        "the API reference, and vistrel-probe, which reports on a driver of the\n"
        "family or checks it against the family's contract.")
    # The runtime package depends on libc6 at the newest glibc symbol version
    # the driver references, read from its version needs (readelf -V) by
    # CPackOptions.cmake, as Debian's symbols file of libc6 would have it;
    # the development package's dependencies are found by dpkg-shlibdeps.
    # CPack neither reads the runtime package's shared object nor writes its
    # shlibs file: when it reads a shared object under usr/lib it writes a
    # postinst and a postrm that call ldconfig, which dpkg's trigger (below)
    # makes needless. The shlibs file, written here, accepts this version or
    # any later one of the same SONAME.
    # A sanitized driver needs the sanitizers' runtimes too, which only
    # dpkg-shlibdeps finds; such a package is for tests, not for release.
    if(VISTREL_SANITIZE)
        set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
    else()
        set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS OFF)
    endif()
    set(CPACK_VISTREL_READELF "${CMAKE_READELF}")
    set(CPACK_VISTREL_RUNTIME_LIBRARY
        "${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/libvistrel_blank.so.${PROJECT_VERSION}")
    # For a cross build dpkg-shlibdeps would read the cross C library's
    # shlibs, which name the version it was built at and a foreign package
    # (libc6:arm64 (>= 2.36)): the probe's dependencies are read likewise.
    if(vistrel_deb_cross)
        set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
        set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${vistrel_deb_architecture})
        # The development package's probe needs the C++ runtime too: the
        # cross one it was linked against is GCC's, of the newest version
        # installed under /usr/lib/gcc-cross/<triplet> (where clang's
        # --gcc-toolchain=/usr finds it), and Debian's libstdc++6 of that
        # version is the oldest that has all of its symbols.
        set(CPACK_VISTREL_PROBE "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/vistrel-probe")
        file(GLOB vistrel_gcc_cross_versions LIST_DIRECTORIES true RELATIVE
            /usr/lib/gcc-cross/${CMAKE_LIBRARY_ARCHITECTURE} /usr/lib/gcc-cross/${CMAKE_LIBRARY_ARCHITECTURE}/*)
        list(FILTER vistrel_gcc_cross_versions INCLUDE REGEX "^[0-9]+$")
        list(SORT vistrel_gcc_cross_versions COMPARE NATURAL ORDER DESCENDING)
        list(GET vistrel_gcc_cross_versions 0 CPACK_VISTREL_CXX_RUNTIME_VERSION)
    else()
        set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    endif()
    set(vistrel_shlibs ${PROJECT_BINARY_DIR}/debian/shlibs)
    file(WRITE ${vistrel_shlibs}
        "libvistrel_blank ${PROJECT_VERSION_MAJOR} ${VISTREL_DEB_RUNTIME_NAME} (>= ${VISTREL_DEB_VERSION})\n")
    # The runtime package runs no maintainer script: dpkg runs ldconfig once,
    # after installing or removing it, on its trigger.
    set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
        ${CMAKE_CURRENT_LIST_DIR}/templates/debian/triggers ${vistrel_shlibs})
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
    # The development package depends on the runtime one at its own version
    # (the components' DEPENDS, below).
    set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
    # What the staging script needs (cmake/scripts/DebianLayout.cmake).
    set(CPACK_VISTREL_MULTIARCH "${CMAKE_LIBRARY_ARCHITECTURE}")
    set(CPACK_VISTREL_CHANGELOG "${PROJECT_SOURCE_DIR}/CHANGELOG.md")
    set(CPACK_VISTREL_DEB_PACKAGES ${VISTREL_DEB_RUNTIME_NAME} ${VISTREL_DEB_DEVELOPMENT_NAME})
    set(CPACK_VISTREL_DEB_SOURCE "${CPACK_DEBIAN_PACKAGE_SOURCE}")
    set(CPACK_VISTREL_DEB_VERSION "${VISTREL_DEB_VERSION}")
endif()

# What the package tests look for; include(CPack) changes the CPACK_
# variables as it writes the configuration of the source package.
set(VISTREL_PACKAGE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}")
set(VISTREL_PACKAGE_GENERATORS ${CPACK_GENERATOR})
include(CPack)
cpack_add_component(runtime DISPLAY_NAME "Runtime"
    DESCRIPTION "The driver a host loads")
cpack_add_component(development DISPLAY_NAME "Development" DEPENDS runtime
    DESCRIPTION "What host writers build with: header, import libraries, CMake and pkg-config packages, vistrel-probe")
