// SPDX-License-Identifier: MIT
#include "program_arguments.hpp"

#include <span>

#if defined(_WIN32)
#include "vistrel_host.hpp"
#endif

namespace vistrel_probe {

#if defined(_WIN32)
// Copies exactly argc arguments into owned strings, so the null pointer that ends argv is not
// read; on Windows each goes through utf8_text().
std::vector<std::string> program_arguments(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (const wchar_t* argument : std::span(argv, static_cast<std::size_t>(argc))) {
        arguments.push_back(vistrel_host::utf8_text(argument));
    }
    return arguments;
}
#else
std::vector<std::string> program_arguments(int argc, char** argv) {
    const std::span<char*> given(argv, static_cast<std::size_t>(argc));
    // The braces pick the vector's iterator-range constructor, and each string takes its
    // argument's bytes unchanged.
    return {given.begin(), given.end()};
}
#endif

}  // namespace vistrel_probe
