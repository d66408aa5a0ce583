# SPDX-License-Identifier: MIT
# Builds host.c with a toolchain other than the project's, links it against
# the driver's import library, and runs it beside the driver's DLL as the
# build runs its programs (under Wine here); the host must pass its checks.
#
#   TOOLCHAIN=msvc   clang for the MSVC ABI (<PROCESSOR>-pc-windows-msvc),
#                    linked by lld-link against vistrel_blank.lib (with
#                    /safeseh on i686), with no C runtime: kernel32 and msvcrt
#                    come from import libraries llvm-dlltool makes from
#                    kernel32.def and msvcrt.def, the entry point from
#                    msvc_entry.c.
#   TOOLCHAIN=mingw  clang for MinGW-w64 (<PROCESSOR>-w64-mingw32), linked by
#                    lld against libvistrel_blank.dll.a with MinGW-w64's own
#                    C runtime and libgcc (MINGW_SYSROOT, MINGW_GCC_LIBDIR).
#
# PROCESSOR is the DLL's, i686 or x86_64: lld-link refuses an import library
# of another machine than the host's, so the MSVC-ABI host fails to link
# against a vistrel_blank.lib made for the wrong one.
#
# Other inputs: CLANG, LLD_LINK and LLVM_DLLTOOL (msvc), LD_LLD (mingw): the
# tools, empty when not installed, which skips the test; INCLUDE_DIR (the
# header's), IMPORT_LIBRARY, DLL, WORK_DIR and EMULATOR.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../script_harness.cmake)

skip_unless(CLANG "clang (Debian: clang-14) is not installed: the ${TOOLCHAIN} host was not built")
if(TOOLCHAIN STREQUAL "msvc")
    skip_unless(LLD_LINK "lld-link (Debian: lld-14) is not installed: the MSVC-ABI host was not linked")
    skip_unless(LLVM_DLLTOOL "llvm-dlltool (Debian: llvm-14) is not installed: no vistrel_blank.lib was made to link the MSVC-ABI host")
elseif(TOOLCHAIN STREQUAL "mingw")
    skip_unless(LD_LLD "ld.lld (Debian: lld-14) is not installed: the clang MinGW host was not linked")
else()
    message(FATAL_ERROR "build_and_run.cmake: unknown TOOLCHAIN '${TOOLCHAIN}'")
endif()
if(NOT EXISTS "${IMPORT_LIBRARY}")
    message(FATAL_ERROR "no import library at ${IMPORT_LIBRARY}")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(host "${WORK_DIR}/host.exe")
set(source_dir "${CMAKE_CURRENT_LIST_DIR}")
# The header must be as clean for these compilers as for the project's.
set(c_flags -std=c99 -Wall -Wextra -Wpedantic -Werror "-I${INCLUDE_DIR}")

if(PROCESSOR STREQUAL "x86_64")
    set(dlltool_machine i386:x86-64)
elseif(PROCESSOR STREQUAL "i686")
    set(dlltool_machine i386)
else()
    message(FATAL_ERROR "build_and_run.cmake: unknown PROCESSOR '${PROCESSOR}'")
endif()

if(TOOLCHAIN STREQUAL "msvc")
    set(target --target=${PROCESSOR}-pc-windows-msvc)
    foreach(system_dll kernel32 msvcrt)
        set(def "${source_dir}/${system_dll}.def")
        if(PROCESSOR STREQUAL "x86_64")
            # x64 has one calling convention, and its symbols carry no
            # @<size>: the names go without it.
            file(READ "${def}" definitions)
            string(REGEX REPLACE "@[0-9]+" "" definitions "${definitions}")
            set(def "${WORK_DIR}/${system_dll}.def")
            file(WRITE "${def}" "${definitions}")
        endif()
        # -k: the name imported drops the @<size> a __stdcall symbol carries.
        run(dlltool "${LLVM_DLLTOOL}" -m ${dlltool_machine} -k -d "${def}" -l "${WORK_DIR}/${system_dll}.lib")
        expect_exit(dlltool 0)
    endforeach()
    set(objects "")
    foreach(source host msvc_entry)
        # -ffreestanding: there are no C runtime headers, only clang's own.
        run(compile "${CLANG}" ${target} -ffreestanding ${c_flags}
            -c "${source_dir}/${source}.c" -o "${WORK_DIR}/${source}.obj")
        expect_exit(compile 0)
        list(APPEND objects "${WORK_DIR}/${source}.obj")
    endforeach()
    # /safeseh is lld-link's default for x86, said outright: every input,
    # vistrel_blank.lib included, must be marked safe for it. x64 has no
    # such table.
    set(safeseh "")
    if(PROCESSOR STREQUAL "i686")
        set(safeseh /safeseh)
    endif()
    run(link "${LLD_LINK}" /nologo /subsystem:console ${safeseh} /nodefaultlib
        "/out:${host}" ${objects} "${IMPORT_LIBRARY}"
        "${WORK_DIR}/kernel32.lib" "${WORK_DIR}/msvcrt.lib")
    expect_exit(link 0)
else()
    run(build "${CLANG}" --target=${PROCESSOR}-w64-mingw32 ${c_flags}
        "--sysroot=${MINGW_SYSROOT}" "-L${MINGW_GCC_LIBDIR}"
        -fuse-ld=lld "--ld-path=${LD_LLD}"
        "${source_dir}/host.c" "${IMPORT_LIBRARY}" -o "${host}")
    expect_exit(build 0)
endif()

# The DLL beside the program, where Windows looks first.
file(COPY "${DLL}" DESTINATION "${WORK_DIR}")
run(host ${EMULATOR} "${host}")
expect_exit(host 0)
expect_match(host out "\nall checks passed\n" "the host did not pass its checks")
message(STATUS "${TOOLCHAIN} host:\n${host_out}")
