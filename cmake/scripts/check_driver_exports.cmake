# SPDX-License-Identifier: MIT
# Fails unless a driver exports exactly the functions of VISTREL_FOR_EACH_FUNCTION
# in vistrel.h, each as code; run after each link by vistrel_add_driver().
#
#   cmake -DFORMAT=ELF -DNM=<nm> -DLIBRARY=<driver> -DHEADER=<vistrel.h> -P check_driver_exports.cmake
#   cmake -DFORMAT=PE -DOBJDUMP=<objdump> -DLIBRARY=<driver.dll> -DHEADER=<vistrel.h> -P check_driver_exports.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/ScriptHelpers.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/DriverExports.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../InterfaceNames.cmake)

vistrel_interface_names(interface "${HEADER}")
cmake_language(CALL read_exports_${FORMAT} exported wrong_type)
vistrel_export_failures(failures "${interface}" "${exported}" "${wrong_type}")
if(failures)
    message(FATAL_ERROR "${LIBRARY} does not export the interface of ${HEADER}:\n${failures}")
endif()
