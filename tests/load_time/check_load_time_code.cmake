# SPDX-License-Identifier: MIT
# Loading the driver runs none of its own code: its start-up entries are
# those of an empty library built with the same flags (empty_library.cpp),
# which hold only what the C runtime and the build's instrumentation put into
# any library. A constructor, or a global with a dynamic initializer, in the
# driver adds an entry, and so fails this.
#
#   cmake -DFORMAT=ELF -DREADELF=<readelf> -DLIBRARY=<driver> -DEMPTY=<empty library>
#         -P check_load_time_code.cmake
#   cmake -DFORMAT=PE -DOBJDUMP=<objdump for the target> -DNM=<nm for the target>
#         -DLIBRARY=<driver.dll> -DLIBRARY_SYMBOLS=<its symbol file> -DEMPTY=<empty.dll>
#         -P check_load_time_code.cmake
#
# ELF: the loader runs DT_INIT, then the functions of DT_INIT_ARRAY (and,
# from an older toolchain, of .ctors). PE: a MinGW DLL's entry point runs the
# constructor list, which GNU ld lays inside .text from __CTOR_LIST__ to
# __DTOR_LIST__ (read from the symbols: LIBRARY_SYMBOLS, the driver's
# separate debug file, since the shipped DLL is stripped), and the C
# runtime's .CRT tables, and the loader calls the TLS callbacks (.tls). A
# DllMain of the driver's own would take the place of the C runtime's empty
# one, which no section size shows: this check does not see it.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../script_harness.cmake)

foreach(required FORMAT LIBRARY EMPTY)
    if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
        message(FATAL_ERROR "check_load_time_code.cmake: ${required} is not set")
    endif()
endforeach()

# Sets `out` to the list of "<entry>=<size>" facts of `library`'s start-up
# entries.
function(start_up_entries_ELF out library symbols)
    run(dynamic ${READELF} -d -W "${library}")
    expect_exit(dynamic 0)
    run(sections ${READELF} -S -W "${library}")
    expect_exit(sections 0)
    set(facts)
    foreach(tag INIT PREINIT_ARRAYSZ INIT_ARRAYSZ)
        if(dynamic_out MATCHES "\\(${tag}\\) +([^\n]*)")
            # DT_INIT's value is an address, which differs by layout alone.
            if(tag STREQUAL "INIT")
                list(APPEND facts "DT_INIT=present")
            else()
                string(REGEX REPLACE " .*" "" size "${CMAKE_MATCH_1}")
                list(APPEND facts "DT_${tag}=${size}")
            endif()
        endif()
    endforeach()
    if(sections_out MATCHES "\\.ctors +[A-Z_]+ +[0-9a-f]+ +[0-9a-f]+ +([0-9a-f]+)")
        list(APPEND facts ".ctors=0x${CMAKE_MATCH_1}")
    endif()
    set(${out} "${facts}" PARENT_SCOPE)
endfunction()

function(start_up_entries_PE out library symbols)
    run(headers ${OBJDUMP} -h "${library}")
    expect_exit(headers 0)
    run(names ${NM} "${symbols}")
    expect_exit(names 0)
    set(facts)
    set(names_out "\n${names_out}")
    if(names_out MATCHES "\n([0-9a-f]+) [A-Za-z] ___CTOR_LIST__\n")
        set(first "${CMAKE_MATCH_1}")
    endif()
    if(names_out MATCHES "\n([0-9a-f]+) [A-Za-z] ___DTOR_LIST__\n")
        set(end "${CMAKE_MATCH_1}")
    endif()
    if(DEFINED first AND DEFINED end)
        math(EXPR bytes "0x${end} - 0x${first}")
        list(APPEND facts "constructor list=${bytes}")
    endif()
    foreach(section .ctors .CRT .tls)
        string(REPLACE "." "\\." pattern "${section}")
        if(headers_out MATCHES "\n +[0-9]+ ${pattern} +([0-9a-f]+)")
            list(APPEND facts "${section}=0x${CMAKE_MATCH_1}")
        endif()
    endforeach()
    set(${out} "${facts}" PARENT_SCOPE)
endfunction()

if(NOT COMMAND start_up_entries_${FORMAT})
    message(FATAL_ERROR "check_load_time_code.cmake: no reader of the start-up entries of ${FORMAT} files")
endif()
if(NOT LIBRARY_SYMBOLS)
    set(LIBRARY_SYMBOLS "${LIBRARY}")
endif()
cmake_language(CALL start_up_entries_${FORMAT} driver "${LIBRARY}" "${LIBRARY_SYMBOLS}")
cmake_language(CALL start_up_entries_${FORMAT} empty "${EMPTY}" "${EMPTY}")
if(NOT empty)
    message(FATAL_ERROR "no start-up entries read from the empty library ${EMPTY}: the reader does not fit the tools")
endif()
if(NOT driver STREQUAL empty)
    string(REPLACE ";" ", " driver_text "${driver}")
    string(REPLACE ";" ", " empty_text "${empty}")
    message(FATAL_ERROR "the driver's start-up entries differ from an empty library's, so loading it runs code of "
        "its own (a constructor, or a global with a dynamic initializer):\n"
        "  driver ${LIBRARY}: ${driver_text}\n"
        "  empty library ${EMPTY}: ${empty_text}")
endif()
string(REPLACE ";" ", " entries "${driver}")
message(STATUS "the driver's start-up entries are an empty library's: ${entries}")
