# `ctest -T memcheck` (the `valgrind` preset) runs every test under valgrind's
# memcheck. Any memory error or leak makes valgrind exit with an error, which
# fails the test and so the run.
find_program(MEMORYCHECK_COMMAND NAMES valgrind)
if(NOT DEFINED MEMORYCHECK_COMMAND_OPTIONS)
    set(MEMORYCHECK_COMMAND_OPTIONS
        "--error-exitcode=99 --leak-check=full --show-leak-kinds=all --errors-for-leak-kinds=all --track-origins=yes --num-callers=40")
endif()
