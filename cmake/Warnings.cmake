# SPDX-License-Identifier: MIT
# vistrel_warnings: the warning set every target of the project builds with;
# any warning fails the build.
add_library(vistrel_warnings INTERFACE)
target_compile_options(vistrel_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Werror
    -Wshadow -Wconversion -Wsign-conversion -Wcast-qual -Wformat=2 -Wundef)
