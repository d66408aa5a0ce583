// SPDX-License-Identifier: MIT
// What a library's file says of itself, read without loading it: the names
// it exports and the libraries it needs. The probe takes a driver's exports
// from here, so that what the driver's code tells it at run time cannot
// change them.
//
// Two formats are read: ELF shared objects (32- and 64-bit, either byte
// order), whose exports are the defined, visible symbols of the dynamic
// symbol table the dynamic section points to, counted by its hash table as
// the loader does; and PE images (PE32 and PE32+), whose exports are the
// names of the export directory. The file is untrusted: every offset, size
// and count is checked against the bytes at hand before it is used, and a
// file that does not add up is an error, never a read out of bounds.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vistrel::probe::driver_file {

struct LibraryTable {
    std::vector<std::string> exports;  // the names it exports, in the file's order
    std::vector<std::string> needed;   // the libraries it needs, by the names it gives them
};

struct TableReading {
    std::optional<LibraryTable> table;
    std::string error;  // why there is no table
};

// The most bytes of a file read_library_file() reads; a larger file is an error.
inline constexpr std::size_t max_library_file = std::size_t{256} << 20U;

// Reads the table from the whole contents of a file.
TableReading read_library_table(std::string_view file);

// Reads the file at `path` (UTF-8 on Windows too), at most max_library_file
// bytes of it, and its table.
TableReading read_library_file(const std::string& path);

}  // namespace vistrel::probe::driver_file
