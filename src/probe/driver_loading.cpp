// SPDX-License-Identifier: MIT
#include "driver_loading.hpp"

#include <filesystem>
#include <system_error>

namespace vistrel_probe {

LoadedDriver load_driver(const std::optional<std::string>& given) {
    LoadedDriver loaded;
    const std::vector<std::string> candidates =
        given ? std::vector<std::string>{*given}
              : vistrel_host::blank_driver_candidates(vistrel_host::executable_path());
    for (const std::string& candidate : candidates) {
        std::string error;
        loaded.library = vistrel_host::DriverLibrary::load(candidate, error);
        if (loaded.library) {
            // The file name alone is found by the loader: say where.
            const std::string location = loaded.library->location();
            loaded.path = !given && candidate == vistrel_host::blank_driver_file_name() && !location.empty()
                              ? location
                              : candidate;
            return loaded;
        }
        loaded.attempts.push_back({candidate, error});
    }
    return loaded;
}

std::optional<std::string> refusal_to_load(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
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

}  // namespace vistrel_probe
