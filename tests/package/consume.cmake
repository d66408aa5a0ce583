# Builds host.c against the driver installed in PREFIX, the way METHOD says,
# runs it and checks what it prints:
#   METHOD=cmake       the consumer/ project, through find_package(vistrel)
#   METHOD=pkg-config  the C compiler, with the flags pkg-config gives for
#                      vistrel_blank (skipped when PKG_CONFIG is empty)
# Other inputs: PREFIX, LIBDIR, INCLUDEDIR and BINDIR (the install
# directories, as GNUInstallDirs named them), WORK_DIR, VERSION (the
# project's), and for the build the GENERATOR, MAKE_PROGRAM, C_COMPILER,
# C_FLAGS, TOOLCHAIN_FILE, EXECUTABLE_SUFFIX, EMULATOR and CONFIG of the main
# build: the host is built for the driver's target and run as the build's
# programs are. HOST_FLAGS, when set, are compiler flags the host is also
# built and linked with: the sanitizers', in a sanitized build.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ScriptHelpers.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(REAL_PATH "${PREFIX}/${LIBDIR}" installed_libdir)
file(REAL_PATH "${PREFIX}/${INCLUDEDIR}" installed_includedir)
separate_arguments(host_flags UNIX_COMMAND "${HOST_FLAGS}")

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

if(METHOD STREQUAL "cmake")
    string(REGEX MATCH "^([0-9]+)\\.([0-9]+)" request "${VERSION}")
    math(EXPR next_major "${CMAKE_MATCH_1} + 1")
    set(reject "${next_major}.0")
    if(CMAKE_MATCH_1 GREATER 0)
        math(EXPR previous_major "${CMAKE_MATCH_1} - 1")
        list(APPEND reject "${previous_major}.0")
    endif()
    string(REPLACE ";" "," reject "${reject}")
    set(toolchain)
    if(TOOLCHAIN_FILE)
        # A cross build looks for packages in its root paths only.
        set(toolchain "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}" "-DCMAKE_FIND_ROOT_PATH=${PREFIX}")
    endif()
    if(HOST_FLAGS)
        list(APPEND toolchain "-DCMAKE_C_FLAGS=${HOST_FLAGS}")
    endif()
    run(configure "${CMAKE_COMMAND}"
        -S "${CMAKE_CURRENT_LIST_DIR}/consumer" -B "${WORK_DIR}"
        -G "${GENERATOR}" "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}"
        "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_BUILD_TYPE=${CONFIG}"
        "-DCMAKE_PREFIX_PATH=${PREFIX}" ${toolchain}
        "-DVISTREL_REQUEST=${request}" "-DVISTREL_REJECT=${reject}")
    expect_exit(configure 0)
    # The package found must be the one just installed, at the version built.
    expect_match(configure out "found vistrel ([^ ]+) in ([^\n]+)" "find_package(vistrel) reported nothing")
    set(found_version "${CMAKE_MATCH_1}")
    file(REAL_PATH "${CMAKE_MATCH_2}" found_dir)
    file(REAL_PATH "${PREFIX}/${LIBDIR}/cmake/vistrel" installed_dir)
    if(NOT found_version STREQUAL VERSION OR NOT found_dir STREQUAL installed_dir)
        fail(configure "find_package(vistrel ${request}) found ${found_version} in ${found_dir}, "
                       "not ${VERSION} in ${installed_dir}")
    endif()
    set(config)
    if(CONFIG)
        set(config --config "${CONFIG}")
    endif()
    run(build "${CMAKE_COMMAND}" --build "${WORK_DIR}" ${config})
    expect_exit(build 0)
    file(GLOB_RECURSE host "${WORK_DIR}/host" "${WORK_DIR}/host.exe")
    set(host_env)
elseif(METHOD STREQUAL "pkg-config")
    if(NOT PKG_CONFIG)
        skip("pkg-config is not installed: the pkg-config file was not tried")
    endif()
    # Only the installed tree's .pc files are visible.
    set(pkg_config "${CMAKE_COMMAND}" -E env "PKG_CONFIG_LIBDIR=${PREFIX}/${LIBDIR}/pkgconfig"
                   --unset=PKG_CONFIG_PATH "${PKG_CONFIG}")
    run(version ${pkg_config} --modversion vistrel_blank)
    expect_exit(version 0)
    if(NOT version_out STREQUAL "${VERSION}\n")
        fail(version "pkg-config gives version '${version_out}', the project is ${VERSION}")
    endif()
    run(cflags ${pkg_config} --cflags vistrel_blank)
    expect_exit(cflags 0)
    run(libs ${pkg_config} --libs vistrel_blank)
    expect_exit(libs 0)
    separate_arguments(cflags UNIX_COMMAND "${cflags_out}")
    separate_arguments(libs UNIX_COMMAND "${libs_out}")

    # The flags must lead to the installed tree, not to whatever the compiler
    # finds by itself.
    directories_of(include_dirs "-I" ${cflags})
    if(NOT installed_includedir IN_LIST include_dirs)
        fail(cflags "the Cflags do not name the installed include directory ${installed_includedir}")
    endif()
    directories_of(lib_dirs "-L" ${libs})
    if(NOT installed_libdir IN_LIST lib_dirs)
        fail(libs "the Libs do not name the installed library directory ${installed_libdir}")
    endif()

    set(host "${WORK_DIR}/host${EXECUTABLE_SUFFIX}")
    separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS}")
    run(build "${C_COMPILER}" ${c_flags} ${host_flags} -std=c99 -Wall -Wextra -Wpedantic -Werror ${cflags}
        "${CMAKE_CURRENT_LIST_DIR}/host.c" -o "${host}" ${libs})
    expect_exit(build 0)
    # pkg-config gives link flags only; the loader is told where the library is.
    set(host_env "LD_LIBRARY_PATH=${installed_libdir}")
else()
    message(FATAL_ERROR "unknown METHOD '${METHOD}'")
endif()

if(NOT EXISTS "${host}")
    fail(build "the host was not built")
endif()
if(EXECUTABLE_SUFFIX STREQUAL ".exe")
    # Windows looks for the DLL on the PATH, to which Wine adds WINEPATH.
    set(host_env "WINEPATH=${PREFIX}/${BINDIR}")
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
