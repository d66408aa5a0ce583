# SPDX-License-Identifier: MIT
# Reads a driver's export table with the build host's tools, and compares it
# with the interface: for the check run after each link of a driver
# (check_driver_exports.cmake) and the export test of the blank driver
# (tests/check_exports.cmake). Included in script mode (cmake -P), after
# RunProgram.cmake, with LIBRARY naming the driver and NM (ELF) or
# OBJDUMP (PE) its tools.
#
# read_exports_<FORMAT>(<names out> <wrong type out>), FORMAT ELF or PE, sets
# the names the driver exports and those of them not exported as code.

# The names a linker exports of its own accord, which may stand beside the
# interface's; vistrel-probe reads the same list.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/linker_own_names.txt vistrel_linker_own_names REGEX "^[^#]")

# Runs a tool and sets `out` to its standard output; fails on any error.
function(run_tool out)
    run(tool ${ARGN})
    expect_exit(tool 0)
    set(${out} "${tool_out}" PARENT_SCOPE)
endfunction()

# require_tool(<variable>) fails unless the tool's path <variable> is set.
function(require_tool variable)
    if(NOT ${variable})
        message(FATAL_ERROR "${variable} is not set")
    endif()
endfunction()

# ELF: `nm -D --defined-only` lists every defined dynamic symbol as
# "<value> <type> <name>"; the driver's must all be code (T).
function(read_exports_ELF names_out wrong_type_out)
    require_tool(NM)
    run_tool(listing "${NM}" -D --defined-only "${LIBRARY}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(names "")
    set(wrong_type "")
    foreach(line IN LISTS lines)
        if(line STREQUAL "")
            continue()
        endif()
        if(NOT line MATCHES "^([0-9A-Fa-f]+ )?([A-Za-z]) ([^ ]+)$")
            message(FATAL_ERROR "unexpected line from nm: '${line}'")
        endif()
        list(APPEND names "${CMAKE_MATCH_3}")
        if(NOT CMAKE_MATCH_2 STREQUAL "T")
            list(APPEND wrong_type "${CMAKE_MATCH_3} (${CMAKE_MATCH_2})")
        endif()
    endforeach()
    set(${names_out} "${names}" PARENT_SCOPE)
    set(${wrong_type_out} "${wrong_type}" PARENT_SCOPE)
endfunction()

# PE: `objdump -p` prints the export directory as the export address table
# (one "[<index>] +base[<ordinal>] <rva> Export RVA" per entry, "Forwarder
# RVA" for a forwarder) and the name pointer table (one "[<index>] <name>"
# per name, <index> being the entry the name exports). Every entry must have
# a name, none may forward, and each must lie in a code section (the
# sections come from `objdump -h`, their addresses with the image base).
function(read_exports_PE names_out wrong_type_out)
    require_tool(OBJDUMP)
    run_tool(headers "${OBJDUMP}" -p "${LIBRARY}")
    run_tool(sections "${OBJDUMP}" -h "${LIBRARY}")

    if(NOT headers MATCHES "\nImageBase[ \t]+([0-9A-Fa-f]+)\n")
        message(FATAL_ERROR "no ImageBase in the headers objdump printed")
    endif()
    math(EXPR image_base "0x${CMAKE_MATCH_1}")
    # "<rva start> <rva end>" of each code section.
    set(code_ranges "")
    string(REGEX MATCHALL "\n *[0-9]+ [^ \n]+ +[0-9A-Fa-f]+ +[0-9A-Fa-f]+ [^\n]*\n[^\n]*" entries "${sections}")
    foreach(entry IN LISTS entries)
        string(REGEX MATCH "^\n *[0-9]+ [^ \n]+ +([0-9A-Fa-f]+) +([0-9A-Fa-f]+) [^\n]*\n([^\n]*)" _ "${entry}")
        set(size "${CMAKE_MATCH_1}")
        set(address "${CMAKE_MATCH_2}")
        if(CMAKE_MATCH_3 MATCHES "(^|[ ,])CODE(,|$)")
            math(EXPR start "0x${address} - ${image_base}")
            math(EXPR end "${start} + 0x${size}")
            list(APPEND code_ranges "${start} ${end}")
        endif()
    endforeach()

    set(names "")
    set(wrong_type "")
    string(FIND "${headers}" "\nExport Address Table -- " address_table)
    string(FIND "${headers}" "\n[Ordinal/Name Pointer] Table" name_table)
    if(address_table EQUAL -1 OR name_table EQUAL -1)
        # No export directory: nothing exported.
        set(${names_out} "" PARENT_SCOPE)
        set(${wrong_type_out} "" PARENT_SCOPE)
        return()
    endif()
    math(EXPR address_length "${name_table} - ${address_table}")
    string(SUBSTRING "${headers}" ${address_table} ${address_length} addresses)
    string(SUBSTRING "${headers}" ${name_table} -1 pointers)
    # The name table ends at the first empty line.
    string(REGEX MATCH "^\n[^\n]*\n([ \t]+\\[[^\n]*\n)*" pointers "${pointers}")

    # The address, or "forwarder", of each entry of the address table.
    string(REGEX MATCHALL "\\[ *[0-9]+\\] \\+base\\[ *[0-9]+\\] +[0-9A-Fa-f]+ [A-Za-z]+ RVA" entries "${addresses}")
    set(entry_count 0)
    foreach(entry IN LISTS entries)
        string(REGEX MATCH "^\\[ *([0-9]+)\\] \\+base\\[ *[0-9]+\\] +([0-9A-Fa-f]+) ([A-Za-z]+) RVA$" _ "${entry}")
        if(CMAKE_MATCH_3 STREQUAL "Export")
            math(EXPR rva "0x${CMAKE_MATCH_2}")
            set(entry_${CMAKE_MATCH_1} ${rva})
        else()
            set(entry_${CMAKE_MATCH_1} "${CMAKE_MATCH_3}")
        endif()
        math(EXPR entry_count "${entry_count} + 1")
    endforeach()

    string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" entries "${pointers}")
    set(named_entries "")
    foreach(entry IN LISTS entries)
        string(REGEX MATCH "^\\[ *([0-9]+)\\] (.+)$" _ "${entry}")
        set(index ${CMAKE_MATCH_1})
        set(name "${CMAKE_MATCH_2}")
        list(APPEND names "${name}")
        list(APPEND named_entries ${index})
        if(NOT DEFINED entry_${index})
            list(APPEND wrong_type "${name} (no address table entry ${index})")
        elseif(NOT entry_${index} MATCHES "^[0-9]+$")
            list(APPEND wrong_type "${name} (${entry_${index}})")
        else()
            set(in_code FALSE)
            foreach(range IN LISTS code_ranges)
                string(REPLACE " " ";" range "${range}")
                list(GET range 0 start)
                list(GET range 1 end)
                if(entry_${index} GREATER_EQUAL start AND entry_${index} LESS end)
                    set(in_code TRUE)
                endif()
            endforeach()
            if(NOT in_code)
                list(APPEND wrong_type "${name} (not in a code section)")
            endif()
        endif()
    endforeach()
    # An entry no name points at is exported by ordinal only.
    if(entry_count GREATER 0)
        math(EXPR last "${entry_count} - 1")
        foreach(index RANGE ${last})
            list(FIND named_entries ${index} named)
            if(named EQUAL -1)
                list(APPEND names "#${index}")
            endif()
        endforeach()
    endif()
    set(${names_out} "${names}" PARENT_SCOPE)
    set(${wrong_type_out} "${wrong_type}" PARENT_SCOPE)
endfunction()

# vistrel_export_failures(<out> <interface> <exported> <wrong_type>) sets
# <out> to what is wrong with a driver that exports the names <exported>
# (<wrong_type> being those not exported as code), for the interface's names
# <interface>; "" when nothing is.
function(vistrel_export_failures out interface exported wrong_type)
    set(failures "")
    set(missing ${interface})
    list(REMOVE_ITEM missing ${exported})
    if(missing)
        list(JOIN missing " " text)
        string(APPEND failures "not exported: ${text}\n")
    endif()

    set(extra ${exported})
    list(REMOVE_ITEM extra ${interface} ${vistrel_linker_own_names})
    if(extra)
        list(JOIN extra " " text)
        string(APPEND failures "exported but not in the interface: ${text}\n")
    endif()

    set(unique ${exported})
    list(REMOVE_DUPLICATES unique)
    list(LENGTH unique unique_count)
    list(LENGTH exported exported_count)
    if(NOT unique_count EQUAL exported_count)
        string(APPEND failures "some names are exported more than once: ${exported}\n")
    endif()

    foreach(name IN LISTS vistrel_linker_own_names)
        list(FILTER wrong_type EXCLUDE REGEX "^${name} \\(")
    endforeach()
    if(wrong_type)
        list(JOIN wrong_type " " text)
        string(APPEND failures "exported other than as code: ${text}\n")
    endif()
    set(${out} "${failures}" PARENT_SCOPE)
endfunction()
