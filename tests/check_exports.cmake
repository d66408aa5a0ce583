# SPDX-License-Identifier: MIT
# Checks the driver's dynamic interface on the build host: it exports exactly
# the functions of VISTREL_FOR_EACH_FUNCTION in include/vistrel.h, as code, and
# nothing else, it depends on the C library alone (on Windows, on the
# system's KERNEL32.dll and msvcrt.dll), it is built for the machine MACHINE,
# and the loader hardens it: full RELRO for an ELF object (BIND_NOW and a
# GNU_RELRO segment); DYNAMIC_BASE and NX_COMPAT for a PE image, with
# HIGH_ENTROPY_VA for a 64-bit one (PE32+) and NO_SEH for a 32-bit x86 one.
#
# With ROLE=program it checks a program that loads drivers, the probe: it
# exports none of the interface's functions, which would stand in for a
# driver's own, and it is hardened as Debian builds programs
# (cmake/Hardening.cmake): ELF, full RELRO, PIE, stack canaries
# (__stack_chk_fail) and the C library's checked functions (__*_chk) from
# _FORTIFY_SOURCE; PE, DYNAMIC_BASE, NX_COMPAT and, in a 64-bit image,
# HIGH_ENTROPY_VA. Its dependencies are not checked.
#
#   cmake -DFORMAT=ELF -DLIBRARY=<driver> -DHEADER=<vistrel.h> -DMACHINE=<name>
#         -DNM=<nm> -DREADELF=<readelf> [-DSANITIZED=ON] -P check_exports.cmake
#   cmake -DFORMAT=PE -DLIBRARY=<driver.dll> -DHEADER=<vistrel.h> -DMACHINE=<name>
#         -DOBJDUMP=<objdump for the target> [-DDEF=<driver.def>]
#         [-DIMPORT_LIBRARIES=<file>...] -P check_exports.cmake
#   either with -DROLE=program and the program as LIBRARY, and
#   -DFORTIFIED=OFF where its compiler makes no checked calls in C++
#
# MACHINE: the machine as the format's reader names it: readelf's Machine
# ("AArch64", "ARM", "Intel 80386", "Advanced Micro Devices X86-64"; a
# 32-bit ARM object must use the hard-float ABI too), objdump's architecture
# ("i386", "i386:x86-64").
# SANITIZED: the build is instrumented by a sanitizer, whose runtime the
# driver then depends on; only its exports are checked.
# DEF: the module-definition file shipped with the DLL, which must name the
# DLL and list exactly the names its export table holds.
# IMPORT_LIBRARIES: the DLL's import libraries, every object of which must be
# for MACHINE too: a linker refuses an import library of another machine.
#
# FORMAT names the binary format. Each format has its own reader of the
# export and dependency tables (read_exports_<FORMAT>, read_dependencies_<FORMAT>),
# its expected dependencies, its check of the machine (check_machine_<FORMAT>)
# and of the hardening (check_hardening_<FORMAT>); the comparison is shared.

cmake_minimum_required(VERSION 3.25)
foreach(required FORMAT LIBRARY HEADER MACHINE)
    if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
        message(FATAL_ERROR "check_exports.cmake: ${required} is not set")
    endif()
endforeach()
if(NOT EXISTS "${LIBRARY}")
    message(FATAL_ERROR "no driver at ${LIBRARY}")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/script_harness.cmake)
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
        # FORTIFIED=OFF: the compiler makes no checked calls of the C
        # library's wrappers in C++ (clang 14 leaves glibc's fortified
        # functions unchecked), so there is none to find.
        if(NOT FORTIFIED STREQUAL "OFF" AND NOT imports MATCHES "(^|\n) +U __[a-z_]+_chk(@|\n)")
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

