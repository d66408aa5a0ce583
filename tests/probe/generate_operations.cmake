# SPDX-License-Identifier: MIT
# Writes the camera operations of a test driver from the interface's header:
#   cmake -DHEADER=<vistrel.h> -DOUTPUT=<file.c> -P generate_operations.cmake
# For each VISTREL_FN_CamContext_<name> pointer type it defines the export
# CamContext_<name> with the same parameters, whose body hands the context,
# the operation's name and its output pointers to the driver's
# camera_operation(), so that the test drivers write the camera operations once.
cmake_minimum_required(VERSION 3.25)

file(READ "${HEADER}" header)
string(REGEX MATCHALL "typedef void\\(VISTREL_CALL\\* VISTREL_FN_CamContext_[a-z_]+\\)\\([^;]*\\)" types "${header}")
if(NOT types)
    message(FATAL_ERROR "${HEADER} has no VISTREL_FN_CamContext_ pointer types")
endif()

set(out "/* Written by generate_operations.cmake from vistrel.h: do not edit. */\n")
string(APPEND out "#include \"broken_driver.h\"\n")
foreach(type IN LISTS types)
    string(REGEX MATCH "VISTREL_FN_(CamContext_[a-z_]+)\\)\\((.*)\\)$" _ "${type}")
    set(name "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "[ \t\r\n]+" " " parameters "${CMAKE_MATCH_2}")
    string(REPLACE ", " ";" parameters "${parameters}")
    set(declared)
    set(uses)
    set(outputs)
    set(i 0)
    foreach(parameter IN LISTS parameters)
        if(i EQUAL 0)
            set(variable context)
        else()
            set(variable p${i})
            if(parameter MATCHES "\\*$")
                list(APPEND outputs "(void*)${variable}")
            else()
                string(APPEND uses "    (void)${variable};\n")
            endif()
        endif()
        list(APPEND declared "${parameter} ${variable}")
        math(EXPR i "${i} + 1")
    endforeach()
    list(APPEND outputs NULL)
    list(JOIN declared ", " declared)
    list(JOIN outputs ", " outputs)
    string(APPEND out "\nVISTREL_API void VISTREL_CALL ${name}(${declared}) {\n"
        "    void* const outputs[] = {${outputs}};\n${uses}"
        "    camera_operation(\"${name}\", context, outputs);\n}\n")
endforeach()
file(WRITE "${OUTPUT}" "${out}")
