# SPDX-License-Identifier: MIT
# What hosts get besides the library, header and probe (which install from
# src/): the CMake package vistrel (vistrel::vistrel_blank for hosts, and,
# installed, vistrel::driver and vistrel_add_driver() for drivers), in the
# build tree and installed, the pkg-config file vistrel_blank.pc, the licence,
# and, for this project built on its own, the uninstall target and the
# packages CPack makes (docs/packaging.md).
include(CMakePackageConfigHelpers)

set(VISTREL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vistrel)
set(VISTREL_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
# The Debian packages' names: the runtime one carries the SONAME's number.
set(VISTREL_DEB_RUNTIME_NAME libvistrel-blank${PROJECT_VERSION_MAJOR})
set(VISTREL_DEB_DEVELOPMENT_NAME libvistrel-blank-dev)

# The CMake package. The build tree has one too: vistrel_DIR=<build>/package.
install(EXPORT vistrel_targets
    NAMESPACE vistrel::
    FILE vistrelTargets.cmake
    DESTINATION ${VISTREL_CMAKE_DIR}
    COMPONENT development)
export(EXPORT vistrel_targets
    NAMESPACE vistrel::
    FILE ${PROJECT_BINARY_DIR}/package/vistrelTargets.cmake)

# The installed probe, which vistrel_add_driver_check() runs, and the
# toolchain files, which the Windows recipes (docs/windows.md) name.
set(VISTREL_PROBE_PATH ${CMAKE_INSTALL_BINDIR}/vistrel-probe${CMAKE_EXECUTABLE_SUFFIX})
set(VISTREL_TOOLCHAIN_DIR ${CMAKE_INSTALL_DATADIR}/vistrel/toolchains)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/templates/vistrelConfig.cmake.in
    ${PROJECT_BINARY_DIR}/package/vistrelConfig.cmake
    INSTALL_DESTINATION ${VISTREL_CMAKE_DIR}
    PATH_VARS CMAKE_INSTALL_INCLUDEDIR VISTREL_PROBE_PATH VISTREL_TOOLCHAIN_DIR)
# Any 1.x satisfies a request for 1.y with y no greater: SOVERSION counts
# breaking changes, and so does the major version.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/vistrelConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/package/vistrelConfig.cmake
    ${PROJECT_BINARY_DIR}/package/vistrelConfigVersion.cmake
    DESTINATION ${VISTREL_CMAKE_DIR}
    COMPONENT development)
# vistrel_add_driver() for drivers' projects, which the installed package
# includes, with what it runs: the same files as this tree's cmake/ holds,
# in the same layout.
install(FILES
    ${CMAKE_CURRENT_LIST_DIR}/VistrelDriver.cmake
    ${CMAKE_CURRENT_LIST_DIR}/VersionResource.cmake
    ${CMAKE_CURRENT_LIST_DIR}/InterfaceNames.cmake
    DESTINATION ${VISTREL_CMAKE_DIR}
    COMPONENT development)
install(FILES
    ${CMAKE_CURRENT_LIST_DIR}/scripts/check_driver_exports.cmake
    ${CMAKE_CURRENT_LIST_DIR}/scripts/DriverExports.cmake
    ${CMAKE_CURRENT_LIST_DIR}/scripts/linker_own_names.txt
    ${CMAKE_CURRENT_LIST_DIR}/scripts/RunProgram.cmake
    ${CMAKE_CURRENT_LIST_DIR}/scripts/write_def.cmake
    DESTINATION ${VISTREL_CMAKE_DIR}/scripts
    COMPONENT development)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/templates/version_resource.rc.in
    DESTINATION ${VISTREL_CMAKE_DIR}/templates
    COMPONENT development)
