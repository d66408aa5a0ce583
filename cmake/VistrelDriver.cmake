# SPDX-License-Identifier: MIT
# vistrel_add_driver(): a driver library of the vistrel family, built with the
# family's conventions. find_package(vistrel) gives it to a driver's project;
# this project builds the blank driver with it (src/CMakeLists.txt).
#
#   vistrel_add_driver(<target> [NAME <name>] [SOURCE_DIR <dir>] [DESCRIPTION <text>] <source>...)
#
# makes the shared library <target> (lib<target>.so, <target>.dll) from the
# sources, which include vistrel_driver.hpp (vistrel::driver gives its
# include directory), and gives it:
# - the driver's name, the text vistrel_get_driver_name() returns, as the
#   macro VISTREL_DRIVER_NAME (a string literal): NAME, by default the
#   target's name without its "vistrel_" prefix (vistrel_mine: "mine");
# - C++20 without exceptions or RTTI: nothing may throw across the C
#   interface;
# - hidden visibility, so that it exports the functions marked VISTREL_API
#   and nothing else, and a check after each link that its exports are
#   exactly the functions of vistrel.h;
# - the SONAME of the interface's major version (lib<target>.so.1), and the
#   file version of the calling project (its PROJECT_VERSION);
# - message paths relative to SOURCE_DIR, by default the calling project's
#   source directory (-fmacro-prefix-map), as vistrel_driver.hpp requires;
# - on ELF platforms, the C library and nothing unresolved (--as-needed,
#   --no-undefined), and full RELRO;
# - on Windows: <target>.dll with its runtime inside (no libgcc or libstdc++
#   DLL), no SEH handler, a version resource described by DESCRIPTION (the
#   VISTREL_COMPANY_NAME and VISTREL_COPYRIGHT variables, when set, go in
#   it), its debug information moved to <target>.dll.debug, and beside the
#   GNU import library lib<target>.dll.a the module-definition file
#   <target>.def and, when llvm-dlltool is installed, the MSVC import library
#   <target>.lib. The target's property VISTREL_IMPORT_FILES lists the three
#   for an install rule.
#
# Installing the driver is left to the caller's project.
#
#   vistrel_add_driver_check(<target> [NAME <test>] [PROBE <program>]
#                            [TIMEOUT <ms>] [CALL_TIMEOUT <ms>] [MEMORY <MiB>])
#
# adds the test <test> (by default <target>.check), which runs the probe's
# `--check` on the driver <target> as built and passes only when every clause
# of the family's contract passes; a failure shows the probe's report.
# TIMEOUT, CALL_TIMEOUT and MEMORY are the probe's --timeout (how long each
# child process may take), --call-timeout (how long each call of the driver
# may take: a slow camera's) and --memory (each child's memory bound). The
# probe is PROBE, by default the one installed with the package
# (VISTREL_PROBE) or, in the project that builds it, its vistrel-probe
# target. It is built for the driver's platform, so a cross build runs it
# through CMAKE_CROSSCOMPILING_EMULATOR (the installed toolchain files set
# one: qemu for ARM, Wine for Windows); a Windows build without one runs it
# under Wine when Wine is installed. A cross build with no way to run it gets
# no test, and a warning.

include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/VersionResource.cmake)

if(NOT VISTREL_INCLUDE_DIR OR NOT EXISTS "${VISTREL_INCLUDE_DIR}/vistrel.h")
    message(FATAL_ERROR "VistrelDriver.cmake: VISTREL_INCLUDE_DIR ('${VISTREL_INCLUDE_DIR}') holds no vistrel.h")
endif()
# The header and the interface's major version, for every call from any
# directory.
file(STRINGS "${VISTREL_INCLUDE_DIR}/vistrel.h" vistrel_major_line REGEX "^#define VISTREL_VERSION_MAJOR [0-9]+$")
string(REGEX REPLACE "^.* ([0-9]+)$" "\\1" vistrel_major "${vistrel_major_line}")
set_property(GLOBAL PROPERTY VISTREL_DRIVER_HEADER "${VISTREL_INCLUDE_DIR}/vistrel.h")
set_property(GLOBAL PROPERTY VISTREL_INTERFACE_MAJOR "${vistrel_major}")
unset(vistrel_major_line)
unset(vistrel_major)