# ELF: the Machine of the file header is MACHINE, and a 32-bit ARM object
# passes floating point arguments in VFP registers (the hard-float ABI of
# armhf), which its header's flags say.
function(check_machine_ELF failures_out)
    run_tool(header "${READELF}" -h "${LIBRARY}")
    set(failures "")
    if(NOT header MATCHES "\n[ \t]*Machine:[ \t]+([^\n]*[^ \t\n])")
        message(FATAL_ERROR "no Machine in the header readelf printed")
    endif()
    if(NOT CMAKE_MATCH_1 STREQUAL MACHINE)
        string(APPEND failures "built for the machine '${CMAKE_MATCH_1}', not '${MACHINE}'\n")
    endif()
    if(MACHINE STREQUAL "ARM" AND NOT header MATCHES "\n[ \t]*Flags:[^\n]*hard-float ABI")
        string(APPEND failures "not built for the hard-float ABI (-mfloat-abi=hard)\n")
    endif()
    set(${failures_out} "${failures}" PARENT_SCOPE)
endfunction()

# PE: the architecture `objdump -f` names for each object in `file` (one for
# an image, one per member for an import library), in `out`.
function(pe_architectures out file)
    run_tool(header "${OBJDUMP}" -f "${file}")
    string(REGEX MATCHALL "\narchitecture: [^,\n]+" architectures "${header}")
    list(TRANSFORM architectures REPLACE "^\narchitecture: " "")
    set(${out} "${architectures}" PARENT_SCOPE)
endfunction()

# PE: the DLL, and every object of its import libraries, are for MACHINE.
function(check_machine_PE failures_out)
    set(failures "")
    pe_architectures(architecture "${LIBRARY}")
    if(NOT architecture STREQUAL MACHINE)
        string(APPEND failures "built for the machine '${architecture}', not '${MACHINE}'\n")
    endif()
    foreach(import_library IN LISTS IMPORT_LIBRARIES)
        if(NOT EXISTS "${import_library}")
            string(APPEND failures "no import library at ${import_library}\n")
            continue()
        endif()
        pe_architectures(architectures "${import_library}")
        set(others ${architectures})
        list(REMOVE_ITEM others "${MACHINE}")
        list(REMOVE_DUPLICATES others)
        if(NOT architectures)
            string(APPEND failures "${import_library}: objdump found no object in it\n")
        elseif(others)
            string(APPEND failures "${import_library} holds objects for '${others}', not only '${MACHINE}'\n")
        endif()
    endforeach()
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
# (NX_COMPAT); a 64-bit image (PE32+) may be loaded anywhere in the 64-bit
# address space (HIGH_ENTROPY_VA); a 32-bit x86 driver registers no
# structured exception handler (NO_SEH), while a program may. x86-64 has no
# handler chain for NO_SEH to speak of: its handlers are found in tables,
# which the loader trusts.
function(check_hardening_PE failures_out)
    run_tool(headers "${OBJDUMP}" -p "${LIBRARY}")
    pe_header_number(characteristics "${headers}" DllCharacteristics)
    if(NOT headers MATCHES "\nMagic[ \t]+([0-9A-Fa-f]+)")
        message(FATAL_ERROR "no Magic in the headers objdump printed")
    endif()
    set(flags "DYNAMIC_BASE 0x0040" "NX_COMPAT 0x0100")
    set(failures "")
    if(MACHINE STREQUAL "i386:x86-64")
        if(NOT CMAKE_MATCH_1 STREQUAL "020b")
            string(APPEND failures "not a PE32+ image: its optional header's Magic is ${CMAKE_MATCH_1}, not 020b\n")
        endif()
        list(APPEND flags "HIGH_ENTROPY_VA 0x0020")
    elseif(MACHINE STREQUAL "i386" AND NOT ROLE STREQUAL "program")
        list(APPEND flags "NO_SEH 0x0400")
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

# What a driver and a program are both held to: the machine and the hardening.
cmake_language(CALL check_machine_${FORMAT} build_failures)
cmake_language(CALL check_hardening_${FORMAT} hardening_failures)
string(APPEND build_failures "${hardening_failures}")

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
    string(APPEND failures "${build_failures}")
    if(failures)
        message(FATAL_ERROR "${LIBRARY}:\n${failures}")
    endif()
    message(STATUS "${LIBRARY}: exports none of the interface's functions, is built for ${MACHINE} and is hardened")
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

string(APPEND failures "${build_failures}")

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
               "needs ${dependencies}, is built for ${MACHINE} and is hardened")
