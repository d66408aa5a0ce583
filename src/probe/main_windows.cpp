// SPDX-License-Identifier: MIT
// The probe's entry on Windows: wmain, which takes the arguments in UTF-16
// (the probe is linked with -municode: src/probe/CMakeLists.txt), split from
// the command line by the C runtime as isolated_process_windows.cpp quotes
// each child's. They become UTF-8, so that a path in any script reaches the
// probe (and its children) as given, whatever the ANSI code page holds.
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vistrel_probe.hpp"
#include "wide_text.hpp"

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> words;
    for (const wchar_t* argument : std::span(argv, static_cast<std::size_t>(argc))) {
        words.push_back(vistrel::host::utf8_text(argument));
    }
    return vistrel::probe::run_probe(std::move(words));
}