function(vistrel_add_driver target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;SOURCE_DIR;DESCRIPTION" "")
    if(NOT arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "vistrel_add_driver(${target}): no source files")
    endif()
    if(NOT DEFINED arg_NAME)
        string(REGEX REPLACE "^vistrel_" "" arg_NAME "${target}")
    endif()
    # The name goes into a C string literal as it is.
    if(arg_NAME STREQUAL "" OR NOT arg_NAME MATCHES "^[A-Za-z0-9_.+-]+$")
        message(FATAL_ERROR "vistrel_add_driver(${target}): NAME '${arg_NAME}' is not a driver's name "
            "(letters, digits and _ . + -)")
    endif()
    if(NOT arg_SOURCE_DIR)
        set(arg_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
    endif()
    if(NOT arg_DESCRIPTION)
        set(arg_DESCRIPTION "${target}, a vistrel camera driver")
    endif()
    get_filename_component(source_dir "${arg_SOURCE_DIR}" ABSOLUTE)
    get_property(header GLOBAL PROPERTY VISTREL_DRIVER_HEADER)
    get_property(major GLOBAL PROPERTY VISTREL_INTERFACE_MAJOR)
    set(scripts ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/scripts)

    add_library(${target} SHARED ${arg_UNPARSED_ARGUMENTS})
    target_link_libraries(${target} PRIVATE vistrel::driver)
    target_compile_options(${target} PRIVATE "-fmacro-prefix-map=${source_dir}/=")
    target_compile_definitions(${target} PRIVATE "VISTREL_DRIVER_NAME=\"${arg_NAME}\"")
    set(version "${PROJECT_VERSION}")
    if(version STREQUAL "")
        set(version "${major}")
    endif()
    set_target_properties(${target} PROPERTIES
        VERSION ${version}
        SOVERSION ${major}
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)

    if(NOT APPLE AND NOT WIN32)
        # Depend on what is used alone, and leave no symbol unresolved. Bind
        # every symbol at load time (-z now), so that the relocated data, the
        # GOT entries of calloc and free included, turn read-only before any
        # of the driver's code runs (-z relro): full RELRO.
        target_link_options(${target} PRIVATE
            -Wl,--as-needed -Wl,--no-undefined -Wl,-z,relro -Wl,-z,now)
        set(exports_format -DFORMAT=ELF -DNM=${CMAKE_NM})
    endif()

    if(WIN32)
        # Hosts of the family name the DLL <target>.dll. It carries libgcc
        # and libstdc++ inside, so that it needs no DLL of the toolchain's.
        # On 32-bit x86, nothing in a driver registers a structured
        # exception handler (none of its code touches the handler chain at
        # fs:0), which --no-seh tells the loader; x64 has no such chain (its
        # unwinding is table-based), so the flag means nothing there. GNU ld
        # sets DYNAMIC_BASE and NX_COMPAT itself, and HIGH_ENTROPY_VA on x64;
        # the blank driver's export test (tests/check_exports.cmake) holds
        # them.
        set_target_properties(${target} PROPERTIES PREFIX "")
        target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++)
        if(CMAKE_SIZEOF_VOID_P EQUAL 4)
            target_link_options(${target} PRIVATE -Wl,--no-seh)
        endif()
        vistrel_add_version_resource(${target} DESCRIPTION "${arg_DESCRIPTION}")
        set(exports_format -DFORMAT=PE -DOBJDUMP=${CMAKE_OBJDUMP})

        # The DLL as it ships: stripped, its debug information (and symbol
        # table) in <target>.dll.debug beside it, which .gnu_debuglink names.
        # The link leaves the image's time stamp 0 (--no-insert-timestamp);
        # objcopy stamps the time it runs unless SOURCE_DATE_EPOCH names one,
        # so it is given 0 too, and the image stays reproducible.
        target_link_options(${target} PRIVATE -Wl,--no-insert-timestamp)
        set(dll $<TARGET_FILE:${target}>)
        set(keep_time_stamp ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${keep_time_stamp} ${CMAKE_OBJCOPY} --only-keep-debug ${dll} ${dll}.debug
            COMMAND ${keep_time_stamp} ${CMAKE_OBJCOPY} --strip-all ${dll}
            COMMAND ${keep_time_stamp} ${CMAKE_OBJCOPY} --add-gnu-debuglink=${dll}.debug ${dll}
            COMMENT "Moving the debug information of ${target}.dll to ${target}.dll.debug"
            VERBATIM)

        # <target>.def, the exports as the header lists them, for MSVC-style
        # tools, beside the GNU import library. The DLL is linked without it;
        # the export check proves the two agree.
        get_target_property(import_dir ${target} ARCHIVE_OUTPUT_DIRECTORY)
        if(NOT import_dir)
            set(import_dir ${CMAKE_CURRENT_BINARY_DIR})
        endif()
        set(def ${import_dir}/${target}.def)
        add_custom_command(OUTPUT ${def}
            COMMAND ${CMAKE_COMMAND} -DHEADER=${header} -DDLL_NAME=${target}.dll -DOUTPUT=${def}
                    -P ${scripts}/write_def.cmake
            DEPENDS ${header} ${scripts}/write_def.cmake ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/InterfaceNames.cmake
            COMMENT "Writing ${target}.def from the header's list of functions"
            VERBATIM)
        set(import_files ${def})

        # <target>.lib, the import library for MSVC-style linkers. Theirs
        # default to /safeseh for x86, which only takes objects marked as
        # safe for it; GNU dlltool's are not, llvm-dlltool's are.
        find_program(VISTREL_LLVM_DLLTOOL NAMES llvm-dlltool-14 llvm-dlltool
            DOC "llvm-dlltool, which makes the MSVC import library of a driver")
        if(VISTREL_LLVM_DLLTOOL)
            if(CMAKE_SIZEOF_VOID_P EQUAL 8)
                set(machine i386:x86-64)
            else()
                set(machine i386)
            endif()
            set(msvc_import_library ${import_dir}/${target}.lib)
            add_custom_command(OUTPUT ${msvc_import_library}
                COMMAND ${VISTREL_LLVM_DLLTOOL} -m ${machine} -d ${def} -l ${msvc_import_library}
                DEPENDS ${def}
                COMMENT "Making ${target}.lib, the MSVC import library, from ${target}.def"
                VERBATIM)
            list(APPEND import_files ${msvc_import_library})
        else()
            message(WARNING "llvm-dlltool (Debian: llvm-14) is not installed: "
                            "${target}.lib, the MSVC import library, is not built")
        endif()
        add_custom_target(${target}_import_files ALL DEPENDS ${import_files})
        set_target_properties(${target} PROPERTIES VISTREL_IMPORT_FILES "${import_files}")
    endif()

    # After each link: the exports are the functions of vistrel.h, no more,
    # no fewer, each of them code. A build that instruments the driver (a
    # fuzzer's, whose sanitizers export symbols of their own) sets the
    # target's property VISTREL_INSTRUMENTED: then only the interface's
    # functions are looked for.
    if(DEFINED exports_format)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_COMMAND} ${exports_format} -DLIBRARY=$<TARGET_FILE:${target}> -DHEADER=${header}
                    -DINSTRUMENTED=$<BOOL:$<TARGET_PROPERTY:${target},VISTREL_INSTRUMENTED>>
                    -P ${scripts}/check_driver_exports.cmake
            COMMENT "Checking the exports of ${target} against vistrel.h"
            VERBATIM)
    endif()
