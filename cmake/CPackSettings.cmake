# SPDX-License-Identifier: MIT
# The packages `cpack` makes in a build tree (docs/packaging.md):
#   Windows: vistrel_blank-<version>-win32.zip (or -win64.zip), everything
#            the install puts in a prefix, with LICENSE and
#            README-Windows.txt at its top;
#   Linux:   vistrel_blank-<version>-linux-<processor>.tar.gz, the same as a
#            prefix, and (on a Debian system, built for its architecture)
#            two .deb: the runtime component as libvistrel-blank<SONAME
#            number>, the development one as libvistrel-blank-dev, which
#            depends on it at the same version.
set(CPACK_PACKAGE_NAME vistrel_blank)
set(CPACK_PACKAGE_VENDOR "the vistrel developers")
set(VISTREL_PACKAGE_CONTACT "the vistrel developers" CACHE STRING
    "Who the packages name as their maintainer (Debian wants \"Name <address>\")")
set(CPACK_PACKAGE_CONTACT "${VISTREL_PACKAGE_CONTACT}")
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

if(WIN32)
    set(CPACK_GENERATOR ZIP)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(CPACK_PACKAGE_FILE_NAME "vistrel_blank-${PROJECT_VERSION}-win64")
    else()
        set(CPACK_PACKAGE_FILE_NAME "vistrel_blank-${PROJECT_VERSION}-win32")
    endif()
else()
    set(CPACK_GENERATOR TGZ)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
        set(vistrel_processor i686)
    else()
        set(vistrel_processor ${CMAKE_SYSTEM_PROCESSOR})
    endif()
    set(CPACK_PACKAGE_FILE_NAME "vistrel_blank-${PROJECT_VERSION}-linux-${vistrel_processor}")

    # Debian packages, for the architecture of this Debian system only.
    find_program(VISTREL_DPKG dpkg)
    if(VISTREL_DPKG AND NOT CMAKE_CROSSCOMPILING)
        execute_process(COMMAND ${VISTREL_DPKG} --print-architecture
            OUTPUT_VARIABLE vistrel_deb_architecture OUTPUT_STRIP_TRAILING_WHITESPACE)
        if((vistrel_deb_architecture STREQUAL "amd64" AND vistrel_processor STREQUAL "x86_64")
           OR (vistrel_deb_architecture STREQUAL "i386" AND vistrel_processor STREQUAL "i686"))
            list(APPEND CPACK_GENERATOR DEB)
        endif()
    endif()
    set(CPACK_DEB_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_ALL runtime development)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${VISTREL_DEB_RUNTIME_NAME})
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${VISTREL_DEB_DEVELOPMENT_NAME})
    set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    # Below the summary (CPACK_PACKAGE_DESCRIPTION_SUMMARY), what each holds.
    set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
        "The shared library that hosts of the vistrel camera family load.")
    set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
        "What host writers build with: the header, the CMake and pkg-config packages, and vistrel-probe.")
    # Dependencies on the C library and the like as dpkg-shlibdeps finds
    # them; the shlibs file and the ldconfig trigger for the library.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
        "${VISTREL_DEB_RUNTIME_NAME} (= ${PROJECT_VERSION})")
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
