# SPDX-License-Identifier: MIT
# Run by CPack's DEB generator once the install has filled its staging
# directory, one tree per component, and before it makes the packages
# (CPACK_PRE_BUILD_SCRIPTS, set by CPackOptions.cmake). It gives the trees
# what Debian's policy asks and an install into a prefix has not:
#   - the library, the CMake package and the .pc file in the multiarch
#     directory usr/lib/<triplet> (CPACK_VISTREL_MULTIARCH), and the files
#     that say where the library lies rewritten for it;
#   - the manual pages gzipped;
#   - in each package's documentation directory, changelog.Debian.gz (the
#     packaging's entry for this version) and changelog.gz (CHANGELOG.md).
# Every file is gzipped with -9n, which records no name and no time, so that
# the packages come out the same from every build.
cmake_minimum_required(VERSION 3.25)

# The triplet is CMake's CMAKE_LIBRARY_ARCHITECTURE, which it reads from the
# compiler; a cross toolchain file whose compiler does not tell it sets it.
foreach(required CPACK_VISTREL_MULTIARCH CPACK_TEMPORARY_DIRECTORY CPACK_VISTREL_DEB_PACKAGES CPACK_VISTREL_DEB_SOURCE
                 CPACK_VISTREL_DEB_VERSION CPACK_VISTREL_CHANGELOG CPACK_PACKAGE_CONTACT)
    if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
        message(FATAL_ERROR "DebianLayout.cmake: ${required} is not set")
    endif()
endforeach()
find_program(VISTREL_GZIP gzip REQUIRED)
set(staging "${CPACK_TEMPORARY_DIRECTORY}")

# gzip_file(<from> <to>): <to> is <from> gzipped.
function(gzip_file from to)
    execute_process(COMMAND "${VISTREL_GZIP}" -9nc "${from}" OUTPUT_FILE "${to}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "gzip ${from} failed (${rc})")
    endif()
endfunction()

# replace_once(<file> <old> <new>): the text <old>, which <file> must hold,
# replaced by <new>.
function(replace_once file old new)
    file(READ "${file}" text)
    string(FIND "${text}" "${old}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "DebianLayout.cmake: ${file} does not hold '${old}'; "
                            "its layout changed, and this script must follow it")
    endif()
    string(REPLACE "${old}" "${new}" text "${text}")
    file(WRITE "${file}" "${text}")
endfunction()

file(GLOB components LIST_DIRECTORIES true "${staging}/*")
foreach(tree IN LISTS components)
    set(usr "${tree}/usr")
    if(NOT IS_DIRECTORY "${usr}")
        continue()
    endif()

    # The multiarch directory. Everything in usr/lib moves into it; the
    # links between the library's names are relative and move with them.
    if(IS_DIRECTORY "${usr}/lib")
        set(multiarch "${usr}/lib/${CPACK_VISTREL_MULTIARCH}")
        file(GLOB entries RELATIVE "${usr}/lib" "${usr}/lib/*")
        file(MAKE_DIRECTORY "${multiarch}")
        foreach(entry IN LISTS entries)
            file(RENAME "${usr}/lib/${entry}" "${multiarch}/${entry}")
        endforeach()
        # The CMake package finds its prefix one directory further up, and
        # the library one directory further down.
        set(cmake_dir "${multiarch}/cmake/vistrel")
        if(EXISTS "${cmake_dir}/vistrelTargets.cmake")
            set(climb "get_filename_component(_IMPORT_PREFIX \"\${CMAKE_CURRENT_LIST_FILE}\" PATH)\n")
            replace_once("${cmake_dir}/vistrelTargets.cmake" "${climb}"
                "${climb}get_filename_component(_IMPORT_PREFIX \"\${_IMPORT_PREFIX}\" PATH)\n")
            file(GLOB configurations "${cmake_dir}/vistrelTargets-*.cmake")
            foreach(configuration IN LISTS configurations)
                replace_once("${configuration}" "\"\${_IMPORT_PREFIX}/lib/"
                    "\"\${_IMPORT_PREFIX}/lib/${CPACK_VISTREL_MULTIARCH}/")
            endforeach()
            replace_once("${cmake_dir}/vistrelConfig.cmake" "\"\${CMAKE_CURRENT_LIST_DIR}/../../../\""
                "\"\${CMAKE_CURRENT_LIST_DIR}/../../../../\"")
        endif()
        set(pc "${multiarch}/pkgconfig/vistrel_blank.pc")
        if(EXISTS "${pc}")
            replace_once("${pc}" "\nlibdir=\${prefix}/lib\n" "\nlibdir=\${prefix}/lib/${CPACK_VISTREL_MULTIARCH}\n")
        endif()
    endif()

    # Manual pages, gzipped.
    file(GLOB_RECURSE pages "${usr}/share/man/*")
    foreach(page IN LISTS pages)
        if(NOT page MATCHES "\\.gz$")
            gzip_file("${page}" "${page}.gz")
            file(REMOVE "${page}")
        endif()
    endforeach()
endforeach()

# Each package's changelogs, in the documentation directory that holds its
# copyright file. The date of the entry is the release's (SOURCE_DATE_EPOCH,
# which string(TIMESTAMP) reads).
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
foreach(package IN LISTS CPACK_VISTREL_DEB_PACKAGES)
    file(GLOB doc_dir LIST_DIRECTORIES true "${staging}/*/usr/share/doc/${package}")
    if(NOT doc_dir)
        message(FATAL_ERROR "DebianLayout.cmake: no usr/share/doc/${package} in ${staging}")
    endif()
    set(entry "${doc_dir}/changelog.Debian")
    file(WRITE "${entry}"
        "${CPACK_VISTREL_DEB_SOURCE} (${CPACK_VISTREL_DEB_VERSION}) unstable; urgency=medium\n"
        "\n"
        "  * Packaged from the upstream release; its changes are in changelog.gz.\n"
        "\n"
        " -- ${CPACK_PACKAGE_CONTACT}  ${date}\n")
    gzip_file("${entry}" "${entry}.gz")
    file(REMOVE "${entry}")
    gzip_file("${CPACK_VISTREL_CHANGELOG}" "${doc_dir}/changelog.gz")
endforeach()
