// SPDX-License-Identifier: MIT
// See import_table.hpp. A PE image, once loaded, lies in memory as its
// sections do in the file, each at its relative virtual address (RVA) from
// the module's base: the import directory lists one descriptor per DLL, whose
// import name table (OriginalFirstThunk) names each function and whose
// import address table (FirstThunk) the loader filled with its address.
#include "import_table.hpp"

#include <windows.h>

#include <cstdint>
#include <cstring>

// Reading the image means taking its addresses apart as the format lays them
// out: base plus RVA cast to the record found there, tables walked entry by
// entry, and the union that holds a thunk's name or address read as each.
// NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)
// NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic,cppcoreguidelines-pro-type-union-access)

namespace vistrel::test {
namespace {

// What lies at `rva` in the module based at `base`.
template <typename T>
T* at_rva(HMODULE base, DWORD rva) {
    return reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(base) + rva);
}

// The import directory of the loaded module, or null (and `error` set) when
// it has none.
const IMAGE_IMPORT_DESCRIPTOR* import_directory(HMODULE module, const std::string& module_name, std::string& error) {
    const auto* dos = at_rva<const IMAGE_DOS_HEADER>(module, 0);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) {
        error = module_name + " has no DOS header";
        return nullptr;
    }
    const auto* nt = at_rva<const IMAGE_NT_HEADERS>(module, static_cast<DWORD>(dos->e_lfanew));
    if (nt->Signature != IMAGE_NT_SIGNATURE) {
        error = module_name + " has no PE header";
        return nullptr;
    }
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) {
        error = module_name + " imports nothing";
        return nullptr;
    }
    return at_rva<const IMAGE_IMPORT_DESCRIPTOR>(module, directory.VirtualAddress);
}

// Sets the import address table entry `slot` to `replacement`, making its
// page writable for the while.
bool overwrite(IMAGE_THUNK_DATA* slot, void* replacement) {
    DWORD protection = 0;
    if (VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection) == 0) {
        return false;
    }
    slot->u1.Function = static_cast<decltype(slot->u1.Function)>(reinterpret_cast<std::uintptr_t>(replacement));
    DWORD unused = 0;
    return VirtualProtect(slot, sizeof *slot, protection, &unused) != 0;
}

// Redirects the entries of one DLL's descriptor that import `redirects` by
// name; returns false when an entry could not be written.
bool redirect_entries(HMODULE module, const IMAGE_IMPORT_DESCRIPTOR& descriptor, std::span<ImportRedirect> redirects) {
    const auto* names = at_rva<const IMAGE_THUNK_DATA>(module, descriptor.OriginalFirstThunk);
    auto* addresses = at_rva<IMAGE_THUNK_DATA>(module, descriptor.FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
        if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
            continue;  // imported by number, not by name
        }
        const auto* by_name = at_rva<const IMAGE_IMPORT_BY_NAME>(module, static_cast<DWORD>(names->u1.AddressOfData));
        const char* name = reinterpret_cast<const char*>(by_name->Name);
        for (ImportRedirect& redirect : redirects) {
            if (std::strcmp(name, redirect.function) == 0) {
                if (!overwrite(addresses, redirect.replacement)) {
                    return false;
                }
                redirect.redirected = true;
            }
        }
    }
    return true;
}

}  // namespace

std::string redirect_imports(const char* module_name, const char* dll_name, std::span<ImportRedirect> redirects) {
    HMODULE module = GetModuleHandleA(module_name);
    if (module == nullptr) {
        return std::string(module_name) + " is not loaded in this process";
    }
    std::string error;
    const IMAGE_IMPORT_DESCRIPTOR* descriptor = import_directory(module, module_name, error);
    if (descriptor == nullptr) {
        return error;
    }
    bool found_dll = false;
    for (; descriptor->Name != 0; ++descriptor) {
        if (_stricmp(at_rva<const char>(module, descriptor->Name), dll_name) != 0) {
            continue;
        }
        found_dll = true;
        if (descriptor->OriginalFirstThunk == 0) {
            return std::string(module_name) + " keeps no names of what it imports from " + dll_name;
        }
        if (!redirect_entries(module, *descriptor, redirects)) {
            return std::string("could not write the import address table of ") + module_name;
        }
    }
    if (!found_dll) {
        return std::string(module_name) + " imports nothing from " + dll_name;
    }
    return "";
}

}  // namespace vistrel::test

// NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic,cppcoreguidelines-pro-type-union-access)
// NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)
