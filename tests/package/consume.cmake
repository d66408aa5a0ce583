# SPDX-License-Identifier: MIT
# Builds host.c against the driver the way METHOD says, runs it and checks
# what it prints:
#   METHOD=cmake       the consumer/ project, through find_package(vistrel),
#                      from the tree in PREFIX: an installed, moved or
#                      unpacked one, or (with PACKAGE_DIR, which it then must
#                      find) the build tree's package
#   METHOD=pkg-config  the C compiler, with the flags pkg-config gives for
#                      vistrel_blank from PREFIX (skipped when PKG_CONFIG is
#                      empty). With SYSROOT, PREFIX is SYSROOT/usr, as a
#                      DESTDIR install or an unpacked .deb has it: the flags
#                      must then be clean without PKG_CONFIG_SYSROOT_DIR and
#                      lead into SYSROOT with it
#   METHOD=vendored    the vendored/ project, which builds the driver from
#                      SOURCE_DIR in its own tree (add_subdirectory) and must
#                      build none of its tests; with Ninja where NINJA names it
# Other inputs: LIBDIR, INCLUDEDIR and BINDIR (the install directories, as
# GNUInstallDirs named them), WORK_DIR, VERSION (the project's), and for the
# build the GENERATOR, MAKE_PROGRAM, C_COMPILER, C_FLAGS, TOOLCHAIN_FILE,
# EXECUTABLE_SUFFIX, EMULATOR and CONFIG of the main build: the host is built
# for the driver's target and run as the build's programs are. HOST_FLAGS,
# when set, are compiler flags the host is also built and linked with: the
# sanitizers', in a sanitized build.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../script_harness.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
separate_arguments(host_flags UNIX_COMMAND "${HOST_FLAGS}")
set(config)
if(CONFIG)
    set(config --config "${CONFIG}")
endif()
if(METHOD STREQUAL "vendored")
    # The driver is built into the host's tree, which has the layout of an
    # installed one under vistrel/.
    set(PREFIX "${WORK_DIR}/vistrel")
endif()
set(driver_dirs "${PREFIX}/${LIBDIR}")
if(EXECUTABLE_SUFFIX STREQUAL ".exe")
    set(driver_dirs "${PREFIX}/${BINDIR}")
endif()

# The directories named by the compiler flags that start with `option` (-I or
# -L), resolved, into `out`.
function(directories_of out option)
    set(dirs)
    foreach(flag IN LISTS ARGN)
        if(flag MATCHES "^${option}(.+)")
            file(REAL_PATH "${CMAKE_MATCH_1}" dir)
            list(APPEND dirs "${dir}")
        endif()
    endforeach()
    set(${out} "${dirs}" PARENT_SCOPE)
endfunction()

# The vendored project builds the driver's whole project; with NINJA given,
# it is built with Ninja, which compiles the probe's objects beside those of
# the libraries it links, where Make waits for each library in turn. Either
# generator proves the same.
if(METHOD STREQUAL "vendored" AND NINJA)
    set(GENERATOR Ninja)
    set(MAKE_PROGRAM "${NINJA}")
endif()

# The options that build a CMake project for the driver's target.
set(project_options -G "${GENERATOR}" "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}"
    "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_BUILD_TYPE=${CONFIG}")
if(TOOLCHAIN_FILE)
    list(APPEND project_options "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}")
endif()

if(METHOD STREQUAL "cmake")
    string(REGEX MATCH "^([0-9]+)\\.([0-9]+)" request "${VERSION}")
    math(EXPR next_major "${CMAKE_MATCH_1} + 1")
    set(reject "${next_major}.0")
    if(CMAKE_MATCH_1 GREATER 0)
        math(EXPR previous_major "${CMAKE_MATCH_1} - 1")
        list(APPEND reject "${previous_major}.0")
    endif()
    string(REPLACE ";" "," reject "${reject}")
    set(search "-DCMAKE_PREFIX_PATH=${PREFIX}")
    set(expected_dir "${PREFIX}/${LIBDIR}/cmake/vistrel")
    if(PACKAGE_DIR)
        set(search "-Dvistrel_DIR=${PACKAGE_DIR}")
        set(expected_dir "${PACKAGE_DIR}")
    elseif(TOOLCHAIN_FILE)
        # A cross build looks for packages in its root paths only.
        list(APPEND search "-DCMAKE_FIND_ROOT_PATH=${PREFIX}")
    endif()
    if(HOST_FLAGS)
        list(APPEND search "-DCMAKE_C_FLAGS=${HOST_FLAGS}")
    endif()
    run(configure "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/consumer" -B "${WORK_DIR}"
        ${project_options} ${search} "-DVISTREL_REQUEST=${request}" "-DVISTREL_REJECT=${reject}")
    expect_exit(configure 0)
    # The package found must be the one meant, at the version built.
    expect_match(configure out "found vistrel ([^ ]+) in ([^\n]+)" "find_package(vistrel) reported nothing")
    set(found_version "${CMAKE_MATCH_1}")
    file(REAL_PATH "${CMAKE_MATCH_2}" found_dir)
    file(REAL_PATH "${expected_dir}" expected_dir)
    if(NOT found_version STREQUAL VERSION OR NOT found_dir STREQUAL expected_dir)
        fail(configure "find_package(vistrel ${request}) found ${found_version} in ${found_dir}, "
                       "not ${VERSION} in ${expected_dir}")
    endif()
    run(build "${CMAKE_COMMAND}" --build "${WORK_DIR}" ${config})
    expect_exit(build 0)
    file(GLOB_RECURSE host "${WORK_DIR}/host" "${WORK_DIR}/host.exe")
    set(host_env)
