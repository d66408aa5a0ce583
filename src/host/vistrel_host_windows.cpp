// SPDX-License-Identifier: MIT
// Loading a library on Windows: LoadLibrary, with paths in UTF-16.
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <string_view>

#include "library_system.hpp"
#include "vistrel_host.hpp"
#include "wide_text.hpp"

namespace vistrel::host {
namespace {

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

}  // namespace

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

AnyFunction find_symbol(void* handle, const char* name) {
    return reinterpret_cast<AnyFunction>(reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name)));
}

void close_library(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

std::string library_location(void* handle) { return module_file_name(static_cast<HMODULE>(handle)); }

std::string executable_path() { return module_file_name(nullptr); }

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

}  // namespace vistrel::host