endfunction()

function(vistrel_add_driver_check target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;PROBE;TIMEOUT;CALL_TIMEOUT;MEMORY" "")
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "vistrel_add_driver_check(${target}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT TARGET ${target})
        message(FATAL_ERROR "vistrel_add_driver_check(${target}): no such target")
    endif()
    if(NOT arg_NAME)
        set(arg_NAME ${target}.check)
    endif()
    if(arg_PROBE)
        set(probe "${arg_PROBE}")
    elseif(VISTREL_PROBE)
        set(probe "${VISTREL_PROBE}")
    elseif(TARGET vistrel-probe)
        set(probe $<TARGET_FILE:vistrel-probe>)
    else()
        message(FATAL_ERROR "vistrel_add_driver_check(${target}): no probe: find_package(vistrel) "
                            "from an installed tree sets VISTREL_PROBE, or give PROBE")
    endif()

    set(launcher "")
    if(CMAKE_CROSSCOMPILING_EMULATOR)
        set(launcher ${CMAKE_CROSSCOMPILING_EMULATOR})
    elseif(CMAKE_CROSSCOMPILING AND WIN32)
        # Wine's 64-bit loader for a 64-bit driver; Debian's installs it
        # outside PATH.
        if(CMAKE_SIZEOF_VOID_P EQUAL 8)
            find_program(VISTREL_WINE NAMES wine64 PATHS /usr/lib/wine
                DOC "Wine's loader, which runs the probe on a Windows driver")
        else()
            find_program(VISTREL_WINE NAMES wine DOC "Wine's loader, which runs the probe on a Windows driver")
        endif()
        if(NOT VISTREL_WINE)
            message(WARNING "vistrel_add_driver_check(${target}): no Wine to run the probe on this "
                            "Windows driver: no test ${arg_NAME}")
            return()
        endif()
        set(launcher ${VISTREL_WINE})
    elseif(CMAKE_CROSSCOMPILING)
        message(WARNING "vistrel_add_driver_check(${target}): the probe is built for ${CMAKE_SYSTEM_NAME} "
                        "${CMAKE_SYSTEM_PROCESSOR} and this cross build names no CMAKE_CROSSCOMPILING_EMULATOR "
                        "to run it: no test ${arg_NAME}")
        return()
    endif()
    set(options "")
    foreach(option TIMEOUT CALL_TIMEOUT MEMORY)
        if(DEFINED arg_${option})
            string(TOLOWER "--${option}" flag)
            string(REPLACE "_" "-" flag "${flag}")
            list(APPEND options ${flag} ${arg_${option}})
        endif()
    endforeach()
    add_test(NAME ${arg_NAME} COMMAND ${launcher} "${probe}" ${options} --check $<TARGET_FILE:${target}>)
endfunction()
