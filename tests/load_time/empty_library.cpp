// SPDX-License-Identifier: MIT
// A library with no start-up code of its own, built as the driver is: what
// the C runtime and the build's instrumentation put into any library's
// start-up entries, for check_load_time_code.cmake to compare the driver's
// with. It holds one function and one variable, as any driver does, since
// some instrumentation registers a module's code or data at load only when it
// has some (coverage's counters, a sanitizer's globals).
#if defined(_WIN32)
#define EMPTY_LIBRARY_EXPORT __declspec(dllexport)
#else
#define EMPTY_LIBRARY_EXPORT __attribute__((visibility("default")))
#endif

namespace {
constinit int calls = 0;
}  // namespace

extern "C" EMPTY_LIBRARY_EXPORT int empty_library_calls() { return ++calls; }
