// SPDX-License-Identifier: MIT
// Compiled into each program that links vistrel_allocation_watch: see
// allocation_watch.hpp.
#include "allocation_watch.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

// The one place that chooses how the watched entry points reach an
// allocator, and whether they replace the C library's for the process.
#if defined(__SANITIZE_ADDRESS__)
#define VISTREL_WATCH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VISTREL_WATCH_ASAN 1
#endif
#endif

#if defined(__linux__) && defined(VISTREL_WATCH_ASAN)
// AddressSanitizer's malloc and kin are weak aliases of its interceptors:
// the definitions below take their place, and forward to the interceptors.
#define VISTREL_WATCH_FORWARD(name) __interceptor_##name
#define VISTREL_WATCH_REPLACES 1
#elif defined(__GLIBC__)
// glibc's allocator under its own names.
#define VISTREL_WATCH_FORWARD(name) __libc_##name
#define VISTREL_WATCH_REPLACES 1
#elif defined(_WIN32)
// Each module binds to the C runtime's allocator through its own imports,
// this program to msvcrt.dll's as well: the watched entry points forward to
// it, and a DLL is watched once watch_library() has pointed its imports at
// them.
#define VISTREL_WATCH_FORWARD(name) std::name
#define VISTREL_WATCH_BY_IMPORT 1
#else
#define VISTREL_WATCH_FORWARD(name) std::name
#endif

// The sanitizer's runtime allocates while it starts, before its shadow memory
// exists: the code it calls then must not be instrumented.
#if defined(VISTREL_WATCH_ASAN)
#define VISTREL_WATCH_UNINSTRUMENTED __attribute__((no_sanitize("address")))
#else
#define VISTREL_WATCH_UNINSTRUMENTED
#endif

#if defined(VISTREL_WATCH_REPLACES)
extern "C" {
void* VISTREL_WATCH_FORWARD(malloc)(std::size_t size);
void* VISTREL_WATCH_FORWARD(calloc)(std::size_t count, std::size_t size);
void* VISTREL_WATCH_FORWARD(realloc)(void* pointer, std::size_t size);
void VISTREL_WATCH_FORWARD(free)(void* pointer);
}
#endif

#if defined(VISTREL_WATCH_BY_IMPORT)
#include <algorithm>
#include <array>

#include "import_table.hpp"
#endif

// valgrind puts its own allocator in place of every malloc of the process,
// these included; its header tells whether it runs.
#if defined(VISTREL_WATCH_REPLACES) && __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define VISTREL_WATCH_KNOWS_VALGRIND 1
#endif

namespace vistrel::test {
namespace {

struct WatchState {
    bool watching = false;
    bool fail = false;
    Allocations seen;
};

// Per thread, and constant-initialised: the allocator may be called before
// any constructor of the program runs, and by threads of its libraries.
constinit thread_local WatchState watch;

// Whether this call is refused; counts it when it is.
VISTREL_WATCH_UNINSTRUMENTED bool refused() {
    if (watch.watching && watch.fail) {
        ++watch.seen.refused;
        errno = ENOMEM;
        return true;
    }
    return false;
}

}  // namespace

const char* why_allocations_unwatched() {
#if defined(VISTREL_WATCH_KNOWS_VALGRIND)
    if (RUNNING_ON_VALGRIND) {
        return "running under valgrind, whose allocator takes the place of this program's malloc and calloc";
    }
#endif
#if defined(VISTREL_WATCH_REPLACES) || defined(VISTREL_WATCH_BY_IMPORT)
    return nullptr;
#else
    return "the C library's allocator is not replaced on this platform";
#endif
}

std::string watch_library(const char* file_name) {
#if defined(VISTREL_WATCH_BY_IMPORT)
    // The C runtime a MinGW-w64 build links DLLs against.
    constexpr const char* c_runtime = "msvcrt.dll";
    // The import address table holds plain addresses, of functions of any type.
    // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast)
    std::array redirects{
        ImportRedirect{"malloc", reinterpret_cast<void*>(&watched_malloc)},
        ImportRedirect{"calloc", reinterpret_cast<void*>(&watched_calloc)},
        ImportRedirect{"realloc", reinterpret_cast<void*>(&watched_realloc)},
        ImportRedirect{"free", reinterpret_cast<void*>(&watched_free)},
    };
    // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
    std::string error = redirect_imports(file_name, c_runtime, redirects);
    if (error.empty() && std::none_of(redirects.begin(), redirects.end(),
                                      [](const ImportRedirect& redirect) { return redirect.redirected; })) {
        error = std::string(file_name) + " imports none of malloc, calloc, realloc and free from " + c_runtime;
    }
    return error;
#else
    // The process-wide replacement sees every library already.
    (void)file_name;
    return "";
#endif
}

AllocationWatch::AllocationWatch(bool fail) : seen_(&watch.seen) {
    watch.seen = Allocations{};
    watch.fail = fail;
    watch.watching = true;
}

AllocationWatch::~AllocationWatch() { watch.watching = false; }

VISTREL_WATCH_UNINSTRUMENTED void* watched_malloc(std::size_t size) {
    if (watch.watching) {
        ++watch.seen.mallocs;
    }
    return refused() ? nullptr : VISTREL_WATCH_FORWARD(malloc)(size);
}

VISTREL_WATCH_UNINSTRUMENTED void* watched_calloc(std::size_t count, std::size_t size) {
    if (!watch.watching) {
        return VISTREL_WATCH_FORWARD(calloc)(count, size);
    }
    ++watch.seen.callocs;
    watch.seen.calloc_overflowed = size != 0 && count > SIZE_MAX / size;
    watch.seen.calloc_bytes = count * size;
    watch.seen.calloc_result = refused() ? nullptr : VISTREL_WATCH_FORWARD(calloc)(count, size);
    return watch.seen.calloc_result;
}

VISTREL_WATCH_UNINSTRUMENTED void* watched_realloc(void* pointer, std::size_t size) {
    if (watch.watching) {
        ++watch.seen.reallocs;
    }
    return refused() ? nullptr : VISTREL_WATCH_FORWARD(realloc)(pointer, size);
}

VISTREL_WATCH_UNINSTRUMENTED void watched_free(void* pointer) {
    if (watch.watching) {
        ++watch.seen.frees;
        watch.seen.freed = pointer;
    }
    VISTREL_WATCH_FORWARD(free)(pointer);
}

}  // namespace vistrel::test

#if defined(VISTREL_WATCH_REPLACES)
// The program defines these, so the dynamic linker binds every library of
// the process to them, the driver loaded later included. (The C library's
// declarations name their parameters with reserved identifiers.)
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
extern "C" {
void* malloc(std::size_t size) noexcept { return vistrel::test::watched_malloc(size); }
void* calloc(std::size_t count, std::size_t size) noexcept { return vistrel::test::watched_calloc(count, size); }
void* realloc(void* pointer, std::size_t size) noexcept { return vistrel::test::watched_realloc(pointer, size); }
void free(void* pointer) noexcept { vistrel::test::watched_free(pointer); }
}
// NOLINTEND(readability-inconsistent-declaration-parameter-name)
#endif
