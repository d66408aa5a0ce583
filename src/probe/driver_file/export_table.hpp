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
//
// A file is read through its own offsets, a block at a time, never whole:
// a driver that carries firmware may be of any size, and what is read of it
// is bounded by what its tables need, up to a bound of its own.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The most bytes of a file read_library_file() reads by default: far more
// than the tables of any library take; a file whose tables take more is an
// error.
inline constexpr std::uint64_t max_table_bytes = std::uint64_t{64} << 20U;

// Reads the table from the whole contents of a file.
TableReading read_library_table(std::string_view file);

// Reads the table of the file at `path` (UTF-8 on Windows too), reading at
// most `bound` bytes of it, whatever its size.
TableReading read_library_file(const std::string& path, std::uint64_t bound = max_table_bytes);

// The machine a library's file is built for, as its header tells: the
// machine's name ("x86-64", "aarch64") and the file's kind ("ELF 64-bit",
// "ELF 32-bit big-endian", "PE32+").
struct BuiltFor {
    std::string machine;
    std::string kind;
    bool operator==(const BuiltFor&) const = default;
};

// What the header of the file `file` begins with says; nothing when it is
// neither an ELF file nor a PE image, or its header is cut short.
std::optional<BuiltFor> read_built_for(std::string_view file);

// What this probe is built for, and so the drivers it loads; an empty
// machine for one it has no name for.
BuiltFor probe_built_for();

// Why a probe built for `probe` cannot load a file built for `file`: "built
// for aarch64 (ELF 64-bit); this probe loads x86-64 drivers", with the
// probe's kind too when the kinds differ; nothing when they match, or the
// probe's machine has no name.
std::optional<std::string> machine_mismatch(const BuiltFor& file, const BuiltFor& probe);

// The mismatch of the file at `path` with this probe, by the file's header;
// nothing when the header matches or does not tell.
std::optional<std::string> foreign_machine(const std::string& path);

}  // namespace vistrel::probe::driver_file
