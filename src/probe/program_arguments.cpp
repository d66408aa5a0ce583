// SPDX-License-Identifier: MIT
#include "program_arguments.hpp"

#include <span>

#if defined(_WIN32)
#include <windows.h>
// After windows.h, whose declarations it needs.
#include <shellapi.h>

#include "vistrel_host.hpp"
#endif

namespace vistrel_probe {

std::vector<std::string> program_arguments(int argc, char** argv) {
#if defined(_WIN32)
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide != nullptr) {
        std::vector<std::string> arguments;
        for (const wchar_t* argument : std::span(wide, static_cast<std::size_t>(count))) {
            arguments.push_back(vistrel_host::utf8_text(argument));
        }
        LocalFree(static_cast<HLOCAL>(wide));
        return arguments;
    }
#endif
    const std::span<char*> given(argv, static_cast<std::size_t>(argc));
    return {given.begin(), given.end()};
}

}  // namespace vistrel_probe
