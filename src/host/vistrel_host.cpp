// SPDX-License-Identifier: MIT
#include "vistrel_host.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "library_system.hpp"

namespace vistrel::host {
namespace {

// Paths are UTF-8 strings here; std::filesystem would read a plain string in
// the ANSI code page on Windows.
std::filesystem::path path_from_utf8(const std::string& path) { return {std::u8string(path.begin(), path.end())}; }

// The reverse of path_from_utf8: u8string() gives UTF-8 on every platform, and its char8_t units
// are copied one for one into plain chars.
std::string utf8_from_path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

}  // namespace

// Takes ownership of `handle`, which load() has checked is not null. A function the library lacks
// is not a failure: its member stays null and its name goes into missing_, so the caller decides
// whether it can do without.
DriverLibrary::DriverLibrary(void* handle) : handle_(handle) {
#define VISTREL_HOST_RESOLVE(name)                                                 \
    if (AnyFunction function = find_symbol(handle_, #name); function != nullptr) { \
        /* back to the type it has in the interface */                             \
        /* NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast) */          \
        functions_.name = reinterpret_cast<VISTREL_FN_##name>(function);           \
    } else {                                                                       \
        missing_.emplace_back(#name);                                              \
    }
    VISTREL_FOR_EACH_FUNCTION(VISTREL_HOST_RESOLVE)
#undef VISTREL_HOST_RESOLVE
}

std::optional<DriverLibrary> DriverLibrary::load(const std::string& path, std::string& error) {
    void* handle = open_library(path, error);
    if (handle == nullptr) {
        return std::nullopt;
    }
    // The temporary is moved into the optional, which leaves its handle null, so its destructor
    // does not unload the library just loaded.
    return DriverLibrary(handle);
}

DriverLibrary::DriverLibrary(DriverLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      keep_loaded_(other.keep_loaded_),
      functions_(std::exchange(other.functions_, {})),
      missing_(std::move(other.missing_)) {}

DriverLibrary& DriverLibrary::operator=(DriverLibrary&& other) noexcept {
    if (this != &other) {
        // The library held until now is released before its handle is overwritten; function
        // pointers copied from it earlier are no longer valid once it unloads. Without the
        // self-assignment test above, this would close the very library being kept.
        if (handle_ != nullptr && !keep_loaded_) {
            close_library(handle_);
        }
        handle_ = std::exchange(other.handle_, nullptr);
        keep_loaded_ = other.keep_loaded_;
        functions_ = std::exchange(other.functions_, {});
        missing_ = std::move(other.missing_);
    }
    return *this;
}

std::string DriverLibrary::location() const { return handle_ != nullptr ? library_location(handle_) : std::string(); }

DriverLibrary::~DriverLibrary() {
    if (handle_ != nullptr && !keep_loaded_) {
        close_library(handle_);
    }
}

// The build names the file (VISTREL_BLANK_FILE_NAME) from the driver's target.
const char* blank_driver_file_name() { return VISTREL_BLANK_FILE_NAME; }

std::vector<std::string> blank_driver_candidates(const std::string& executable) {
    namespace fs = std::filesystem;
    std::vector<std::string> candidates;
    if (!executable.empty()) {
        const fs::path program_dir = path_from_utf8(executable).parent_path();
        // lexically_normal() folds ".." in the text alone, without reading the disk: with a
        // library directory of "../lib", /opt/x/bin/probe gives /opt/x/lib for the next candidate.
        candidates.push_back(utf8_from_path((program_dir / blank_driver_file_name()).lexically_normal()));
        candidates.push_back(
            utf8_from_path((program_dir / VISTREL_LIBDIR_FROM_BINDIR / blank_driver_file_name()).lexically_normal()));
#if defined(VISTREL_MULTIARCH_LIBDIR_FROM_BINDIR)
        candidates.push_back(utf8_from_path(
            (program_dir / VISTREL_MULTIARCH_LIBDIR_FROM_BINDIR / blank_driver_file_name()).lexically_normal()));
#endif
    }
    // The bare name must stay last: blank_driver_beside() leaves out the final entry by position.
    candidates.emplace_back(blank_driver_file_name());
    return candidates;
}

// cppcheck-suppress unusedFunction ; the fuzzer loads the blank driver by it
std::string blank_driver_beside(const std::string& executable) {
    const std::vector<std::string> candidates = blank_driver_candidates(executable);
    // With an empty `executable` the list has one entry, so the loop does not run and the bare
    // name is returned below.
    for (std::size_t i = 0; i + 1 < candidates.size(); ++i) {
        std::error_code ignored;
        // With an error_code, exists() returns false where it would otherwise throw, so a
        // directory that cannot be examined counts as a miss and the search goes on.
        if (std::filesystem::exists(path_from_utf8(candidates[i]), ignored)) {
            return candidates[i];
        }
    }
    return candidates.front();
}

}  // namespace vistrel::host
