// SPDX-License-Identifier: MIT
// Loading a library on POSIX systems: dlopen.
#include <dlfcn.h>
// glibc's loader tells where it found a library.
#if defined(__GLIBC__)
#include <link.h>
#endif

#include <filesystem>
#include <system_error>

#include "library_system.hpp"
#include "vistrel_host.hpp"

namespace vistrel::host {

void* open_library(const std::string& path, std::string& error) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror() keeps its state per thread in glibc, and a host loads its
        // drivers from one thread at a time.
        const char* reason = dlerror();  // NOLINT(concurrency-mt-unsafe)
        error = reason != nullptr ? reason : "the library did not load";
    }
    return handle;
}

// POSIX lets the object pointer that dlsym() returns be converted to a
// function pointer; no other cast does that.
AnyFunction find_symbol(void* handle, const char* name) {
    return reinterpret_cast<AnyFunction>(dlsym(handle, name));  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
}

void close_library(void* handle) { dlclose(handle); }

std::string library_location([[maybe_unused]] void* handle) {
#if defined(__GLIBC__)
    // The loader's own record of the library names the file it mapped.
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, static_cast<void*>(&map)) == 0 && map != nullptr && map->l_name != nullptr) {
        return map->l_name;
    }
#endif
    return {};
}

std::string executable_path() {
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

}  // namespace vistrel::host
