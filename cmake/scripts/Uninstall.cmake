# SPDX-License-Identifier: MIT
# The uninstall target: removes each file that MANIFEST (the build tree's
# install_manifest.txt, written by the last install from it) lists, then the
# directories left empty that are this package's own, named vistrel* or
# inside one (lib/cmake/vistrel, share/doc/vistrel/html). Other directories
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

# Deepest first, so that a directory emptied by removing its subdirectories
# goes too.
list(REMOVE_DUPLICATES dirs)
list(SORT dirs ORDER DESCENDING)
foreach(dir IN LISTS dirs)
    while(IS_DIRECTORY "${dir}" AND dir MATCHES "/vistrel[^/]*(/|$)")
        file(GLOB left "${dir}/*")
        if(left)
            break()
        endif()
        message(STATUS "Removing the empty directory ${dir}")
        file(REMOVE_RECURSE "${dir}")
        get_filename_component(dir "${dir}" DIRECTORY)
    endwhile()
endforeach()
