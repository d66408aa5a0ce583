# SPDX-License-Identifier: MIT
# The same sources give the same bytes from any directory, at any time: a
# copy of the source tree, at a path of another length, built after the build
# tree BUILD_DIR in a build tree named otherwise, must give identical FILES
# (paths relative to the build tree: the library, the probe) and identical
# packages, made by CPack in each (every file of the packages directory:
# the .deb, .tar.gz or .zip and each .sha256). The build tree's packages are
# those in PACKAGES_DIR, which its package test made.
#
# The copy is what a release tarball holds: the files git lists (or, out of
# a git checkout, every file but build/), with no history, and the time of
# the release, SOURCE_DATE_EPOCH, written into cmake/source_date_epoch.txt as
# `git archive` writes it. It is configured as the build tree was (OPTIONS:
# its compilers, flags and contact), but builds only the driver, the probe
# and the reference (no tests), with Ninja where NINJA names it.
#
#   cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DPACKAGES_DIR=... -DWORK_DIR=...
#         -DSOURCE_DATE_EPOCH=<seconds> -DFILES=<paths> -DGENERATOR=...
#         [-DMAKE_PROGRAM=...] [-DNINJA=...] [-DTOOLCHAIN_FILE=...]
#         [-DOPTIONS=<-D options>] -DCONFIG=... [-DJOBS=<n>] -P reproducible.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../script_harness.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")
if(NOT JOBS)
    set(JOBS 4)
endif()
if(NINJA)
    set(GENERATOR Ninja)
    set(MAKE_PROGRAM "${NINJA}")
endif()

# The files of the source tree, relative to it.
find_package(Git QUIET)
set(sources "")
if(GIT_EXECUTABLE)
    execute_process(COMMAND "${GIT_EXECUTABLE}" ls-files --cached --others --exclude-standard
        WORKING_DIRECTORY "${SOURCE_DIR}" RESULT_VARIABLE rc OUTPUT_VARIABLE listed ERROR_QUIET)
    if(rc EQUAL 0)
        string(REPLACE "\n" ";" sources "${listed}")
        list(FILTER sources EXCLUDE REGEX "^$")
    endif()
endif()
if(NOT sources)
    file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
    list(FILTER sources EXCLUDE REGEX "^(build|\\.git)/")
endif()

# build_copy(<source copy> <build tree>) copies the sources, builds them and
# makes the packages, into <build tree>/packages.
function(build_copy copy build)
    foreach(file IN LISTS sources)
        if(EXISTS "${SOURCE_DIR}/${file}")
            get_filename_component(dir "${copy}/${file}" DIRECTORY)
            file(COPY "${SOURCE_DIR}/${file}" DESTINATION "${dir}")
        endif()
    endforeach()
    file(WRITE "${copy}/cmake/source_date_epoch.txt" "${SOURCE_DATE_EPOCH}\n")
    set(options -G "${GENERATOR}" "-DCMAKE_BUILD_TYPE=${CONFIG}" -DBUILD_TESTING=OFF ${OPTIONS})
    if(MAKE_PROGRAM)
        list(APPEND options "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}")
    endif()
    if(TOOLCHAIN_FILE)
        # The copy's own toolchain file, when the build's is one of the tree's.
        file(RELATIVE_PATH inside "${SOURCE_DIR}" "${TOOLCHAIN_FILE}")
        if(NOT inside MATCHES "^\\.\\./")
            set(TOOLCHAIN_FILE "${copy}/${inside}")
        endif()
        list(APPEND options "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}")
    endif()
    # No git history above the copy is read, nor a SOURCE_DATE_EPOCH of the
    # environment's: the copy's own value is the one.
    set(env "GIT_CEILING_DIRECTORIES=${WORK_DIR}" --unset=SOURCE_DATE_EPOCH)
    run(configure "${CMAKE_COMMAND}" -E env ${env} "${CMAKE_COMMAND}" -S "${copy}" -B "${build}" ${options})
    expect_exit(configure 0)
    run(build "${CMAKE_COMMAND}" -E env ${env} "${CMAKE_COMMAND}" --build "${build}" --parallel ${JOBS})
    expect_exit(build 0)
    get_filename_component(cmake_dir "${CMAKE_COMMAND}" DIRECTORY)
    find_program(cpack NAMES cpack HINTS "${cmake_dir}" NO_DEFAULT_PATH)
    if(NOT cpack)
        find_program(cpack NAMES cpack REQUIRED)
    endif()
    run(cpack "${CMAKE_COMMAND}" -E env ${env} "${cpack}" --config "${build}/CPackConfig.cmake"
        -B "${build}/packages" -C "${CONFIG}")
    expect_exit(cpack 0)
    file(REMOVE_RECURSE "${build}/packages/_CPack_Packages")
endfunction()

set(a_build "${BUILD_DIR}")
set(a_packages "${PACKAGES_DIR}")
set(b_build "${WORK_DIR}/second-copy/elsewhere/vistrel_blank/out")
set(b_packages "${b_build}/packages")
build_copy("${WORK_DIR}/second-copy/elsewhere/vistrel_blank" "${b_build}")

# What the two gave, compared byte for byte.
file(GLOB a_made LIST_DIRECTORIES false RELATIVE "${a_packages}" "${a_packages}/*")
file(GLOB b_made LIST_DIRECTORIES false RELATIVE "${b_packages}" "${b_packages}/*")
if(NOT a_made STREQUAL b_made)
    message(FATAL_ERROR "the two builds made different packages: '${a_made}' and '${b_made}'")
endif()
if(NOT a_made)
    message(FATAL_ERROR "CPack made no package in ${a_packages}")
endif()
set(compared "")
set(differ "")
foreach(file IN LISTS FILES)
    list(APPEND compared "${a_build}/${file}|${b_build}/${file}|${file}")
endforeach()
foreach(file IN LISTS a_made)
    list(APPEND compared "${a_packages}/${file}|${b_packages}/${file}|${file}")
endforeach()
foreach(pair IN LISTS compared)
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 a)
    list(GET pair 1 b)
    list(GET pair 2 name)
    foreach(path IN ITEMS "${a}" "${b}")
        if(NOT EXISTS "${path}")
            message(FATAL_ERROR "no ${path}")
        endif()
    endforeach()
    file(SHA256 "${a}" a_sum)
    file(SHA256 "${b}" b_sum)
    file(SIZE "${a}" size)
    if(a_sum STREQUAL b_sum)
        message("identical  ${a_sum}  ${size}  ${name}")
    else()
        execute_process(COMMAND cmp "${a}" "${b}" OUTPUT_VARIABLE where ERROR_VARIABLE where)
        string(STRIP "${where}" where)
        message("DIFFERENT  ${name}: ${where}")
        list(APPEND differ "${name}")
    endif()
endforeach()
if(differ)
    message(FATAL_ERROR "the two builds differ in: ${differ}")
endif()
