// SPDX-License-Identifier: MIT
// What loading a library asks of the system, one file each:
// vistrel_host_posix.cpp (dlopen) and vistrel_host_windows.cpp
// (LoadLibrary).
#pragma once

#include <string>

namespace vistrel::host {

// A function pointer of no particular type; cast to the right one by the caller.
using AnyFunction = void (*)();

// The library at `path`, loaded, or null with `error` set to the loader's reason.
void* open_library(const std::string& path, std::string& error);

// The function `name` the library `handle` exports, or null.
AnyFunction find_symbol(void* handle, const char* name);

void close_library(void* handle);

// The file the loader took the library `handle` from, or "" when it does not tell.
std::string library_location(void* handle);

}  // namespace vistrel::host
