# SPDX-License-Identifier: MIT
# The Python package as a host writer installs it, with no network: built
# into a wheel and installed from it into a fresh virtual environment, and
# installed from its folder into another, each then running the example host
# against the blank driver.
#   cmake -DPYTHON=<interpreter> -DPACKAGE_DIR=<python/> -DEXAMPLE=<python_host.py>
#         -DBLANK=<driver> -DLICENSE=<the project's LICENSE> -DWORK_DIR=<dir> [-DSANITIZED=ON]
#         -P wheel_install.cmake
# The environments see the system's packages, setuptools among them (the
# build backend, which --no-build-isolation takes from there). Skipped,
# saying why, where the interpreter has no venv, setuptools or wheel.
cmake_minimum_required(VERSION 3.25)

if(SANITIZED)
    message("vistrel-test-skipped: a sanitized driver loads only into hosts built with the sanitizers")
    return()
endif()
foreach(module venv ensurepip setuptools wheel)
    execute_process(COMMAND ${PYTHON} -c "import ${module}" RESULT_VARIABLE missing OUTPUT_QUIET ERROR_QUIET)
    if(missing)
        message("vistrel-test-skipped: ${PYTHON} has no module ${module}")
        return()
    endif()
endforeach()

# run(<what> <command>...): runs the command, fails the test unless it exits
# with status 0, and sets <what>_out to its output.
function(run what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    message("== ${what}\n${out}")
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${what}: exit status ${status}")
    endif()
    set(${what}_out "${out}" PARENT_SCOPE)
endfunction()

# expect_example(<what> <environment>): the example host of <environment>
# runs against the blank driver, named by VISTREL_DRIVER, and reports its
# refusal.
function(expect_example what venv)
    run(${what} ${CMAKE_COMMAND} -E env --unset=PYTHONPATH "VISTREL_DRIVER=${BLANK}" ${venv}/bin/python3 ${EXAMPLE})
    if(NOT ${what}_out MATCHES "driver: blank\n.*camera 0: refused: src/vistrel_blank\\.cpp \\([0-9]+\\): requested too high camera number\n")
        message(FATAL_ERROR "${what}: not the blank driver's refusal")
    endif()
endfunction()

# pip builds in the folder it is given: a copy, so that the source tree gets
# no build/ nor egg-info.
file(REMOVE_RECURSE ${WORK_DIR})
file(COPY ${PACKAGE_DIR}/ DESTINATION ${WORK_DIR}/source)
# python/LICENSE is a link to the project's, which the copy does not hold.
file(REMOVE ${WORK_DIR}/source/LICENSE)
file(COPY_FILE ${LICENSE} ${WORK_DIR}/source/LICENSE)
set(pip_quiet --disable-pip-version-check --no-input --no-index)
# Each environment's interpreter is started by its name python3, which
# valgrind, under the valgrind preset, does not follow (cmake/Memcheck.cmake).

run(venv_build ${PYTHON} -m venv --system-site-packages ${WORK_DIR}/build_env)
run(wheel ${WORK_DIR}/build_env/bin/python3 -m pip wheel ${pip_quiet} --no-build-isolation --no-deps
    -w ${WORK_DIR}/dist ${WORK_DIR}/source)
file(GLOB wheels ${WORK_DIR}/dist/vistrel-*-py3-none-any.whl)
list(LENGTH wheels wheel_count)
if(NOT wheel_count EQUAL 1)
    message(FATAL_ERROR "pip wheel made no single pure-Python wheel: ${wheels}")
endif()

# The wheel carries the licence, and metadata that stand on their own: the
# long description names no file the wheel lacks.
run(metadata ${PYTHON} -c "import sys, zipfile
wheel = zipfile.ZipFile(sys.argv[1])
names = wheel.namelist()
licence = [n for n in names if n.endswith('.dist-info/LICENSE')]
print('licence:', licence and wheel.read(licence[0]) == open(sys.argv[2], 'rb').read())
meta = wheel.read([n for n in names if n.endswith('.dist-info/METADATA')][0]).decode()
print('license-file:', 'License-File: LICENSE' in meta)
print('long description:', 'Description-Content-Type: text/markdown' in meta and 'python -m vistrel' in meta)
print('points at files:', any(f in meta.split('\\n\\n', 1)[1] for f in ('README.md', 'docs/')))" ${wheels} ${LICENSE})
if(NOT metadata_out MATCHES "licence: True\nlicense-file: True\nlong description: True\npoints at files: False\n")
    message(FATAL_ERROR "the wheel lacks the licence or a long description that stands alone")
endif()

# From the wheel, into an environment that does not see the system's packages.
run(venv_wheel ${PYTHON} -m venv ${WORK_DIR}/wheel_env)
run(install_wheel ${WORK_DIR}/wheel_env/bin/python3 -m pip install ${pip_quiet} ${wheels})
# (No ";" in the program: CMake would split the argument there.)
run(installed ${WORK_DIR}/wheel_env/bin/python3 -c
    "import importlib.resources as r, vistrel\nprint(vistrel.__file__)\nprint(r.files('vistrel').joinpath('py.typed').is_file())")
if(NOT installed_out MATCHES "wheel_env/lib/python[0-9.]+/site-packages/vistrel/__init__\\.py\nTrue\n")
    message(FATAL_ERROR "the wheel did not install the package with its py.typed")
endif()
expect_example(example_from_wheel ${WORK_DIR}/wheel_env)

# From the folder.
run(install_folder ${WORK_DIR}/build_env/bin/python3 -m pip install ${pip_quiet} --no-build-isolation ${WORK_DIR}/source)
expect_example(example_from_folder ${WORK_DIR}/build_env)
