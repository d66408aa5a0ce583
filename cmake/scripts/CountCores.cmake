# SPDX-License-Identifier: MIT
# Counts what the tests may take at once. Included when the tests are
# configured and each time ctest reads them (cmake/TestCores.cmake).
#
# vistrel_cores: the processors this process may run on (nproc, which
# honours taskset and the like), or CTEST_PARALLEL_LEVEL where that is set;
# no test takes more slots than that.
# vistrel_test_slots: the slots of the resource "cores", one more than the
# processors, since no test keeps a core busy all the time (they wait on
# children, deadlines and emulators starting, as CI's stages do, which give
# each stage one job more than its share); or CTEST_PARALLEL_LEVEL itself.
set(vistrel_cores "$ENV{CTEST_PARALLEL_LEVEL}")
if(vistrel_cores MATCHES "^[1-9][0-9]*$")
    set(vistrel_test_slots ${vistrel_cores})
else()
    execute_process(COMMAND nproc OUTPUT_VARIABLE vistrel_cores OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE vistrel_nproc_status)
    if(NOT vistrel_nproc_status EQUAL 0 OR NOT vistrel_cores MATCHES "^[1-9][0-9]*$")
        cmake_host_system_information(RESULT vistrel_cores QUERY NUMBER_OF_LOGICAL_CORES)
    endif()
    math(EXPR vistrel_test_slots "${vistrel_cores} + 1")
endif()