# The toolchain files, for a host's or a driver's project built for another
# target, in the layout of this tree's cmake/: each names the files beside
# it, and the scripts that run the target's programs, under Wine for the
# Windows ones and under qemu for the ARM ones.
file(GLOB vistrel_toolchain_files ${CMAKE_CURRENT_LIST_DIR}/toolchains/*.cmake)
install(FILES ${vistrel_toolchain_files}
    DESTINATION ${VISTREL_TOOLCHAIN_DIR}
    COMPONENT development)
install(PROGRAMS ${CMAKE_CURRENT_LIST_DIR}/scripts/wine-run.sh ${CMAKE_CURRENT_LIST_DIR}/scripts/qemu-run.sh
    DESTINATION ${CMAKE_INSTALL_DATADIR}/vistrel/scripts
    COMPONENT development)

# The header's declarations as plain C, for FFI tools (cffi, koffi), written
# by the target's own preprocessor: share/vistrel/vistrel_ffi.h.
set(vistrel_ffi_declarations ${PROJECT_BINARY_DIR}/share/vistrel/vistrel_ffi.h)
set(vistrel_ffi_flags "${CMAKE_C_FLAGS}")
if(CMAKE_C_COMPILER_TARGET)
    string(PREPEND vistrel_ffi_flags "--target=${CMAKE_C_COMPILER_TARGET} ")
endif()
add_custom_command(OUTPUT ${vistrel_ffi_declarations}
    COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_C_COMPILER} "-DFLAGS=${vistrel_ffi_flags}"
            -DHEADER=${PROJECT_SOURCE_DIR}/include/vistrel.h -DWORK_DIR=${PROJECT_BINARY_DIR}/ffi
            -DOUTPUT=${vistrel_ffi_declarations}
            -P ${CMAKE_CURRENT_LIST_DIR}/scripts/write_ffi_declarations.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/include/vistrel.h ${CMAKE_CURRENT_LIST_DIR}/scripts/write_ffi_declarations.cmake
    COMMENT "Writing vistrel_ffi.h, the header's declarations as plain C"
    VERBATIM)
add_custom_target(vistrel_ffi_declarations ALL DEPENDS ${vistrel_ffi_declarations})
install(FILES ${vistrel_ffi_declarations} DESTINATION ${CMAKE_INSTALL_DATADIR}/vistrel COMPONENT development)

# Where a file goes can depend on the package being made: CPack runs the
# install once per generator, and CPackOptions.cmake names the generator in
# the environment (VISTREL_PACKAGE_GENERATOR) for these rules to read.
#   vistrel_install_document(<file> COMPONENT <component>
#       [PREFIX_NAME <name>] [ZIP_NAME <name>] [DEB_NAME <name>])
# installs <file> as <DOCDIR>/<PREFIX_NAME> (share/doc/vistrel, beside the
# reference) into a prefix or a
# .tar.gz, as <ZIP_NAME> at the top of a zip, and as
# share/doc/<Debian package>/<DEB_NAME> into a .deb; a name not given puts no
# file there.
function(vistrel_install_document file)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "COMPONENT;PREFIX_NAME;ZIP_NAME;DEB_NAME" "")
    if(arg_COMPONENT STREQUAL "runtime")
        set(deb_package ${VISTREL_DEB_RUNTIME_NAME})
    else()
        set(deb_package ${VISTREL_DEB_DEVELOPMENT_NAME})
    endif()
    install(CODE "
        cmake_policy(PUSH)
        cmake_policy(VERSION 3.25)
        set(vistrel_document_dir \"${CMAKE_INSTALL_DOCDIR}\")
        set(vistrel_document_name \"${arg_PREFIX_NAME}\")
        if(\"\$ENV{VISTREL_PACKAGE_GENERATOR}\" STREQUAL \"ZIP\")
            set(vistrel_document_dir .)
            set(vistrel_document_name \"${arg_ZIP_NAME}\")
        elseif(\"\$ENV{VISTREL_PACKAGE_GENERATOR}\" STREQUAL \"DEB\")
            set(vistrel_document_dir \"${CMAKE_INSTALL_DATADIR}/doc/${deb_package}\")
            set(vistrel_document_name \"${arg_DEB_NAME}\")
        endif()
        if(vistrel_document_name)
            file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/\${vistrel_document_dir}\"
                TYPE FILE RENAME \"\${vistrel_document_name}\" FILES \"${file}\")
        endif()
        cmake_policy(POP)"
        COMPONENT ${arg_COMPONENT})
endfunction()

# The licence goes with the runtime; Debian wants it in each package, as the
# package's copyright file.
vistrel_install_document(${PROJECT_SOURCE_DIR}/LICENSE COMPONENT runtime
    PREFIX_NAME LICENSE ZIP_NAME LICENSE DEB_NAME copyright)
vistrel_install_document(${PROJECT_SOURCE_DIR}/LICENSE COMPONENT development
    DEB_NAME copyright)
if(WIN32)
    # The zip's notes, written for this build's kind of Windows host.
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        set(VISTREL_WINDOWS_NAME "64-bit Windows (x64)")
        set(VISTREL_WINDOWS_ZIP win64)
        set(VISTREL_WINDOWS_MACHINE "64-bit (x64)")
        set(VISTREL_MINGW_TRIPLET x86_64-w64-mingw32)
    else()
        set(VISTREL_WINDOWS_NAME "32-bit Windows (x86)")
        set(VISTREL_WINDOWS_ZIP win32)
        set(VISTREL_WINDOWS_MACHINE "32-bit (x86)")
        set(VISTREL_MINGW_TRIPLET i686-w64-mingw32)
    endif()
    string(LENGTH "vistrel_blank for ${VISTREL_WINDOWS_NAME}" title_length)
    string(REPEAT "=" ${title_length} VISTREL_WINDOWS_UNDERLINE)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/templates/README-Windows.txt.in
        ${PROJECT_BINARY_DIR}/README-Windows.txt @ONLY)
    vistrel_install_document(${PROJECT_BINARY_DIR}/README-Windows.txt
        COMPONENT development PREFIX_NAME README-Windows.txt ZIP_NAME README-Windows.txt)
endif()

# The pkg-config file is written when it is installed, for the prefix it is
# installed in: under a system prefix it names that prefix outright, so that
# pkg-config recognises the system directories and leaves them out of the
# flags; anywhere else it finds the prefix from its own directory
# (${pcfiledir}), so that the tree still works when moved. A directory that
# GNUInstallDirs gives as an absolute path stays as given.
install(CODE "
    set(VISTREL_PC_TEMPLATE \"${CMAKE_CURRENT_LIST_DIR}/templates/vistrel_blank.pc.in\")
    set(VISTREL_PC_WORK_DIR \"${PROJECT_BINARY_DIR}/package/pkgconfig\")
    set(VISTREL_PC_SYSTEM_PREFIXES /usr /usr/local)
    set(VISTREL_PC_DIR \"${VISTREL_PKGCONFIG_DIR}\")
    set(VISTREL_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(VISTREL_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    set(VISTREL_PC_DESCRIPTION \"${PROJECT_DESCRIPTION}\")
    set(VISTREL_PC_VERSION \"${PROJECT_VERSION}\")
    include(\"${CMAKE_CURRENT_LIST_DIR}/scripts/PkgConfigInstall.cmake\")"
    COMPONENT development)

if(NOT PROJECT_IS_TOP_LEVEL)
    # A host's project has its own uninstall target and packages.
    return()
endif()

# `cmake --build <build> --target uninstall` removes what the last install
# from this build tree installed, as install_manifest.txt lists it.
add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
            -P ${CMAKE_CURRENT_LIST_DIR}/scripts/Uninstall.cmake
    COMMENT "Removing the files install_manifest.txt lists"
    VERBATIM)

include(${CMAKE_CURRENT_LIST_DIR}/CPackSettings.cmake)
