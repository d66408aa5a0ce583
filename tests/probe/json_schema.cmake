# SPDX-License-Identifier: MIT
# The probe's JSON output checked against its schema, with Python's
# jsonschema module. The script that includes this is given SCHEMA (the
# schema's path) and PYTHON (an interpreter, which should have jsonschema).
#
# skip_without_schema_validator(), at the script's top level and before any
# check, skips the test, saying why, when PYTHON cannot validate: a test
# that skipped half-way would hide the failures of the checks it ran.
macro(skip_without_schema_validator)
    if(NOT SCHEMA OR NOT PYTHON)
        skip("no SCHEMA and PYTHON were given to validate the JSON output with")
    endif()
    execute_process(COMMAND "${PYTHON}" -c "import jsonschema"
        RESULT_VARIABLE _schema_rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT _schema_rc EQUAL 0)
        skip("the JSON output is validated with Python's jsonschema module, which ${PYTHON} lacks (Debian: python3-jsonschema)")
    endif()
endmacro()

# expect_schema_valid(<var>): fails unless the standard output of the
# command run as <var> is one JSON object, in well-formed UTF-8, that the
# probe's schema admits.
function(expect_schema_valid var)
    if(NOT SCHEMA OR NOT PYTHON)
        fail(${var} "no SCHEMA and PYTHON to validate the JSON output with")
    endif()
    string(MD5 name "${${var}_cmd}")
    set(file "${CMAKE_CURRENT_BINARY_DIR}/json-output-${name}.json")
    file(WRITE "${file}" "${${var}_out}")
    execute_process(COMMAND "${PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/validate_json.py" "${SCHEMA}" "${file}"
        RESULT_VARIABLE rc OUTPUT_VARIABLE why ERROR_VARIABLE why)
    file(REMOVE "${file}")
    if(NOT rc EQUAL 0)
        fail(${var} "the JSON output does not validate against ${SCHEMA}:\n${why}")
    endif()
endfunction()
