// SPDX-License-Identifier: MIT
// What loading a driver (driver_loading.hpp) asks of the system, one file
// each: loading_system_posix.cpp and loading_system_windows.cpp.
#pragma once

#include <filesystem>
#include <string>

namespace vistrel::probe::driver_file {

// A path given as UTF-8, as std::filesystem reads it on every system (a
// plain string would be read in the ANSI code page on Windows).
inline std::filesystem::path utf8_path(const std::string& path) { return {std::u8string(path.begin(), path.end())}; }

// The path the loader takes a DRIVER the user gave by: the file it names,
// never one the loader searches for.
std::string file_path(const std::string& given);

// The loader's `error` for the driver at `path`, with what the system can
// add to it.
std::string load_error_explained(const std::string& path, const std::string& error);

}  // namespace vistrel::probe::driver_file
