# SPDX-License-Identifier: MIT
# With VISTREL_STATIC_ANALYSIS on (the `lint` preset), three targets check the
# sources without building them; each fails on any finding:
#   format_check  every C/C++ file of the project satisfies .clang-format
#   clang_tidy    src/, tests/, fuzz/ and bench/ pass the checks of .clang-tidy
#                 (fuzz/ and bench/ have their own, which inherit it)
#   cppcheck      the same pass cppcheck with every check enabled
# clang-tidy and cppcheck read the compile commands of this build tree.
option(VISTREL_STATIC_ANALYSIS "Add the format_check, clang_tidy and cppcheck targets" OFF)

if(VISTREL_STATIC_ANALYSIS)
    if(NOT CMAKE_EXPORT_COMPILE_COMMANDS)
        message(FATAL_ERROR "VISTREL_STATIC_ANALYSIS needs CMAKE_EXPORT_COMPILE_COMMANDS=ON")
    endif()
    find_program(VISTREL_CLANG_FORMAT NAMES clang-format REQUIRED)
    find_program(VISTREL_CLANG_TIDY NAMES clang-tidy REQUIRED)
    find_program(VISTREL_CPPCHECK NAMES cppcheck REQUIRED)

    # Every C/C++ file of the source tree, build trees left out. The globs are
    # redone at each build, so new files are checked too; they read each
    # directory of the top but build/ and .git, so that no file a build
    # writes there makes the build configure again.
    file(GLOB vistrel_top_entries CONFIGURE_DEPENDS LIST_DIRECTORIES true "${PROJECT_SOURCE_DIR}/*")
    list(FILTER vistrel_top_entries EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/(build|\\.git)$")
    set(vistrel_format_files)
    foreach(vistrel_entry IN LISTS vistrel_top_entries)
        if(IS_DIRECTORY "${vistrel_entry}")
            file(GLOB_RECURSE vistrel_entry_files CONFIGURE_DEPENDS
                "${vistrel_entry}/*.c" "${vistrel_entry}/*.h" "${vistrel_entry}/*.cpp" "${vistrel_entry}/*.hpp")
            list(APPEND vistrel_format_files ${vistrel_entry_files})
        endif()
    endforeach()
    list(FILTER vistrel_format_files EXCLUDE REGEX "^${PROJECT_BINARY_DIR}/")
    add_custom_target(format_check
        COMMAND ${VISTREL_CLANG_FORMAT} --dry-run --Werror ${vistrel_format_files}
        COMMENT "clang-format: checking the layout of every C/C++ file"
        VERBATIM)

    # What is shipped, the tests with their instruments and fault drivers,
    # the fuzzer and the benchmark; their headers are checked through them
    # (HeaderFilterRegex in .clang-tidy).
    file(GLOB_RECURSE vistrel_analysed_files CONFIGURE_DEPENDS
        "${PROJECT_SOURCE_DIR}/src/*.cpp"
        "${PROJECT_SOURCE_DIR}/tests/*.cpp" "${PROJECT_SOURCE_DIR}/tests/*.c"
        "${PROJECT_SOURCE_DIR}/fuzz/*.cpp"
        "${PROJECT_SOURCE_DIR}/bench/*.cpp")
    # This build has no compile command for what Windows alone builds (the
    # files of src/ named for it, the import table reader and the hosts of
    # other toolchains include <windows.h>), nor for the packaging tests'
    # hosts, which projects of their own build at test time, nor for the
    # 32-bit Python interpreter's main, which the 32-bit x86 build alone
    # makes.
    list(FILTER vistrel_analysed_files EXCLUDE REGEX "/src/.*_windows\\.cpp$")
    list(FILTER vistrel_analysed_files EXCLUDE REGEX "/tests/support/import_table\\.cpp$")
    list(FILTER vistrel_analysed_files EXCLUDE REGEX "/tests/(windows_hosts|package|python)/")
    # One command a file, so that the build runs them on as many cores as it
    # is given. Their outputs are symbolic: never written, so every build of
    # the target analyses every file again, whatever header changed.
    set(vistrel_tidy_runs)
    foreach(analysed IN LISTS vistrel_analysed_files)
        file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${analysed}")
        set(run "${PROJECT_BINARY_DIR}/clang-tidy/${relative}")
        add_custom_command(OUTPUT "${run}"
            COMMAND ${VISTREL_CLANG_TIDY} -p "${PROJECT_BINARY_DIR}" --quiet "${analysed}"
            WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
            COMMENT "clang-tidy: ${relative}"
            VERBATIM)
        set_source_files_properties("${run}" PROPERTIES SYMBOLIC TRUE)
        list(APPEND vistrel_tidy_runs "${run}")
    endforeach()
    add_custom_target(clang_tidy DEPENDS ${vistrel_tidy_runs}
        COMMENT "clang-tidy: src/, tests/, fuzz/ and bench/")

    # Suppressed, with the reason:
    #   missingIncludeSystem  cppcheck is not given the system headers; it
    #                         knows the standard library from its own config.
    #   constParameter in the driver: every exported signature is fixed by
    #                         vistrel.h (the driver static_asserts each against
    #                         its VISTREL_FN_ type); the blank driver and the
    #                         one-camera model merely do not write through
    #                         the context in some of them.
    #   unusedFunction in the raise-site reader and the allocation watch: their
    #                         users include the fuzzer and the benchmark, whose
    #                         builds are not this one; in the fault drivers of
    #                         tests/probe, which export what no code of this
    #                         tree calls (or call it from generated sources);
    #                         in tests/header, whose functions are compiled,
    #                         never called; in the test programs, whose cases
    #                         GoogleTest registers and calls.
    # One finding is suppressed inline, where it is: the exhaustive switch of
    # text_of() in the driver.
    add_custom_target(cppcheck
        COMMAND ${VISTREL_CPPCHECK}
            "--project=${PROJECT_BINARY_DIR}/compile_commands.json"
            "--file-filter=${PROJECT_SOURCE_DIR}/src/*"
            "--file-filter=${PROJECT_SOURCE_DIR}/tests/*"
            "--file-filter=${PROJECT_SOURCE_DIR}/fuzz/*"
            "--file-filter=${PROJECT_SOURCE_DIR}/bench/*"
            --std=c++20 --enable=all --inconclusive --inline-suppr --library=googletest
            --suppress=missingIncludeSystem
            "--suppress=constParameter:${PROJECT_SOURCE_DIR}/src/vistrel_blank.cpp"
            "--suppress=constParameter:${PROJECT_SOURCE_DIR}/src/models/vistrel_one_camera.cpp"
            "--suppress=unusedFunction:${PROJECT_SOURCE_DIR}/tests/support/raise_sites.cpp"
            "--suppress=unusedFunction:${PROJECT_SOURCE_DIR}/tests/support/allocation_watch.cpp"
            "--suppress=unusedFunction:${PROJECT_SOURCE_DIR}/tests/*_test.cpp"
            "--suppress=unusedFunction:${PROJECT_SOURCE_DIR}/tests/probe/*"
            "--suppress=unusedFunction:${PROJECT_SOURCE_DIR}/tests/header/*"
            --error-exitcode=1 --quiet
            "--template={file}:{line}:{column}: {severity}: {message} [{id}]"
        WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
        COMMENT "cppcheck: src/, tests/, fuzz/ and bench/"
        VERBATIM)
endif()
