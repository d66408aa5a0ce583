// SPDX-License-Identifier: MIT
// mapped_c_library EXPECTED: lists every mapping of a file named libc.so.6 in
// this process (/proc/self/maps, which qemu-user gives a guest of its own),
// and exits with 0 when there is one and every one is of the file EXPECTED,
// with 1 otherwise. Run under the build's emulator, it tells which C library
// the emulated programs of the build run against.
#include <cstddef>
#include <fstream>
#include <iostream>
#include <span>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    const std::span<char*> arguments(argv, static_cast<std::size_t>(argc));
    if (arguments.size() != 2) {
        std::cerr << "usage: mapped_c_library EXPECTED\n";
        return 2;
    }
    const std::string_view expected = arguments[1];
    std::ifstream maps("/proc/self/maps");
    if (!maps) {
        std::cerr << "cannot read /proc/self/maps\n";
        return 1;
    }
    constexpr std::string_view name = "/libc.so.6";
    int mapped = 0;
    int other = 0;
    for (std::string line; std::getline(maps, line);) {
        // The path is the last field, after address, permissions, offset,
        // device and inode; it starts at the first '/'.
        const auto start = line.find('/');
        if (start == std::string::npos) {
            continue;
        }
        const std::string_view path = std::string_view(line).substr(start);
        if (!path.ends_with(name)) {
            continue;
        }
        std::cout << line << '\n';
        ++mapped;
        if (path != expected) {
            ++other;
        }
    }
    if (mapped == 0) {
        std::cerr << "no libc.so.6 is mapped\n";
        return 1;
    }
    if (other > 0) {
        std::cerr << other << " mapping(s) of a libc.so.6 other than " << expected << '\n';
        return 1;
    }
    return 0;
}
