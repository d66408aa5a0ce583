# SPDX-License-Identifier: MIT
# The version resource of a Windows image, which Explorer's properties page
# and installers read: the version from the calling project's project(),
# the holder of the copyright and the licence (VISTREL_COMPANY_NAME and
# VISTREL_COPYRIGHT, when the project sets them), the file name from the
# target once it is generated. Installed with the package, for
# vistrel_add_driver() (VistrelDriver.cmake).
include_guard(GLOBAL)
if(WIN32)
    enable_language(RC)
endif()

# vistrel_add_version_resource(<target> DESCRIPTION <text>) gives the
# executable or shared library <target> its version resource, described as
# <text>. It does nothing but for Windows.
function(vistrel_add_version_resource target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION" "")
    if(NOT WIN32)
        return()
    endif()
    if(NOT arg_DESCRIPTION)
        message(FATAL_ERROR "vistrel_add_version_resource(${target}): no DESCRIPTION")
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        set(vistrel_file_type VFT_APP)
    elseif(type STREQUAL "SHARED_LIBRARY")
        set(vistrel_file_type VFT_DLL)
    else()
        message(FATAL_ERROR "vistrel_add_version_resource(${target}): a ${type} has no version resource")
    endif()
    # A project without a version gets 0.0.0.
    foreach(part MAJOR MINOR PATCH)
        if(PROJECT_VERSION_${part} STREQUAL "")
            set(PROJECT_VERSION_${part} 0)
        endif()
    endforeach()
    if(PROJECT_VERSION STREQUAL "")
        set(PROJECT_VERSION 0.0.0)
    endif()
    set(vistrel_target ${target})
    set(vistrel_description "${arg_DESCRIPTION}")
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/templates/version_resource.rc.in ${rc}.configured @ONLY)
    file(GENERATE OUTPUT ${rc} INPUT ${rc}.configured)
    target_sources(${target} PRIVATE ${rc})
endfunction()
