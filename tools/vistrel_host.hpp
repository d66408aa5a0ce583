// Host side of the vistrel interface: loads a driver by path and looks its
// functions up by name, the way any host of the family does. Shared by the
// probe and the tests, on POSIX (dlopen) and Windows (LoadLibrary).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "vistrel.h"

namespace vistrel_host {

// The exported functions of a loaded driver; each is null when the driver
// lacks it.
struct DriverFunctions {
#define VISTREL_HOST_MEMBER(name) VISTREL_FN_##name name = nullptr;
    VISTREL_FOR_EACH_FUNCTION(VISTREL_HOST_MEMBER)
#undef VISTREL_HOST_MEMBER
};

// The names of the interface's functions, in the header's order.
inline constexpr const char* function_names[] = {
#define VISTREL_HOST_NAME(name) #name,
    VISTREL_FOR_EACH_FUNCTION(VISTREL_HOST_NAME)
#undef VISTREL_HOST_NAME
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

  private:
    explicit DriverLibrary(void* handle);

    void* handle_ = nullptr;
    DriverFunctions functions_;
    std::vector<std::string> missing_;
};

// The file name of the blank driver on this platform.
const char* blank_driver_file_name();

// Where the blank driver is expected for a host at `executable`: beside
// it (a Windows layout) or in the library directory next to its program
// directory (the build tree and an installed tree). Returns the first that
// exists, or the first candidate when none does.
std::string blank_driver_beside(const std::string& executable);

// This process's executable, or "" when the platform does not tell.
std::string executable_path();

}  // namespace vistrel_host
