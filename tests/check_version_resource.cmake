# SPDX-License-Identifier: MIT
# Checks the version resource of a Windows image (a DLL or program of the
# build): each string Explorer's properties page shows is there, with the
# value expected of it.
#
#   cmake -DIMAGE=<file> -DOBJCOPY=<objcopy for the target> -DWORK_DIR=<dir>
#         -DVERSION=<project version> -DCOMPANY=<name> -DCOPYRIGHT=<line>
#         -P check_version_resource.cmake
#
# The resource section is copied out with objcopy and read as UTF-16LE,
# in which the resource holds its strings: each key, then its value.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/script_harness.cmake)

get_filename_component(file_name "${IMAGE}" NAME)
file(MAKE_DIRECTORY "${WORK_DIR}")
set(section "${WORK_DIR}/${file_name}.rsrc")
file(REMOVE "${section}")
run(copy "${OBJCOPY}" -O binary --only-section=.rsrc "${IMAGE}" "${section}")
expect_exit(copy 0)
if(NOT EXISTS "${section}")
    message(FATAL_ERROR "${IMAGE} has no resource section")
endif()
file(STRINGS "${section}" strings ENCODING UTF-16LE)

set(failures "")
foreach(entry
        "CompanyName=${COMPANY}"
        "LegalCopyright=${COPYRIGHT}"
        "FileVersion=${VERSION}"
        "ProductVersion=${VERSION}"
        "OriginalFilename=${file_name}")
    string(FIND "${entry}" "=" split)
    string(SUBSTRING "${entry}" 0 ${split} key)
    math(EXPR split "${split} + 1")
    string(SUBSTRING "${entry}" ${split} -1 value)
    list(FIND strings "${key}" index)
    if(index EQUAL -1)
        string(APPEND failures "no ${key}\n")
        continue()
    endif()
    math(EXPR index "${index} + 1")
    list(LENGTH strings count)
    set(found "")
    if(index LESS count)
        list(GET strings ${index} found)
    endif()
    if(NOT found STREQUAL value)
        string(APPEND failures "${key} is '${found}', not '${value}'\n")
    endif()
endforeach()
if(failures)
    list(JOIN strings "\n  " all)
    message(FATAL_ERROR "${IMAGE}: the version resource is not as expected:\n${failures}"
                        "strings of the resource section:\n  ${all}")
endif()
message(STATUS "${IMAGE}: version resource of ${file_name} ${VERSION}, ${COPYRIGHT}")
