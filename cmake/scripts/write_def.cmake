# SPDX-License-Identifier: MIT
# Writes the module-definition (.def) file of the driver's DLL: its name and
# the functions of VISTREL_FOR_EACH_FUNCTION in the header, exported by name.
# MSVC-style tools read it to make an import library (llvm-dlltool makes
# vistrel_blank.lib from it); hosts that bind at run time need nothing else.
#
#   cmake -DHEADER=<vistrel.h> -DDLL_NAME=<vistrel_blank.dll> -DOUTPUT=<.def>
#         -P write_def.cmake
foreach(required HEADER DLL_NAME OUTPUT)
    if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
        message(FATAL_ERROR "write_def.cmake: ${required} is not set")
    endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/../InterfaceNames.cmake)

vistrel_interface_names(names "${HEADER}")
set(text "; The exports of ${DLL_NAME}, made from VISTREL_FOR_EACH_FUNCTION in vistrel.h.\n")
string(APPEND text "LIBRARY ${DLL_NAME}\nEXPORTS\n")
foreach(name IN LISTS names)
    string(APPEND text "    ${name}\n")
endforeach()
file(WRITE "${OUTPUT}" "${text}")
