# SPDX-License-Identifier: MIT
# Unpacks a package CPack made into a fresh WORK_DIR, alone, and checks what
# it holds; the tests that follow build and run hosts from WORK_DIR.
#   KIND=tgz or zip  ARCHIVE, unpacked with cmake -E tar into WORK_DIR, must
#                    hold one directory with each of FILES and RELEASE_FILES
#                    (paths relative to it). With the DLL's debug file, the
#                    DLL must be stripped and name that file (OBJDUMP reads
#                    it).
#   KIND=deb         RUNTIME_PACKAGE and DEVELOPMENT_PACKAGE, unpacked with
#                    DPKG_DEB, each alone and then both into WORK_DIR: the
#                    runtime package holds RUNTIME_FILES (under /usr), its
#                    copyright file and its changelogs and nothing else, the development one each
#                    of DEVELOPMENT_FILES and none of the runtime's, and depends
#                    on RUNTIME_NAME at VERSION. Both are for ARCHITECTURE
#                    (Debian's name), both name MAINTAINER (the build's
#                    contact) as their maintainer, and the runtime one
#                    depends on libc6 at a version, unless SANITIZED.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../script_harness.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# The files and links below `dir`, relative to it, into `out`.
function(files_in out dir)
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${dir}" "${dir}/*")
    list(SORT files)
    set(${out} "${files}" PARENT_SCOPE)
endfunction()

# Fails unless each of the files named after `where` is in the list `have`.
function(expect_files what have)
    foreach(file IN LISTS ARGN)
        if(NOT file IN_LIST have)
            string(REPLACE ";" "\n  " listed "${have}")
            message(FATAL_ERROR "${what} lacks ${file}; it holds:\n  ${listed}")
        endif()
    endforeach()
endfunction()

if(KIND STREQUAL "tgz" OR KIND STREQUAL "zip")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${ARCHIVE}"
        WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "cmake -E tar xf ${ARCHIVE} failed (${rc}): ${err}")
    endif()
    file(GLOB top RELATIVE "${WORK_DIR}" "${WORK_DIR}/*")
    get_filename_component(name "${ARCHIVE}" NAME)
    string(REGEX REPLACE "\\.(zip|tar\\.gz)$" "" name "${name}")
    if(NOT top STREQUAL name)
        message(FATAL_ERROR "${ARCHIVE} must hold the one directory ${name}, not: ${top}")
    endif()
    set(tree "${WORK_DIR}/${name}")
    files_in(have "${tree}")
    expect_files("${ARCHIVE}" "${have}" ${FILES})
    expect_files("${ARCHIVE}" "${have}" ${RELEASE_FILES})
    foreach(debug_file IN LISTS have)
        if(debug_file MATCHES "^(.*\\.dll)\\.debug$")
            set(dll "${tree}/${CMAKE_MATCH_1}")
            run(sections "${OBJDUMP}" -h "${dll}")
            expect_exit(sections 0)
            if(sections_out MATCHES "\\.debug_")
                fail(sections "${dll} is not stripped")
            endif()
            if(NOT sections_out MATCHES "\\.gnu_debuglink")
                fail(sections "${dll} does not name its debug file")
            endif()
        endif()
    endforeach()
    message("${ARCHIVE}:\n  ${have}")
elseif(KIND STREQUAL "deb")
    if(NOT DPKG_DEB)
        message(FATAL_ERROR "dpkg-deb is needed to unpack the .deb packages")
    endif()
    foreach(package IN ITEMS RUNTIME DEVELOPMENT)
        set(alone "${WORK_DIR}-${package}")
        file(REMOVE_RECURSE "${alone}")
        foreach(into IN ITEMS "${alone}" "${WORK_DIR}")
            run(unpack "${DPKG_DEB}" -x "${${package}_PACKAGE}" "${into}")
            expect_exit(unpack 0)
        endforeach()
        files_in(${package}_have "${alone}")
        file(REMOVE_RECURSE "${alone}")
    endforeach()

    set(runtime_expected usr/share/doc/${RUNTIME_NAME}/copyright
        usr/share/doc/${RUNTIME_NAME}/changelog.Debian.gz usr/share/doc/${RUNTIME_NAME}/changelog.gz)
    foreach(file IN LISTS RUNTIME_FILES)
        list(APPEND runtime_expected "usr/${file}")
    endforeach()
    list(SORT runtime_expected)
    if(NOT RUNTIME_have STREQUAL runtime_expected)
        message(FATAL_ERROR "${RUNTIME_PACKAGE} must hold exactly ${runtime_expected}, "
                            "not ${RUNTIME_have}")
    endif()
    set(development_expected)
    foreach(file IN LISTS DEVELOPMENT_FILES)
        list(APPEND development_expected "usr/${file}")
    endforeach()
    expect_files("${DEVELOPMENT_PACKAGE}" "${DEVELOPMENT_have}" ${development_expected})
    foreach(file IN LISTS RUNTIME_have)
        if(file IN_LIST DEVELOPMENT_have)
            message(FATAL_ERROR "both packages hold ${file}")
        endif()
    endforeach()

    run(depends "${DPKG_DEB}" --field "${DEVELOPMENT_PACKAGE}" Depends)
    expect_exit(depends 0)
    regex_escape(runtime_dependency "${RUNTIME_NAME} (= ${VERSION})")
    expect_match(depends out "(^|, )${runtime_dependency}(,|\n)"
        "the development package must depend on ${RUNTIME_NAME} at ${VERSION}")
    # Both are for the build's Debian architecture, and the runtime one
    # depends on the target's C library, unqualified by architecture (a
    # cross build's must not name the cross package or libc6:<arch>). A
    # sanitized driver depends on the sanitizers' runtimes instead.
    foreach(package IN ITEMS RUNTIME DEVELOPMENT)
        run(architecture "${DPKG_DEB}" --field "${${package}_PACKAGE}" Architecture)
        expect_exit(architecture 0)
        if(NOT architecture_out STREQUAL "${ARCHITECTURE}\n")
            fail(architecture "${${package}_PACKAGE} is not for the architecture ${ARCHITECTURE}")
        endif()
        run(maintainer "${DPKG_DEB}" --field "${${package}_PACKAGE}" Maintainer)
        expect_exit(maintainer 0)
        if(NOT maintainer_out STREQUAL "${MAINTAINER}\n")
            fail(maintainer "${${package}_PACKAGE} names '${maintainer_out}' as its maintainer, not '${MAINTAINER}'")
        endif()
    endforeach()
    run(runtime_depends "${DPKG_DEB}" --field "${RUNTIME_PACKAGE}" Depends)
    expect_exit(runtime_depends 0)
    if(NOT SANITIZED)
        expect_match(runtime_depends out "^(.*, )?libc6 \\(>= [0-9][0-9.]*\\)(,|\n)"
            "the runtime package must depend on libc6 at a version")
    endif()
    message("${RUNTIME_PACKAGE}:\n  ${RUNTIME_have}\n${DEVELOPMENT_PACKAGE}:\n  ${DEVELOPMENT_have}")
else()
    message(FATAL_ERROR "unknown KIND '${KIND}'")
endif()
