# SPDX-License-Identifier: MIT
# Writes OUTPUT: vistrel.h's declarations as plain C, for tools that read C
# declarations but no preprocessor directives and no compiler's extensions
# (cffi's cdef, koffi and the like).
#   cmake -DCOMPILER=<C compiler> [-DFLAGS=<flags>] -DHEADER=<vistrel.h>
#         -DWORK_DIR=<dir> -DOUTPUT=<file> -P write_ffi_declarations.cmake
# The header is preprocessed by the target's own C compiler (COMPILER with
# FLAGS, which name the target), so what the header chooses by target is
# chosen for it. Three things are kept from the preprocessor:
# - the system's headers: <stdint.h> is read as an empty file of WORK_DIR,
#   so that int32_t and its kin stay names, which those tools know, instead
#   of the C library's own typedefs and compiler built-ins;
# - VISTREL_API, defined empty: the tools load the library themselves;
# - __cdecl, which MinGW's compilers define as an attribute: left as the
#   keyword, which the tools read as the calling convention.
cmake_minimum_required(VERSION 3.25)

foreach(required COMPILER HEADER WORK_DIR OUTPUT)
    if(NOT ${required})
        message(FATAL_ERROR "write_ffi_declarations.cmake: ${required} is not set")
    endif()
endforeach()
file(MAKE_DIRECTORY "${WORK_DIR}")
file(WRITE "${WORK_DIR}/stdint.h" "")
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
execute_process(
    COMMAND "${COMPILER}" ${flags} -E -P -nostdinc "-I${WORK_DIR}" -DVISTREL_API= -U__cdecl -x c "${HEADER}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE error)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${COMPILER} could not preprocess ${HEADER} (${rc}):\n${error}")
endif()
# One declaration per line as the preprocessor left them, without the blank
# lines where the comments and directives were.
string(REGEX REPLACE "\n[ \t]*(\n[ \t]*)+" "\n" text "${text}")
string(REGEX REPLACE "^[ \t\n]+" "" text "${text}")
get_filename_component(header_name "${HEADER}" NAME)
file(WRITE "${OUTPUT}.new"
    "/* The declarations of ${header_name} for this build's target, as plain C for\n"
    " * FFI tools: no directives, the integer types of <stdint.h> by name.\n"
    " * Written from the header by the build: do not edit. */\n"
    "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
