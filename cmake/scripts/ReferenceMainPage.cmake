# SPDX-License-Identifier: MIT
# Writes the reference's main page, OUTPUT, from the README, INPUT: the same
# text, with the links that point into the source tree pointed at the
# reference's own pages (docs/CMakeLists.txt):
#   include/<name>.h       the header's page, <name>_8h.html;
#   include/<name>.hpp     the driver writers' header's page, in driver/;
#   examples/<name>.c      the example's page, <name>_8c-example.html;
#   <name>.md              beside the README and in the reference (the
#                          changelog): its page, md_<name>;
#   docs/<name>.md         not in the reference: the path, as code.
# The docs test follows every link of the generated reference
# (tests/docs/links.cmake), so a link these rules miss fails there.
#   cmake -DINPUT=<README.md> -DOUTPUT=<file> -P ReferenceMainPage.cmake
cmake_minimum_required(VERSION 3.25)

file(READ "${INPUT}" text)
string(REGEX REPLACE "\\]\\(include/([A-Za-z0-9_]+)\\.h\\)" "](\\1_8h.html)" text "${text}")
# Doxygen doubles the underscores of a file's name in its page's name.
string(REGEX MATCHALL "\\]\\(include/[A-Za-z0-9_]+\\.hpp\\)" driver_links "${text}")
foreach(link IN LISTS driver_links)
    string(REGEX REPLACE "^\\]\\(include/([A-Za-z0-9_]+)\\.hpp\\)$" "\\1" name "${link}")
    string(REPLACE "_" "__" page "${name}")
    string(REPLACE "${link}" "](driver/${page}_8hpp.html)" text "${text}")
endforeach()
string(REGEX REPLACE "\\]\\(examples/([A-Za-z0-9_]+)\\.c\\)" "](\\1_8c-example.html)" text "${text}")
string(REGEX REPLACE "\\[[^]\n]*\\]\\((docs/[A-Za-z0-9_.-]+\\.md)\\)" "`\\1`" text "${text}")
string(REGEX REPLACE "<a href=\"(docs/[A-Za-z0-9_.-]+\\.md)\">[^<]*</a>" "`\\1`" text "${text}")
string(REGEX REPLACE "\\]\\(([A-Za-z0-9_]+)\\.md\\)" "](@ref md_\\1)" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
