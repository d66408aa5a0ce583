# SPDX-License-Identifier: MIT
# expect_schema_valid(<var>): fails unless the standard output of the
# command run as <var> is one JSON object, in well-formed UTF-8, that the
# probe's schema admits. The script that includes this is given SCHEMA (the
# schema's path) and PYTHON (an interpreter with the jsonschema module).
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