elseif(METHOD STREQUAL "pkg-config")
    if(NOT PKG_CONFIG)
        skip("pkg-config is not installed: the pkg-config file was not tried")
    endif()
    # Only the tree's own .pc files are visible.
    set(pkg_config_env "PKG_CONFIG_LIBDIR=${PREFIX}/${LIBDIR}/pkgconfig"
                       --unset=PKG_CONFIG_PATH --unset=PKG_CONFIG_SYSROOT_DIR)
    set(pkg_config "${CMAKE_COMMAND}" -E env ${pkg_config_env} "${PKG_CONFIG}")
    run(version ${pkg_config} --modversion vistrel_blank)
    expect_exit(version 0)
    if(NOT version_out STREQUAL "${VERSION}\n")
        fail(version "pkg-config gives version '${version_out}', the project is ${VERSION}")
    endif()
    if(SYSROOT)
        # Installed under /usr, the flags name the system's directories,
        # which pkg-config leaves out: all that is left is the library.
        # The multiarch directory is a system one for the target's own
        # pkg-config, as it is for the build machine's when they agree.
        run(system_flags "${CMAKE_COMMAND}" -E env ${pkg_config_env}
            "PKG_CONFIG_SYSTEM_LIBRARY_PATH=/usr/${LIBDIR}:/usr/lib:/lib" "${PKG_CONFIG}"
            --cflags --libs vistrel_blank)
        expect_exit(system_flags 0)
        string(STRIP "${system_flags_out}" system_flags)
        if(NOT system_flags STREQUAL "-lvistrel_blank")
            fail(system_flags "under /usr the flags must be -lvistrel_blank alone")
        endif()
        set(pkg_config "${CMAKE_COMMAND}" -E env ${pkg_config_env}
                       "PKG_CONFIG_SYSROOT_DIR=${SYSROOT}" "${PKG_CONFIG}")
    endif()
    run(cflags ${pkg_config} --cflags vistrel_blank)
    expect_exit(cflags 0)
    run(libs ${pkg_config} --libs vistrel_blank)
    expect_exit(libs 0)
    separate_arguments(cflags UNIX_COMMAND "${cflags_out}")
    separate_arguments(libs UNIX_COMMAND "${libs_out}")

    # The flags must lead to this tree, not to whatever the compiler finds by
    # itself, nor to where the tree was before it was moved.
    file(REAL_PATH "${PREFIX}/${INCLUDEDIR}" tree_includedir)
    file(REAL_PATH "${PREFIX}/${LIBDIR}" tree_libdir)
    directories_of(include_dirs "-I" ${cflags})
    if(NOT tree_includedir IN_LIST include_dirs)
        fail(cflags "the Cflags do not name the tree's include directory ${tree_includedir}")
    endif()
    directories_of(lib_dirs "-L" ${libs})
    if(NOT tree_libdir IN_LIST lib_dirs)
        fail(libs "the Libs do not name the tree's library directory ${tree_libdir}")
    endif()

    set(host "${WORK_DIR}/host${EXECUTABLE_SUFFIX}")
    separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")
    run(build "${C_COMPILER}" ${c_flags} ${host_flags} -std=c99 -Wall -Wextra -Wpedantic -Werror ${cflags}
        "${CMAKE_CURRENT_LIST_DIR}/host.c" -o "${host}" ${libs})
    expect_exit(build 0)
    # pkg-config gives link flags only; the loader is told where the library is.
    set(host_env "LD_LIBRARY_PATH=${tree_libdir}")
elseif(METHOD STREQUAL "vendored")
    run(configure "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}/vendored" -B "${WORK_DIR}"
        ${project_options} "-DVISTREL_SOURCE_DIR=${SOURCE_DIR}")
    expect_exit(configure 0)
    # The driver, its loader, contract and probe, and the host: the slowest
    # of these tests, given the processors ctest reserves for it.
    run(build "${CMAKE_COMMAND}" --build "${WORK_DIR}" ${config} --parallel 4)
    expect_exit(build 0)
    # The host's project has tests of its own (one), the driver none: it
    # neither defines nor builds any.
    run(tests "${CMAKE_CTEST_COMMAND}" --test-dir "${WORK_DIR}" -N)
    expect_exit(tests 0)
    expect_match(tests out "\nTotal Tests: 1\n" "ctest lists tests beyond the host project's one")
    if(EXISTS "${WORK_DIR}/vistrel/tests")
        fail(build "the vendored driver configured its tests (${WORK_DIR}/vistrel/tests)")
    endif()
    file(GLOB_RECURSE host "${WORK_DIR}/host" "${WORK_DIR}/host.exe")
    set(host_env)
else()
    message(FATAL_ERROR "unknown METHOD '${METHOD}'")
endif()

if(NOT host OR NOT EXISTS "${host}")
    fail(build "the host was not built")
endif()
if(EXECUTABLE_SUFFIX STREQUAL ".exe")
    # Windows looks for the DLL on the PATH, to which Wine adds WINEPATH.
    set(host_env "WINEPATH=${driver_dirs}")
endif()
run(host "${CMAKE_COMMAND}" -E env ${host_env} ${EMULATOR} "${host}")
expect_exit(host 0)
set(expected
    "name: blank\n"
    "cameras: 0\n"
    "open camera 0: refused: src[/\\\\]vistrel_blank\\.cpp \\([0-9]+\\): requested too high camera number\n")
string(JOIN "" expected ${expected})
expect_match(host out "^${expected}$" "the host built through ${METHOD} printed the wrong facts")
message("${host_out}")
