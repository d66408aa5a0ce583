# SPDX-License-Identifier: MIT
# The same sources give the same bytes, from any directory and at any time:
# the libraries, the programs and the packages do not depend on where the
# source and build trees lie, nor on when they were built (docs/packaging.md,
# tests/reproducible).
#
# VISTREL_SOURCE_DATE_EPOCH is the one time the build records: the
# packages' members and the Debian changelog carry it. It is, by the first
# that gives one: the environment's SOURCE_DATE_EPOCH, as distributions set
# it; the time of the last commit, in a git checkout; the value
# cmake/source_date_epoch.txt holds, which `git archive` writes there
# (.gitattributes: export-subst) for a tree made without git.
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    set(VISTREL_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
    set(VISTREL_SOURCE_DATE_EPOCH "")
    find_package(Git QUIET)
    if(GIT_EXECUTABLE)
        execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE
            RESULT_VARIABLE rc ERROR_QUIET)
        if(rc EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
            set(VISTREL_SOURCE_DATE_EPOCH "${commit_time}")
            # A new commit (or checkout) configures the build again.
            execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir
                WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                OUTPUT_VARIABLE git_dir OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
            if(EXISTS "${git_dir}/logs/HEAD")
                set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY
                    CMAKE_CONFIGURE_DEPENDS "${git_dir}/logs/HEAD")
            endif()
        endif()
    endif()
    if(VISTREL_SOURCE_DATE_EPOCH STREQUAL "")
        file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/source_date_epoch.txt in_tree REGEX "^[0-9]+$")
        if(in_tree)
            set(VISTREL_SOURCE_DATE_EPOCH "${in_tree}")
        else()
            set(VISTREL_SOURCE_DATE_EPOCH 0)
            message(STATUS "No SOURCE_DATE_EPOCH, no git history and none in "
                           "cmake/source_date_epoch.txt: the packages are dated 1970")
        endif()
    endif()
endif()

# Paths: the compilers record the source tree's files as relative to its top
# (src/vistrel_blank.cpp, as the driver's messages name it) and the build
# tree's as relative to its own top, in the debug information and in
# __FILE__. The build tree may lie inside the source tree; the later map, the
# build tree's, is tried first. The debug and macro maps are given apart
# rather than as -ffile-prefix-map, whose macro map GCC tries before any
# -fmacro-prefix-map: a target's own (vistrel_add_driver() names a driver's
# sources relative to its SOURCE_DIR) must come last and win.
foreach(language C CXX)
    if(CMAKE_${language}_COMPILER_ID MATCHES "GNU|Clang")
        foreach(map "${PROJECT_SOURCE_DIR}/=" "${PROJECT_BINARY_DIR}=.")
            add_compile_options(
                "$<$<COMPILE_LANGUAGE:${language}>:-fdebug-prefix-map=${map}>"
                "$<$<COMPILE_LANGUAGE:${language}>:-fmacro-prefix-map=${map}>")
        endforeach()
    endif()
endforeach()

# A PE image carries the time it was linked unless told not to; GNU ld's
# --no-insert-timestamp leaves it 0, in the DLL, the programs and the import
# library.
# objcopy, which rewrites an image (the DLL's debug information moved out),
# stamps it with the time it runs unless SOURCE_DATE_EPOCH gives one: its
# commands start with VISTREL_PE_REWRITE, which gives 0, as the link left it.
set(VISTREL_PE_REWRITE "")
if(WIN32 AND CMAKE_C_COMPILER_ID STREQUAL "GNU")
    add_link_options(-Wl,--no-insert-timestamp)
    set(VISTREL_PE_REWRITE ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0)
endif()
