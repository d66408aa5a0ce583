# SPDX-License-Identifier: MIT
# Fails unless a driver exports exactly the functions of VISTREL_FOR_EACH_FUNCTION
# in vistrel.h, each as code; run after each link by vistrel_add_driver().
# With -DINSTRUMENTED=1 (a driver built with a fuzzer's sanitizers, which
# export symbols of their own), only that it exports each of them.
#
#   cmake -DFORMAT=ELF -DNM=<nm> -DLIBRARY=<driver> -DHEADER=<vistrel.h> -P check_driver_exports.cmake
#   cmake -DFORMAT=PE -DOBJDUMP=<objdump> -DLIBRARY=<driver.dll> -DHEADER=<vistrel.h> -P check_driver_exports.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/RunProgram.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/DriverExports.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../InterfaceNames.cmake)

vistrel_interface_names(interface "${HEADER}")
cmake_language(CALL read_exports_${FORMAT} exported wrong_type)
if(INSTRUMENTED)
    set(interface_name "^(vistrel_|new_CamContext( |$)|delete_CamContext( |$)|CamContext_)")
    list(FILTER exported INCLUDE REGEX "${interface_name}")
    list(FILTER wrong_type INCLUDE REGEX "${interface_name}")
endif()
vistrel_export_failures(failures "${interface}" "${exported}" "${wrong_type}")
if(failures)
    message(FATAL_ERROR "${LIBRARY} does not export the interface of ${HEADER}:\n${failures}")
endif()
