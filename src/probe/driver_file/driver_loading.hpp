// SPDX-License-Identifier: MIT
// Where the probe takes the driver from: the path given, or else the blank
// driver where a host of this installation finds it. Only an isolated run
// (a child process) loads it; the probe that reports only looks at the path
// and reads the file's own export table (export_table.hpp).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vistrel_host.hpp"

namespace vistrel::probe::driver_file {

struct Attempt {
    std::string path;
    std::string error;
};

struct LoadedDriver {
    std::optional<host::DriverLibrary> library;
    std::string path;               // the file it was loaded from
    std::vector<Attempt> attempts;  // the paths that did not load, in order
};

// Loads the driver at the path given, or else the blank driver from the
// first of the places a host looks that loads.
LoadedDriver load_driver(const std::optional<std::string>& given);

// Why the probe will not load the file at `path`, or nothing when it will:
// it loads only a regular file (or a link to one), so that a FIFO, a device
// or a directory cannot hang or fool the loader, and only one whose header
// names the machine and word size the probe is built for.
std::optional<std::string> refusal_to_load(const std::string& path);

// The functions of the interface the library at `path` does not export, by
// its file's own table and in the header's order, and the names it exports
// beyond them and the linker's own (cmake/scripts/linker_own_names.txt), in
// the file's order; nothing, with `error` set, when the table cannot be read.
struct FileExports {
    std::optional<std::vector<std::string>> missing;
    std::string error;
    std::vector<std::string> beyond;
};
FileExports exports_in_file(const std::string& path);

// What tells the loader's finding (`loaded`, the functions it did not find)
// from the file's, or nothing when they agree.
std::optional<std::string> exports_disagreement(const std::vector<std::string>& in_file,
                                                const std::vector<std::string>& loaded);

}  // namespace vistrel::probe::driver_file
