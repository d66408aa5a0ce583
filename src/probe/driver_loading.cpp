// SPDX-License-Identifier: MIT
#include "driver_loading.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "export_table.hpp"
#include "interface_table.hpp"
#include "linker_own_names.hpp"

#if defined(_WIN32)
#include <windows.h>

#include <cctype>
#endif

namespace vistrel_probe {
namespace {

std::filesystem::path utf8_path(const std::string& path) { return {std::u8string(path.begin(), path.end())}; }

#if defined(_WIN32)
// Whether the system's loader finds the DLL `name` where it would look for
// a dependency of the driver. Only the file is mapped: no code of it runs.
bool dll_found(const std::string& name) {
    const HMODULE found = LoadLibraryExW(vistrel_host::wide_text(name).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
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
#endif

// The path the loader takes a DRIVER the user gave by: the file it names,
// never one the loader searches for. LoadLibrary looks a relative path (a
// bare name too) up on its search path, beside the probe first, so on
// Windows it is made absolute; dlopen searches only for a name without a
// slash, so on POSIX such a name is the file of that name in the current
// folder.
std::string file_path(const std::string& given) {
#if defined(_WIN32)
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(utf8_path(given), error);
    if (!error) {
        const std::u8string text = absolute.u8string();
        return {text.begin(), text.end()};
    }
    return given;
#else
    return given.find('/') == std::string::npos ? "./" + given : given;
#endif
}

}  // namespace

LoadedDriver load_driver(const std::optional<std::string>& given) {
    LoadedDriver loaded;
    const std::vector<std::string> candidates =
        given ? std::vector<std::string>{*given}
              : vistrel_host::blank_driver_candidates(vistrel_host::executable_path());
    for (const std::string& candidate : candidates) {
        std::string error;
        loaded.library = vistrel_host::DriverLibrary::load(given ? file_path(candidate) : candidate, error);
        if (loaded.library) {
            // The file name alone is found by the loader: say where.
            const std::string location = loaded.library->location();
            loaded.path = !given && candidate == vistrel_host::blank_driver_file_name() && !location.empty()
                              ? location
                              : candidate;
            return loaded;
        }
#if defined(_WIN32)
        if (given) {
            error = named_dependency(candidate, error);
        }
#endif
        loaded.attempts.push_back({candidate, error});
    }
    return loaded;
}

std::optional<std::string> refusal_to_load(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(utf8_path(path), error);
    if (status.type() == fs::file_type::not_found) {
        // The loader says so in its own words.
        return std::nullopt;
    }
    if (error) {
        return error.message();
    }
    switch (status.type()) {
        case fs::file_type::regular:
            return std::nullopt;
        case fs::file_type::directory:
            return "not a regular file: a directory";
        case fs::file_type::fifo:
            return "not a regular file: a FIFO";
        case fs::file_type::socket:
            return "not a regular file: a socket";
        case fs::file_type::block:
        case fs::file_type::character:
            return "not a regular file: a device";
        default:
            return "not a regular file";
    }
}

FileExports exports_in_file(const std::string& path) {
    const TableReading file = read_library_file(path);
    if (!file.table) {
        return {std::nullopt, file.error, {}};
    }
    std::vector<std::string> missing;
    for (const vistrel_host::FunctionEntry& entry : vistrel_host::interface_functions) {
        if (std::find(file.table->exports.begin(), file.table->exports.end(), entry.name) ==
            file.table->exports.end()) {
            missing.emplace_back(entry.name);
        }
    }
    std::vector<std::string> beyond;
    for (const std::string& name : file.table->exports) {
        if (vistrel_host::find_function(name) == nullptr &&
            std::find(std::begin(linker_own_names), std::end(linker_own_names), name) == std::end(linker_own_names)) {
            beyond.push_back(name);
        }
    }
    return {missing, "", beyond};
}

std::optional<std::string> exports_disagreement(const std::vector<std::string>& in_file,
                                                const std::vector<std::string>& loaded) {
    const auto absent = [](const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) == names.end();
    };
    for (const vistrel_host::FunctionEntry& entry : vistrel_host::interface_functions) {
        const std::string name(entry.name);
        const bool file_has = absent(in_file, name);
        if (file_has != absent(loaded, name)) {
            return file_has ? "the loader did not find " + name + ", which the file exports"
                            : "the loader found " + name + ", which the file does not export";
        }
    }
    return std::nullopt;
}

}  // namespace vistrel_probe
