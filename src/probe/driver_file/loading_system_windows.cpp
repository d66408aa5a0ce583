// SPDX-License-Identifier: MIT
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

#include "driver_file/export_table.hpp"
#include "driver_file/loading_system.hpp"
#include "wide_text.hpp"

namespace vistrel::probe::driver_file {
namespace {

// Whether the system's loader finds the DLL `name` where it would look for
// a dependency of the driver. Only the file is mapped: no code of it runs.
bool dll_found(const std::string& name) {
    const HMODULE found = LoadLibraryExW(host::wide_text(name).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (found == nullptr) {
        return false;
    }
    FreeLibrary(found);
    return true;
}

// The loader tells only that a module was not found; the driver's imports
// tell which of the DLLs it needs is missing.
std::string named_dependency(const std::string& path, const std::string& error) {
    const TableReading file = read_library_file(path);
    if (!file.table) {
        return error;
    }
    std::vector<std::string> missing;
    for (const std::string& needed : file.table->needed) {
        std::string lower = needed;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
        // The API sets are names the loader maps, not files.
        if (lower.starts_with("api-ms-") || lower.starts_with("ext-ms-") || dll_found(needed)) {
            continue;
        }
        missing.push_back(needed);
    }
    if (missing.empty()) {
        return error;
    }
    std::string names;
    for (const std::string& name : missing) {
        names += (names.empty() ? "" : ", ") + name;
    }
    return error + (missing.size() == 1 ? " The DLL it needs is not found: " : " The DLLs it needs are not found: ") +
           names;
}
}  // namespace

// LoadLibrary looks a relative path (a bare name too) up on its search
// path, beside the probe first, so it is made absolute.
std::string file_path(const std::string& given) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(utf8_path(given), error);
    if (!error) {
        const std::u8string text = absolute.u8string();
        return {text.begin(), text.end()};
    }
    return given;
}

std::string load_error_explained(const std::string& path, const std::string& error) {
    return named_dependency(path, error);
}

}  // namespace vistrel::probe::driver_file
