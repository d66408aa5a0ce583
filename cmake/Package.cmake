# What an installed tree gives hosts that link against the driver: the CMake
# package vistrel (vistrel::vistrel_blank) and the pkg-config file
# vistrel_blank.pc. The library, header and probe install from src/ and tools/.
include(CMakePackageConfigHelpers)

set(VISTREL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vistrel)
set(VISTREL_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(EXPORT vistrel_targets
    NAMESPACE vistrel::
    FILE vistrelTargets.cmake
    DESTINATION ${VISTREL_CMAKE_DIR})

configure_package_config_file(cmake/vistrelConfig.cmake.in
    ${PROJECT_BINARY_DIR}/package/vistrelConfig.cmake
    INSTALL_DESTINATION ${VISTREL_CMAKE_DIR})
# Any 1.x satisfies a request for 1.y with y no greater: SOVERSION counts
# breaking changes, and so does the major version.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/vistrelConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/package/vistrelConfig.cmake
    ${PROJECT_BINARY_DIR}/package/vistrelConfigVersion.cmake
    DESTINATION ${VISTREL_CMAKE_DIR})

# The .pc file finds the prefix from its own directory (${pcfiledir}), so the
# installed tree works wherever it is installed or moved; the library
# directory given as an absolute path pins it instead. Each directory given
# as an absolute path stays as given.
if(IS_ABSOLUTE "${VISTREL_PKGCONFIG_DIR}")
    set(VISTREL_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
    file(RELATIVE_PATH prefix_from_pcfiledir "/prefix/${VISTREL_PKGCONFIG_DIR}" "/prefix")
    string(REGEX REPLACE "/$" "" prefix_from_pcfiledir "${prefix_from_pcfiledir}")
    set(VISTREL_PC_PREFIX "\${pcfiledir}/${prefix_from_pcfiledir}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
        set(VISTREL_PC_${dir} "${CMAKE_INSTALL_${dir}}")
    else()
        set(VISTREL_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
    endif()
endforeach()
configure_file(cmake/vistrel_blank.pc.in ${PROJECT_BINARY_DIR}/package/vistrel_blank.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/vistrel_blank.pc DESTINATION ${VISTREL_PKGCONFIG_DIR})
