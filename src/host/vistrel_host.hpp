// SPDX-License-Identifier: MIT
// Host side of the vistrel interface: loads a driver by path and looks its
// functions up by name, the way any host of the family does. Shared by the
// probe, the tests, the fuzzer and the benchmark, on POSIX (dlopen) and
// Windows (LoadLibrary).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vistrel.h"

namespace vistrel::host {

// The exported functions of a loaded driver; each is null when the driver
// lacks it.
struct DriverFunctions {
#define VISTREL_HOST_MEMBER(name) VISTREL_FN_##name name = nullptr;
    VISTREL_FOR_EACH_FUNCTION(VISTREL_HOST_MEMBER)
#undef VISTREL_HOST_MEMBER
};

// A driver library loaded into this process; unloaded when destroyed.
class DriverLibrary {
  public:
    // Loads the library at `path` and resolves every function of the
    // interface by name. When the library does not load, returns nothing and
    // sets `error` to the loader's reason.
    static std::optional<DriverLibrary> load(const std::string& path, std::string& error);

    DriverLibrary(DriverLibrary&& other) noexcept;
    DriverLibrary& operator=(DriverLibrary&& other) noexcept;
    DriverLibrary(const DriverLibrary&) = delete;
    DriverLibrary& operator=(const DriverLibrary&) = delete;
    ~DriverLibrary();

    [[nodiscard]] const DriverFunctions& functions() const { return functions_; }
    // Names of the interface's functions the library does not export.
    [[nodiscard]] const std::vector<std::string>& missing() const { return missing_; }
    // The file the loader took the library from, as it tells it, or "" when
    // it does not; for a library loaded by its bare name, where it found it.
    [[nodiscard]] std::string location() const;

    // Leaves the library loaded when this object is destroyed: for a host
    // that gives up on a call still running inside it.
    void keep_loaded() { keep_loaded_ = true; }

    // Puts `relays` in the place of the functions found, for a host that
    // watches every call it makes (the probe tells where a call crashed).
    // Each relay must call the function it stands for.
    void relay_through(const DriverFunctions& relays) { functions_ = relays; }

  private:
    explicit DriverLibrary(void* handle);

    void* handle_ = nullptr;
    bool keep_loaded_ = false;
    DriverFunctions functions_;
    std::vector<std::string> missing_;
};

// The file name a host loads the blank driver by on this platform: its
// SONAME (libvistrel_blank.so.1), which every installed tree has, or the
// DLL's name on Windows.
const char* blank_driver_file_name();

// Where a host at `executable` looks for the blank driver, in order: beside
// it (a Windows layout), in the library directory of its own prefix (the
// build tree and an installed tree), in its multiarch directory where the
// Debian packages put it, then the file name alone, which the
// system's loader looks up on its own search path. With no executable
// (""), the file name alone.
std::vector<std::string> blank_driver_candidates(const std::string& executable);

// The first candidate but the file name alone that exists, or the first when
// none does: for hosts that load the blank driver by path only.
std::string blank_driver_beside(const std::string& executable);

// This process's executable, or "" when the platform does not tell.
std::string executable_path();

}  // namespace vistrel::host
