# SPDX-License-Identifier: MIT
# Checks the driver's dynamic interface on the build host: it exports exactly
# the functions of VISTREL_FOR_EACH_FUNCTION in include/vistrel.h, as code, and
# nothing else, it depends on the C library alone (on Windows, on the
# system's KERNEL32.dll and msvcrt.dll), and the loader hardens it: full RELRO
# for an ELF object (BIND_NOW and a GNU_RELRO segment), DYNAMIC_BASE,
# NX_COMPAT and NO_SEH for a PE image.
#
# With ROLE=program it checks a program that loads drivers, the probe: it
# exports none of the interface's functions, which would stand in for a
# driver's own, and it is hardened as Debian builds programs
# (cmake/Hardening.cmake): ELF, full RELRO, PIE, stack canaries
# (__stack_chk_fail) and the C library's checked functions (__*_chk) from
# _FORTIFY_SOURCE; PE, DYNAMIC_BASE, NX_COMPAT and, in a 64-bit image,
# HIGH_ENTROPY_VA. Its dependencies are not checked.
#
#   cmake -DFORMAT=ELF -DLIBRARY=<driver> -DHEADER=<vistrel.h>
#         -DNM=<nm> -DREADELF=<readelf> [-DSANITIZED=ON] -P check_exports.cmake
#   cmake -DFORMAT=PE -DLIBRARY=<driver.dll> -DHEADER=<vistrel.h>
#         -DOBJDUMP=<objdump for the target> [-DDEF=<driver.def>]
#         -P check_exports.cmake
#   either with -DROLE=program and the program as LIBRARY
#
# SANITIZED: the build is instrumented by a sanitizer, whose runtime the
# driver then depends on; only its exports are checked.
# DEF: the module-definition file shipped with the DLL, which must name the
# DLL and list exactly the names its export table holds.
#
# FORMAT names the binary format. Each format has its own reader of the
# export and dependency tables (read_exports_<FORMAT>, read_dependencies_<FORMAT>),
# its expected dependencies and its check of the hardening
# (check_hardening_<FORMAT>); the comparison is shared.

cmake_minimum_required(VERSION 3.25)
foreach(required FORMAT LIBRARY HEADER)
    if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
        message(FATAL_ERROR "check_exports.cmake: ${required} is not set")
    endif()
endforeach()
if(NOT EXISTS "${LIBRARY}")
    message(FATAL_ERROR "no driver at ${LIBRARY}")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/scripts/ScriptHelpers.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/InterfaceNames.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/scripts/DriverExports.cmake)

# ELF: the NEEDED entries of the dynamic section.
function(read_dependencies_ELF out)
    require_tool(READELF)
    run_tool(listing "${READELF}" -d "${LIBRARY}")
    string(REGEX MATCHALL "\\(NEEDED\\)[ \t]+Shared library: \\[[^]\n]*\\]" libraries "${listing}")
    list(TRANSFORM libraries REPLACE ".*\\[(.*)\\]$" "\\1")
    set(${out} "${libraries}" PARENT_SCOPE)
endfunction()

set(expected_dependencies_ELF "libc.so.6")

