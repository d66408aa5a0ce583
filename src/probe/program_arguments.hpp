// SPDX-License-Identifier: MIT
// The program's arguments as UTF-8 strings. On Windows they are taken from
// the wide-character command line, so that a path in any script reaches the
// probe (and its children) as given, whatever the ANSI code page holds.
#pragma once

#include <string>
#include <vector>

namespace vistrel_probe {

// The arguments, the program's name first, from main's (used as they are
// but on Windows).
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace vistrel_probe
