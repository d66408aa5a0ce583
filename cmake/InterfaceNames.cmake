# SPDX-License-Identifier: MIT
# vistrel_interface_names(<out> <header>) sets <out> to the names listed by
# VISTREL_FOR_EACH_FUNCTION in <header> (include/vistrel.h), in the header's
# order. Used in script mode (cmake -P) by the export check and by the writer
# of the driver's .def file, so that both read the one list there is.
function(vistrel_interface_names out header)
    file(READ "${header}" text)
    string(FIND "${text}" "#define VISTREL_FOR_EACH_FUNCTION(X)" start)
    if(start EQUAL -1)
        message(FATAL_ERROR "${header} does not define VISTREL_FOR_EACH_FUNCTION(X)")
    endif()
    string(SUBSTRING "${text}" ${start} -1 text)
    # The definition ends at the first line that does not continue.
    string(REGEX MATCH "^([^\n]*\\\\[ \t]*\n)*[^\n]*" definition "${text}")
    string(REGEX MATCHALL "X\\([A-Za-z_][A-Za-z0-9_]*\\)" names "${definition}")
    list(TRANSFORM names REPLACE "^X\\((.*)\\)$" "\\1")
    if(names STREQUAL "")
        message(FATAL_ERROR "no function names found in VISTREL_FOR_EACH_FUNCTION of ${header}")
    endif()
    set(${out} "${names}" PARENT_SCOPE)
endfunction()
