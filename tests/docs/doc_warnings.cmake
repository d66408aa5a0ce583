# SPDX-License-Identifier: MIT
# The API reference: runs Doxygen with the project's Doxyfile (DOXYFILE) on
# copies of HEADER in WORK_DIR, with the reference's OTHER_INPUT (the main
# page, the example pages), first intact: it must pass, open on the main
# page and hold both examples. Then with one export's doc comment removed
# and with one @param line removed: each must fail, naming what lacks its
# documentation.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../script_harness.cmake)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(READ "${HEADER}" header)

# doxygen_on(<var> <case> <header text>) runs Doxygen on the text as the header.
function(doxygen_on var case text)
    set(dir "${WORK_DIR}/${case}")
    file(MAKE_DIRECTORY "${dir}")
    file(WRITE "${dir}/vistrel.h" "${text}")
    list(JOIN OTHER_INPUT " " other_input)
    file(WRITE "${dir}/Doxyfile" "@INCLUDE = ${DOXYFILE}\nINPUT = ${dir}/vistrel.h ${other_input}\nOUTPUT_DIRECTORY = ${dir}\n")
    run(${var} "${DOXYGEN}" "${dir}/Doxyfile")
    return_run(${var})
endfunction()

doxygen_on(intact intact "${header}")
expect_exit(intact 0)
# The main page is the README, the examples have their pages, and the
# functions link to the header's doc comments.
file(READ "${WORK_DIR}/intact/html/index.html" index)
foreach(part "The error model" "The blank driver" "For driver writers")
    if(NOT index MATCHES "${part}")
        fail(intact "the reference's main page lacks the README's section '${part}'")
    endif()
endforeach()
foreach(example linked_host loaded_host)
    set(page "${WORK_DIR}/intact/html/${example}_8c-example.html")
    if(NOT EXISTS "${page}")
        fail(intact "the reference has no page for the example ${example}.c")
    endif()
    file(READ "${page}" text)
    if(NOT text MATCHES "vistrel_get_driver_name")
        fail(intact "the page of the example ${example}.c does not show its code")
    endif()
endforeach()
file(READ "${WORK_DIR}/intact/html/group__operations.html" operations)
if(NOT operations MATCHES "Raises:")
    fail(intact "the camera operations' page does not say what they raise")
endif()

# A doc comment: "/**", then anything but its end, then "*/".
set(doc_comment "/\\*\\*([^*]|\\*+[^*/])*\\*+/\n")
# expect_warning(<case> <regex> <replacement> <what> <warning>) runs Doxygen
# on the header with <regex> replaced, which removes its <what>: it must fail,
# with a warning matching <warning>.
function(expect_warning case regex replacement what warning)
    string(REGEX REPLACE "${regex}" "${replacement}" stripped "${header}")
    if(stripped STREQUAL header)
        message(FATAL_ERROR "found no ${what} in ${HEADER}")
    endif()
    doxygen_on(${case} ${case} "${stripped}")
    if(${case}_rc EQUAL 0)
        fail(${case} "the docs built without the ${what}")
    endif()
    expect_match(${case} err "${warning}" "the warning")
endfunction()

expect_warning(no_comment "${doc_comment}(VISTREL_API void VISTREL_CALL vistrel_startup\\()" "\\2"
    "doc comment before vistrel_startup()" "vistrel_startup[^\n]*is not documented")
expect_warning(no_param "\n \\* @param\\[out\\] min_value [^\n]*" ""
    "@param for min_value" "parameter 'min_value'")
