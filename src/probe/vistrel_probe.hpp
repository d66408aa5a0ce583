// SPDX-License-Identifier: MIT
// The probe's main(): given the program's arguments as UTF-8, its name
// first, as main_posix.cpp and main_windows.cpp take them from the system.
#pragma once

#include <string>
#include <vector>

namespace vistrel::probe {

int run_probe(std::vector<std::string> words);

}  // namespace vistrel::probe
