# SPDX-License-Identifier: MIT
# Runs PYTHON with the arguments after "--", in PACKAGE_DIR, the package
# importable from there and the blank driver's directory on the loader's
# search path:
#   cmake -DPYTHON=<interpreter> [-DPYTHON_HOME=<prefix>] -DPACKAGE_DIR=<python/>
#         -DLIBRARY_PATH=<dir> -DNEEDS=<module> [-DSANITIZED=ON] -P run_python.cmake -- <argument>...
# Skipped, saying why, when the interpreter lacks the module NEEDS, or when
# the driver is built with the sanitizers, whose runtime loads only into a
# program built with them.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../script_harness.cmake)

if(SANITIZED)
    message("vistrel-test-skipped: a sanitized driver loads only into hosts built with the sanitizers")
    return()
endif()
script_arguments(arguments)

# No bytecode written into the source tree.
set(env PYTHONDONTWRITEBYTECODE=1 "PYTHONPATH=${PACKAGE_DIR}" "MYPYPATH=${PACKAGE_DIR}"
    "LD_LIBRARY_PATH=${LIBRARY_PATH}" --unset=VISTREL_DRIVER)
if(PYTHON_HOME)
    list(APPEND env "PYTHONHOME=${PYTHON_HOME}")
endif()
if(NOT EXISTS "${PYTHON}")
    message("vistrel-test-skipped: no ${PYTHON}")
    return()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${PYTHON} -c "import ${NEEDS}"
    RESULT_VARIABLE missing OUTPUT_QUIET ERROR_QUIET)
if(missing)
    message("vistrel-test-skipped: ${PYTHON} has no module ${NEEDS}")
    return()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} ${PYTHON} ${arguments}
    WORKING_DIRECTORY ${PACKAGE_DIR} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PYTHON} ${arguments}: exit status ${status}")
endif()
