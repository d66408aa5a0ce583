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

namespace vistrel_host {
namespace {

// What lies at `rva` in the module based at `base`.
template <typename T>
T* at_rva(HMODULE base, DWORD rva) {
    return reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(base) + rva);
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

}  // namespace

std::string redirect_imports(const char* module_name, const char* dll_name, std::span<ImportRedirect> redirects) {
    HMODULE module = GetModuleHandleA(module_name);
    if (module == nullptr) {
        return std::string(module_name) + " is not loaded in this process";
    }
    const auto* dos = at_rva<const IMAGE_DOS_HEADER>(module, 0);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) {
        return std::string(module_name) + " has no DOS header";
    }
    const auto* nt = at_rva<const IMAGE_NT_HEADERS>(module, static_cast<DWORD>(dos->e_lfanew));
    if (nt->Signature != IMAGE_NT_SIGNATURE) {
        return std::string(module_name) + " has no PE header";
    }
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) {
        return std::string(module_name) + " imports nothing";
    }

    bool found_dll = false;
    for (const auto* descriptor = at_rva<const IMAGE_IMPORT_DESCRIPTOR>(module, directory.VirtualAddress);
         descriptor->Name != 0; ++descriptor) {
        if (_stricmp(at_rva<const char>(module, descriptor->Name), dll_name) != 0) {
            continue;
        }
        found_dll = true;
        if (descriptor->OriginalFirstThunk == 0) {
            return std::string(module_name) + " keeps no names of what it imports from " + dll_name;
        }
        const auto* names = at_rva<const IMAGE_THUNK_DATA>(module, descriptor->OriginalFirstThunk);
        auto* addresses = at_rva<IMAGE_THUNK_DATA>(module, descriptor->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            const auto* by_name =
                at_rva<const IMAGE_IMPORT_BY_NAME>(module, static_cast<DWORD>(names->u1.AddressOfData));
            for (ImportRedirect& redirect : redirects) {
                if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), redirect.function) != 0) {
                    continue;
                }
                if (!overwrite(addresses, redirect.replacement)) {
                    return std::string("could not write the import address table of ") + module_name;
                }
                redirect.redirected = true;
            }
        }
    }
    if (!found_dll) {
        return std::string(module_name) + " imports nothing from " + dll_name;
    }
    return "";
}

}  // namespace vistrel_host
