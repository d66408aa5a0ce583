// SPDX-License-Identifier: MIT
// The probe's entry on POSIX systems: the arguments are bytes, taken as
// given.
#include <span>

#include "vistrel_probe.hpp"

int main(int argc, char** argv) {
    const std::span<char*> given(argv, static_cast<std::size_t>(argc));
    return vistrel::probe::run_probe({given.begin(), given.end()});
}
