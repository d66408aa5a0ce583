// SPDX-License-Identifier: MIT
#include "driver_loading.hpp"

#include <filesystem>
#include <system_error>

namespace vistrel_probe {

namespace {

// The file a DRIVER names, as the loader must be given it: a name without a
// folder is the file of that name in the current folder, not one the
// loader would search its path for.
std::string as_file(const std::string& given) {
#if defined(_WIN32)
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
        loaded.library = vistrel_host::DriverLibrary::load(given ? as_file(candidate) : candidate, error);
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
