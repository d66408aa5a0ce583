// SPDX-License-Identifier: MIT
// The import table of a Windows module loaded into this process: what it
// binds to in another DLL, and the redirection of such a binding to a
// function of this program. The allocation watch uses it to see the
// allocations of a DLL, which reaches the C runtime's allocator through its
// imports rather than by a name the program can replace.
#pragma once

#include <span>
#include <string>

namespace vistrel::test {

// One function a module imports by name from a DLL, and the function its
// calls are to reach instead.
struct ImportRedirect {
    const char* function = nullptr;
    void* replacement = nullptr;
    bool redirected = false;  // set when the module imports it and it now points at replacement
};

// Points the entries of the import address table of the loaded module
// `module_name` (a file name, such as "vistrel_blank.dll") that import
// `redirects` by name from `dll_name` (compared without regard to case) at
// their replacements, for the rest of the process. Returns why it could not,
// or "" when it could; a function the module does not import is left
// unredirected.
std::string redirect_imports(const char* module_name, const char* dll_name, std::span<ImportRedirect> redirects);

}  // namespace vistrel::test
