// SPDX-License-Identifier: MIT
#include "driver_file/driver_loading.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "driver_file/export_table.hpp"
#include "driver_file/linker_own_names.hpp"
#include "driver_file/loading_system.hpp"
#include "interface_table.hpp"

namespace vistrel::probe::driver_file {

// Finds and loads the driver, and compares the interface with what the library's file exports.
// load_driver tries the candidates in order and stops at the first that loads, keeping the error
// of each one before it. refusal_to_load looks at the path without loading it, while
// exports_in_file takes its names from the file's own table. exports_disagreement then sets two
// lists of missing functions against each other, one from the file and one from the loader.
LoadedDriver load_driver(const std::optional<std::string>& given) {
    LoadedDriver loaded;
    const std::vector<std::string> candidates =
        given ? std::vector<std::string>{*given} : host::blank_driver_candidates(host::executable_path());
    for (const std::string& candidate : candidates) {
        std::string error;
        loaded.library = host::DriverLibrary::load(given ? file_path(candidate) : candidate, error);
        if (loaded.library) {
            // The file name alone is found by the loader: say where.
            const std::string location = loaded.library->location();
            loaded.path =
                !given && candidate == host::blank_driver_file_name() && !location.empty() ? location : candidate;
            return loaded;
        }
        if (given) {
            error = load_error_explained(candidate, error);
        }
        loaded.attempts.push_back({candidate, error});
    }
    return loaded;
}

std::optional<std::string> refusal_to_load(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(utf8_path(path), error);
    // A missing file can set `error` as well, so this test has to come before the one on `error`;
    // otherwise the loader would never get to report it. The status is that of a link's target,
    // not of the link itself.
    if (status.type() == fs::file_type::not_found) {
        // The loader says so in its own words.
        return std::nullopt;
    }
    if (error) {
        return error.message();
    }
    switch (status.type()) {
        case fs::file_type::regular:
            // The loader tells a file of another machine as missing, or as
            // of the wrong class: the header tells what it is built for.
            return foreign_machine(path);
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
        // An absent list means the table could not be read; an empty one means that no function of
        // the interface is missing.
        return {std::nullopt, file.error, {}};
    }
    std::vector<std::string> missing;
    for (const host::FunctionEntry& entry : host::interface_functions) {
        if (std::find(file.table->exports.begin(), file.table->exports.end(), entry.name) ==
            file.table->exports.end()) {
            missing.emplace_back(entry.name);
        }
    }
    std::vector<std::string> beyond;
    for (const std::string& name : file.table->exports) {
        // Names the linker adds by itself are left out, so that they don't count as the driver's
        // own extras.
        if (host::find_function(name) == nullptr &&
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
    for (const host::FunctionEntry& entry : host::interface_functions) {
        const std::string name(entry.name);
        // Both lists hold missing functions, so a name absent from a list is one that side has.
        // With `in_file` empty and `loaded` holding one interface function, file_has is true and
        // the loader's side false, which gives the first message. Only the first difference is
        // told.
        const bool file_has = absent(in_file, name);
        if (file_has != absent(loaded, name)) {
            return file_has ? "the loader did not find " + name + ", which the file exports"
                            : "the loader found " + name + ", which the file does not export";
        }
    }
    return std::nullopt;
}

}  // namespace vistrel::probe::driver_file
