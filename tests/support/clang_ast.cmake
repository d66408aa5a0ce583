# SPDX-License-Identifier: MIT
# What the tests read of a driver's source, they read from clang's AST of it,
# never from its layout. Included by the scripts that read it
# (raise_sites.cmake, ../package/driver_check.cmake).
#
# vistrel_read_ast(<out> CLANG <clang> JQ <jq> SOURCE <file> INCLUDE_DIR <dir>
#                  FILTER <name> PROGRAM <jq file> [ARGS <jq argument>...])
# sets <out> to what the jq program PROGRAM prints of the JSON AST that clang
# dumps of SOURCE, a driver's source compiled as the driver is (with the
# family's headers in INCLUDE_DIR), holding only the declarations whose
# names contain FILTER. The offsets in it are bytes into SOURCE.
function(vistrel_read_ast out)
    cmake_parse_arguments(PARSE_ARGV 1 ast "" "CLANG;JQ;SOURCE;INCLUDE_DIR;FILTER;PROGRAM" "ARGS")
    # The driver's messages name its source relative to its project, which
    # its own build maps off __FILE__; here the source's directory does.
    get_filename_component(source_dir "${ast_SOURCE}" DIRECTORY)
    execute_process(
        COMMAND "${ast_CLANG}" -x c++ -std=c++20 -fsyntax-only "-I${ast_INCLUDE_DIR}" -DVISTREL_BUILDING_DRIVER
                "-DVISTREL_DRIVER_NAME=\"driver\""
                "-fmacro-prefix-map=${source_dir}/=" -Xclang -ast-dump=json -Xclang "-ast-dump-filter=${ast_FILTER}"
                "${ast_SOURCE}"
        COMMAND "${ast_JQ}" -r ${ast_ARGS} -f "${ast_PROGRAM}"
        OUTPUT_VARIABLE found
        ERROR_VARIABLE errors
        RESULTS_VARIABLE statuses)
    if(NOT statuses STREQUAL "0;0")
        message(FATAL_ERROR "reading ${ast_SOURCE} with clang and jq failed (${statuses}):\n${errors}")
    endif()
    set(${out} "${found}" PARENT_SCOPE)
endfunction()