# ELF: full RELRO. Every symbol is bound at load time (a BIND_NOW entry, or
# the NOW flag in FLAGS or FLAGS_1), so that the GNU_RELRO segment, the GOT
# included, can be made read-only before the driver's code runs. A program
# is also position-independent (PIE in FLAGS_1), has stack canaries and calls
# the checked functions of _FORTIFY_SOURCE.
function(check_hardening_ELF failures_out)
    run_tool(dynamic "${READELF}" -d "${LIBRARY}")
    run_tool(segments "${READELF}" -l -W "${LIBRARY}")
    set(failures "")
    if(ROLE STREQUAL "program")
        if(NOT dynamic MATCHES "\\(FLAGS_1\\)[ \t]+Flags:[^\n]* PIE( |\n)")
            string(APPEND failures "not position-independent: no PIE in FLAGS_1 (link with -pie)\n")
        endif()
        run_tool(imports "${NM}" -D --undefined-only "${LIBRARY}")
        if(NOT imports MATCHES "(^|\n) +U __stack_chk_fail(@|\n)")
            string(APPEND failures "no stack canaries: __stack_chk_fail is not called (-fstack-protector-strong)\n")
        endif()
        if(NOT imports MATCHES "(^|\n) +U __[a-z_]+_chk(@|\n)")
            string(APPEND failures "no checked function of the C library (__*_chk) is called (-D_FORTIFY_SOURCE=2 with -O)\n")
        endif()
    endif()
    if(NOT dynamic MATCHES "\\(BIND_NOW\\)"
       AND NOT dynamic MATCHES "\\(FLAGS\\)[ \t]+[^\n]*BIND_NOW"
       AND NOT dynamic MATCHES "\\(FLAGS_1\\)[ \t]+Flags:[^\n]* NOW( |\n)")
        string(APPEND failures "not bound at load time: no BIND_NOW, nor NOW in FLAGS or FLAGS_1 (link with -z now)\n")
    endif()
    if(NOT segments MATCHES "\n[ \t]+GNU_RELRO[ \t]")
        string(APPEND failures "no GNU_RELRO segment (link with -z relro)\n")
    endif()
    set(${failures_out} "${failures}" PARENT_SCOPE)
endfunction()

# PE: the value of header field `field` in what `objdump -p` printed
# (`headers`), a hexadecimal number, as a number.
function(pe_header_number out headers field)
    if(NOT headers MATCHES "\n${field}[ \t]+([0-9A-Fa-f]+)\n")
        message(FATAL_ERROR "no ${field} in the headers objdump printed")
    endif()
    math(EXPR value "0x${CMAKE_MATCH_1}")
    set(${out} "${value}" PARENT_SCOPE)
endfunction()

# PE: the DLLs named by the import tables (and any delay-load tables), in
# name order.
function(read_dependencies_PE out)
    run_tool(headers "${OBJDUMP}" -p "${LIBRARY}")
    string(REGEX MATCHALL "DLL Name: [^\n]+" libraries "${headers}")
    list(TRANSFORM libraries REPLACE "^DLL Name: (.+)$" "\\1")
    list(SORT libraries)
    set(${out} "${libraries}" PARENT_SCOPE)
endfunction()

# The Windows system DLLs alone: no libgcc, libstdc++ or winpthread DLL.
set(expected_dependencies_PE "KERNEL32.dll;msvcrt.dll")

# PE: the DllCharacteristics the loader hardens the image by: it may be
# loaded at any address (DYNAMIC_BASE), its data is not executable
# (NX_COMPAT), and it registers no structured exception handler (NO_SEH).
# A program may register handlers; a 64-bit image (PE32+, Magic 020b) must
# take the whole 64-bit address space (HIGH_ENTROPY_VA).
function(check_hardening_PE failures_out)
    run_tool(headers "${OBJDUMP}" -p "${LIBRARY}")
    pe_header_number(characteristics "${headers}" DllCharacteristics)
    set(failures "")
    set(flags "DYNAMIC_BASE 0x0040" "NX_COMPAT 0x0100")
    if(NOT ROLE STREQUAL "program")
        list(APPEND flags "NO_SEH 0x0400")
    endif()
    if(headers MATCHES "\nMagic[ \t]+020b[ \t]*[(\n]")
        list(APPEND flags "HIGH_ENTROPY_VA 0x0020")
    endif()
    foreach(flag IN LISTS flags)
        string(REPLACE " " ";" flag "${flag}")
        list(GET flag 0 name)
        list(GET flag 1 bit)
        math(EXPR set "${characteristics} & ${bit}")
        if(set EQUAL 0)
            string(APPEND failures "${name} is not set in DllCharacteristics\n")
        endif()
    endforeach()
    set(${failures_out} "${failures}" PARENT_SCOPE)
endfunction()

