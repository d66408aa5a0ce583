# SPDX-License-Identifier: MIT
# Sets vistrel_cores to the number of tests to run at once: the value of
# CTEST_PARALLEL_LEVEL where that is set, else the processors this process
# may run on (nproc, which honours taskset and the like). Included when the
# tests are configured and each time ctest reads them (cmake/TestCores.cmake).
set(vistrel_cores "$ENV{CTEST_PARALLEL_LEVEL}")
if(NOT vistrel_cores MATCHES "^[1-9][0-9]*$")
    execute_process(COMMAND nproc OUTPUT_VARIABLE vistrel_cores OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE vistrel_nproc_status)
    if(NOT vistrel_nproc_status EQUAL 0 OR NOT vistrel_cores MATCHES "^[1-9][0-9]*$")
        cmake_host_system_information(RESULT vistrel_cores QUERY NUMBER_OF_LOGICAL_CORES)
    endif()
endif()
