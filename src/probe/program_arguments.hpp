// SPDX-License-Identifier: MIT
// The program's arguments as UTF-8 strings. On Windows they are taken in
// UTF-16, as wmain is given them, so that a path in any script reaches the
// probe (and its children) as given, whatever the ANSI code page holds.
#pragma once

#include <string>
#include <vector>

namespace vistrel_probe {

// The arguments, the program's name first: main's, or on Windows wmain's.
#if defined(_WIN32)
std::vector<std::string> program_arguments(int argc, wchar_t** argv);
#else
std::vector<std::string> program_arguments(int argc, char** argv);
#endif

}  // namespace vistrel_probe