# The module-definition file DEF: its LIBRARY names the DLL, and its EXPORTS
# list exactly the names `exported` holds.
function(check_def failures_out exported)
    file(STRINGS "${DEF}" lines)
    set(failures "")
    set(library "")
    set(names "")
    set(in_exports FALSE)
    foreach(line IN LISTS lines)
        string(REGEX REPLACE ";.*" "" line "${line}")
        string(STRIP "${line}" line)
        if(line STREQUAL "")
            continue()
        elseif(line MATCHES "^LIBRARY[ \t]+\"?([^\" \t]+)\"?$")
            set(library "${CMAKE_MATCH_1}")
            set(in_exports FALSE)
        elseif(line STREQUAL "EXPORTS")
            set(in_exports TRUE)
        elseif(in_exports AND line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)$")
            list(APPEND names "${CMAKE_MATCH_1}")
        else()
            string(APPEND failures "${DEF}: a line that is no plain export by name: '${line}'\n")
        endif()
    endforeach()
    get_filename_component(dll_name "${LIBRARY}" NAME)
    if(NOT library STREQUAL dll_name)
        string(APPEND failures "${DEF} names the library '${library}', not '${dll_name}'\n")
    endif()
    set(sorted_names ${names})
    set(sorted_exports ${exported})
    list(SORT sorted_names)
    list(SORT sorted_exports)
    if(NOT sorted_names STREQUAL sorted_exports)
        set(only_def ${names})
        set(only_dll ${exported})
        if(exported)
            list(REMOVE_ITEM only_def ${exported})
        endif()
        if(names)
            list(REMOVE_ITEM only_dll ${names})
        endif()
        string(APPEND failures "${DEF} does not list the DLL's exports: "
                               "listed but not exported '${only_def}', exported but not listed '${only_dll}'\n")
    endif()
    set(${failures_out} "${failures}" PARENT_SCOPE)
endfunction()

if(NOT COMMAND read_exports_${FORMAT})
    message(FATAL_ERROR "no export check for the binary format '${FORMAT}'")
endif()

vistrel_interface_names(interface "${HEADER}")
cmake_language(CALL read_exports_${FORMAT} exported wrong_type)

set(failures "")
if(ROLE STREQUAL "program")
    # nm names a versioned symbol <name>@<version>.
    list(TRANSFORM exported REPLACE "@.*$" "")
    set(own "")
    foreach(name IN LISTS interface)
        if(name IN_LIST exported)
            list(APPEND own ${name})
        endif()
    endforeach()
    if(own)
        list(JOIN own " " text)
        string(APPEND failures "exports functions of the interface: ${text}\n")
    endif()
    cmake_language(CALL check_hardening_${FORMAT} hardening_failures)
    string(APPEND failures "${hardening_failures}")
    if(failures)
        message(FATAL_ERROR "${LIBRARY}:\n${failures}")
    endif()
    message(STATUS "${LIBRARY}: exports none of the interface's functions and is hardened")
    return()
endif()
cmake_language(CALL read_dependencies_${FORMAT} dependencies)

vistrel_export_failures(failures "${interface}" "${exported}" "${wrong_type}")

set(expected_dependencies ${expected_dependencies_${FORMAT}})
if(SANITIZED)
    message(STATUS "instrumented build: dependencies '${dependencies}' not checked")
elseif(NOT dependencies STREQUAL expected_dependencies)
    string(APPEND failures "depends on '${dependencies}', not '${expected_dependencies}'\n")
endif()

cmake_language(CALL check_hardening_${FORMAT} hardening_failures)
string(APPEND failures "${hardening_failures}")

set(checked_def "")
if(DEF)
    check_def(def_failures "${exported}")
    string(APPEND failures "${def_failures}")
    set(checked_def ", as ${DEF} lists them")
endif()

if(failures)
    message(FATAL_ERROR "${LIBRARY}:\n${failures}")
endif()
list(LENGTH interface interface_count)
message(STATUS "${LIBRARY}: exports the ${interface_count} functions of the interface${checked_def}, "
               "needs ${dependencies} and is hardened")
