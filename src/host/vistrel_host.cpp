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

// Paths are UTF-8 strings here; std::filesystem would read a plain string in
// the ANSI code page on Windows.
std::filesystem::path path_from_utf8(const std::string& path) { return {std::u8string(path.begin(), path.end())}; }

std::string utf8_from_path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

#if defined(_WIN32)

// The name of a module as the system tells it, of any length.
std::string module_file_name(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return utf8_text(path);
        }
        // Cut short: the name fills the buffer.
        constexpr std::size_t longest = 32768;
        if (path.size() >= longest) {
            return {};
        }
        path.resize(path.size() * 2);
    }
}

void* open_library(const std::string& path, std::string& error) {
    // LoadLibrary documents only backslashes as the separators of a path.
    std::string native_path = path;
    std::replace(native_path.begin(), native_path.end(), '/', '\\');
    // A library that does not load is the caller's to report, not a dialog box's.
    DWORD previous_mode = 0;
    const bool mode_set = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous_mode) != 0;
    HMODULE module = LoadLibraryW(wide_text(native_path).c_str());
    const DWORD code = GetLastError();
    if (mode_set) {
        SetThreadErrorMode(previous_mode, nullptr);
    }
    if (module == nullptr) {
        wchar_t text[512] = {};
        const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                            0, text, static_cast<DWORD>(std::size(text)), nullptr);
        std::string reason = utf8_text(std::wstring_view(text, length));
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

std::string library_location(void* handle) { return module_file_name(static_cast<HMODULE>(handle)); }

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
        const fs::path program_dir = path_from_utf8(executable).parent_path();
        candidates.push_back(utf8_from_path((program_dir / blank_driver_file_name()).lexically_normal()));
        candidates.push_back(
            utf8_from_path((program_dir / VISTREL_LIBDIR_FROM_BINDIR / blank_driver_file_name()).lexically_normal()));
#if defined(VISTREL_MULTIARCH_LIBDIR_FROM_BINDIR)
        candidates.push_back(utf8_from_path(
            (program_dir / VISTREL_MULTIARCH_LIBDIR_FROM_BINDIR / blank_driver_file_name()).lexically_normal()));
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
        if (std::filesystem::exists(path_from_utf8(candidates[i]), ignored)) {
            return candidates[i];
        }
    }
    return candidates.front();
}

std::string executable_path() {
#if defined(_WIN32)
    return module_file_name(nullptr);
#else
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
#endif
}

#if defined(_WIN32)
std::wstring wide_text(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(size, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string utf8_text(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(std::max(size, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size, nullptr, nullptr);
    return utf8;
}
#endif

}  // namespace vistrel_host
