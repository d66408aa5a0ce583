# The docs build fails on a missing doc comment: runs Doxygen with the
# project's Doxyfile (DOXYFILE) on copies of HEADER in WORK_DIR, first intact
# (it must pass), then with one export's doc comment removed and with one
# @param line removed (each must fail, naming what lacks its documentation).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ScriptHelpers.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(READ "${HEADER}" header)

# doxygen_on(<var> <case> <header text>) runs Doxygen on the text as the header.
function(doxygen_on var case text)
    set(dir "${WORK_DIR}/${case}")
    file(MAKE_DIRECTORY "${dir}")
    file(WRITE "${dir}/vistrel.h" "${text}")
    file(WRITE "${dir}/Doxyfile" "@INCLUDE = ${DOXYFILE}\nINPUT = ${dir}/vistrel.h\nOUTPUT_DIRECTORY = ${dir}\n")
    run(${var} "${DOXYGEN}" "${dir}/Doxyfile")
    foreach(part rc out err cmd)
        set(${var}_${part} "${${var}_${part}}" PARENT_SCOPE)
    endforeach()
endfunction()

doxygen_on(intact intact "${header}")
expect_exit(intact 0)

# A doc comment: "/**", then anything but its end, then "*/".
set(doc_comment "/\\*\\*([^*]|\\*+[^*/])*\\*+/\n")
string(REGEX REPLACE "${doc_comment}(VISTREL_API void VISTREL_CALL vistrel_startup\\()" "\\2" stripped "${header}")
if(stripped STREQUAL header)
    message(FATAL_ERROR "found no doc comment before vistrel_startup() in ${HEADER}")
endif()
doxygen_on(no_comment no_comment "${stripped}")
if(no_comment_rc EQUAL 0)
    fail(no_comment "the docs built with vistrel_startup() undocumented")
endif()
expect_match(no_comment err "vistrel_startup[^\n]*is not documented" "the warning")

string(REGEX REPLACE "\n \\* @param\\[out\\] min_value [^\n]*" "" stripped "${header}")
if(stripped STREQUAL header)
    message(FATAL_ERROR "found no @param for min_value in ${HEADER}")
endif()
doxygen_on(no_param no_param "${stripped}")
if(no_param_rc EQUAL 0)
    fail(no_param "the docs built with the parameter min_value undocumented")
endif()
expect_match(no_param err "parameter 'min_value'" "the warning")
