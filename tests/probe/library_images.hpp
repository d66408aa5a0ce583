// SPDX-License-Identifier: MIT
// Small libraries made in memory, of each kind the export reader
// (src/probe/export_table.hpp) reads: ELF shared objects in every class and
// byte order, hashed either way, and PE32 and PE32+ DLLs, each with the
// exports and needed libraries it should read. The reader's test and its
// fuzzer's seeds are these.
#pragma once

#include <string>
#include <vector>

namespace vistrel::test {

struct LibraryImage {
    std::string name;
    std::string image;
    std::vector<std::string> exports;
    std::vector<std::string> needed;
};

// Every kind of image, with its name.
std::vector<LibraryImage> library_images();

}  // namespace vistrel::test
