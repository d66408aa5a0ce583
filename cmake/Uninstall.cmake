# SPDX-License-Identifier: MIT
# The uninstall target: removes each file that MANIFEST (the build tree's
# install_manifest.txt, written by the last install from it) lists, then the
# directories of this package's own that are left empty. Other directories
# stay, even empty: the prefix may have had them before.
#   cmake -DMANIFEST=<build>/install_manifest.txt -P Uninstall.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${MANIFEST}")
    message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} does not exist (install first).")
endif()
file(STRINGS "${MANIFEST}" files)
set(dirs)
foreach(file IN LISTS files)
    # The manifest has the paths without DESTDIR, as the install had them.
    set(path "$ENV{DESTDIR}${file}")
    if(IS_SYMLINK "${path}" OR EXISTS "${path}")
        message(STATUS "Uninstalling: ${path}")
        file(REMOVE "${path}")
        if(IS_SYMLINK "${path}" OR EXISTS "${path}")
            message(FATAL_ERROR "Could not remove ${path}")
        endif()
    else()
        message(STATUS "Already gone: ${path}")
    endif()
    get_filename_component(dir "${path}" DIRECTORY)
    list(APPEND dirs "${dir}")
endforeach()

list(REMOVE_DUPLICATES dirs)
foreach(dir IN LISTS dirs)
    get_filename_component(name "${dir}" NAME)
    file(GLOB left "${dir}/*")
    if(name MATCHES "^vistrel" AND IS_DIRECTORY "${dir}" AND NOT left)
        message(STATUS "Removing the empty directory ${dir}")
        file(REMOVE_RECURSE "${dir}")
    endif()
endforeach()
