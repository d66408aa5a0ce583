// SPDX-License-Identifier: MIT
#include "vistrel_host.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#if defined(__GLIBC__)
#include <link.h>
#endif
#endif

namespace vistrel_host {
namespace {

#if defined(_WIN32)

void* open_library(const std::string& path, std::string& error) {
    // LoadLibrary documents only backslashes as the separators of a path.
    std::string native_path = path;
    std::replace(native_path.begin(), native_path.end(), '/', '\\');
    // A library that does not load is the caller's to report, not a dialog box's.
    DWORD previous_mode = 0;
    const bool mode_set = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous_mode) != 0;
    HMODULE module = LoadLibraryA(native_path.c_str());
    const DWORD code = GetLastError();
    if (mode_set) {
        SetThreadErrorMode(previous_mode, nullptr);
    }
    if (module == nullptr) {
        char text[512] = {};
        const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                            0, text, sizeof text, nullptr);
        std::string reason(text, length);
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ')) {
            reason.pop_back();
        }
        // Some texts name the file as "%1".
        if (const std::size_t at = reason.find("%1"); at != std::string::npos) {
            reason.replace(at, 2, path);
        }
        error = reason.empty() ? "error " + std::to_string(code) : reason;
    }
    return reinterpret_cast<void*>(module);
}

// A function pointer of no particular type; cast to the right one by the caller.
using AnyFunction = void (*)();

AnyFunction find_function(void* handle, const char* name) {
    return reinterpret_cast<AnyFunction>(reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name)));
}

void close_library(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

std::string library_location(void* handle) {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(static_cast<HMODULE>(handle), path, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::string(path, length) : std::string();
}

#else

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

using AnyFunction = void (*)();

// POSIX lets the object pointer that dlsym() returns be converted to a
// function pointer; no other cast does that.
AnyFunction find_function(void* handle, const char* name) {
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

#endif

}  // namespace

DriverLibrary::DriverLibrary(void* handle) : handle_(handle) {
#define VISTREL_HOST_RESOLVE(name)                                                   \
    if (AnyFunction function = find_function(handle_, #name); function != nullptr) { \
        /* back to the type it has in the interface */                               \
        /* NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast) */            \
        functions_.name = reinterpret_cast<VISTREL_FN_##name>(function);             \
    } else {                                                                         \
        missing_.emplace_back(#name);                                                \
    }
    VISTREL_FOR_EACH_FUNCTION(VISTREL_HOST_RESOLVE)
#undef VISTREL_HOST_RESOLVE
}

std::optional<DriverLibrary> DriverLibrary::load(const std::string& path, std::string& error) {
    void* handle = open_library(path, error);
    if (handle == nullptr) {
        return std::nullopt;
    }
    return DriverLibrary(handle);
}

DriverLibrary::DriverLibrary(DriverLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      keep_loaded_(other.keep_loaded_),
      functions_(std::exchange(other.functions_, {})),
      missing_(std::move(other.missing_)) {}

DriverLibrary& DriverLibrary::operator=(DriverLibrary&& other) noexcept {
    if (this != &other) {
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
        const fs::path program_dir = fs::path(executable).parent_path();
        candidates.push_back((program_dir / blank_driver_file_name()).lexically_normal().string());
        candidates.push_back(
            (program_dir / VISTREL_LIBDIR_FROM_BINDIR / blank_driver_file_name()).lexically_normal().string());
#if defined(VISTREL_MULTIARCH_LIBDIR_FROM_BINDIR)
        candidates.push_back((program_dir / VISTREL_MULTIARCH_LIBDIR_FROM_BINDIR / blank_driver_file_name())
                                 .lexically_normal()
                                 .string());
#endif
    }
    candidates.emplace_back(blank_driver_file_name());
    return candidates;
}

// cppcheck-suppress unusedFunction ; the fuzzer loads the blank driver by it
std::string blank_driver_beside(const std::string& executable) {
    const std::vector<std::string> candidates = blank_driver_candidates(executable);
    for (std::size_t i = 0; i + 1 < candidates.size(); ++i) {
        std::error_code ignored;
        if (std::filesystem::exists(candidates[i], ignored)) {
            return candidates[i];
        }
    }
    return candidates.front();
}

std::string executable_path() {
#if defined(_WIN32)
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::string(path, length) : std::string();
#else
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
#endif
}

}  // namespace vistrel_host
