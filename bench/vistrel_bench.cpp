// SPDX-License-Identifier: MIT
// vistrel-bench: what the blank driver costs the host that loads it, against
// the reference library (reference_library.cpp), on every target the driver
// is built for. docs/benchmarks.md tells how to run it, what it prints and
// the rule its exit status follows; in short:
//   - the sections of both libraries' files, and whether the driver writes
//     more static data than the reference library;
//   - what each call of a host run allocates, seen by the shared allocation
//     watch;
//   - the timings: each call of the driver against the same call of the
//     reference library, by the same loop, in interleaved rounds; the median
//     of their ratios, its interquartile spread, its target, and a miss only
//     when the whole spread lies above the target.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "allocation_watch.hpp"
#include "call_rules.hpp"
#include "interface_table.hpp"
#include "vistrel.h"
#include "vistrel_host.hpp"

namespace vh = vistrel::host;

namespace {

// ---- Allocations ----------------------------------------------------------------

// What `code` allocates and frees, seen by the shared allocation watch.
template <typename Code>
vistrel::test::Allocations count_allocations(Code&& code) {
    const vistrel::test::AllocationWatch watch;
    code();
    return watch.seen();
}

// ---- The libraries ----------------------------------------------------------------

std::string driver_path;
std::string reference_path;

vh::DriverLibrary load(const std::string& path) {
    std::string error;
    std::optional<vh::DriverLibrary> library = vh::DriverLibrary::load(path, error);
    if (!library || !library->missing().empty()) {
        std::fprintf(stderr, "vistrel-bench: %s: %s\n", path.c_str(),
                     library ? ("lacks " + library->missing().front()).c_str() : error.c_str());
        std::exit(2);
    }
    return std::move(*library);
}

// reference_raise() of the reference library, the least a null-context raise
// must do: not a function of the interface, so looked up here, in the
// library the caller holds loaded.
using RaiseFunction = void(VISTREL_CALL*)(CamContext*);

RaiseFunction least_raise() {
#if defined(_WIN32)
    HMODULE module = GetModuleHandleA(reference_path.c_str());
    void* symbol = module != nullptr ? reinterpret_cast<void*>(GetProcAddress(module, "reference_raise")) : nullptr;
#else
    void* handle = dlopen(reference_path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    void* symbol = handle != nullptr ? dlsym(handle, "reference_raise") : nullptr;
    if (handle != nullptr) {
        dlclose(handle);  // only the reference this lookup took
    }
#endif
    if (symbol == nullptr) {
        std::fprintf(stderr, "vistrel-bench: no reference_raise in %s\n", reference_path.c_str());
        std::exit(2);
    }
    return reinterpret_cast<RaiseFunction>(symbol);
}

// Whether the library at `path` is loaded in this process.
bool is_loaded(const std::string& path) {
#if defined(_WIN32)
    return GetModuleHandleA(path.c_str()) != nullptr;
#else
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
    }
    return handle != nullptr;
#endif
}

// ---- The calls ---------------------------------------------------------------------

// What the calls are handed: a record the host owns, and storage for the
// outputs, larger than any output of the table.
CamContext host_record{};
constexpr std::size_t output_bytes = 256;
alignas(16) std::array<std::array<unsigned char, output_bytes>, vh::max_outputs> output_storage{};

// One call of the tables, made from an entry of the interface: a function
// that takes a context is called with none and, a camera operation, with the
// host's record, delete_CamContext with a record the host allocated for it; a
// function that takes integers with a negative first one and with 0 (with no
// camera, both camera numbers are refused); any other without arguments.
struct CallCase {
    const vh::FunctionEntry* entry;
    vh::Call call;
    std::string label;
    bool hands_record = false;  // each call gets a record the host allocated
};

std::vector<CallCase> call_cases() {
    std::vector<CallCase> cases;
    for (const vh::FunctionEntry& entry : vh::interface_functions) {
        vh::Call call;
        for (std::size_t i = 0; i < vh::max_outputs; ++i) {
            call.outputs[i] = output_storage[i].data();
        }
        const auto add = [&](const std::string& arguments, bool hands_record = false) {
            cases.push_back({&entry, call, std::string(entry.name) + "(" + arguments + ")", hands_record});
        };
        if (entry.takes_context) {
            add("NULL");
            call.context = &host_record;
            entry.camera_operation ? add("record") : add("new record", true);
        } else if (entry.integer_count > 0) {
            for (const std::int32_t first : {-1, 0}) {
                call.arguments.integers[0] = first;
                std::string arguments;
                for (std::size_t i = 0; i < entry.integer_count; ++i) {
                    arguments += (i == 0 ? "" : ", ") + std::to_string(call.arguments.integers[i]);
                }
                add(arguments);
            }
        } else {
            add("");
        }
    }
    return cases;
}

static_assert(std::all_of(std::begin(vh::interface_functions), std::end(vh::interface_functions),
                          [](const vh::FunctionEntry& entry) {
                              return std::all_of(entry.output_sizes.begin(), entry.output_sizes.end(),
                                                 [](std::size_t size) { return size <= output_bytes; });
                          }),
              "the output storage holds every output");

// ---- Sections ---------------------------------------------------------------------

struct Sections {
    std::map<std::string, std::uint64_t> sizes;  // of the sections loaded into memory
    std::uint64_t writable = 0;                  // bytes of those a process may write
    std::string error;
};

// The little-endian number of `bytes` bytes at `at`; 0 past the end.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): an offset, then a width, as the readers below say
std::uint64_t read_le(const std::vector<char>& file, std::uint64_t at, std::uint64_t bytes) {
    std::uint64_t value = 0;
    for (std::uint64_t i = bytes; i-- > 0;) {
        const std::uint64_t byte =
            at + i < file.size() ? static_cast<unsigned char>(file[static_cast<std::size_t>(at + i)]) : 0U;
        value = value << 8U | byte;
    }
    return value;
}

std::string read_name(const std::vector<char>& file, std::uint64_t at, std::size_t most) {
    std::string name;
    for (; at < file.size() && name.size() < most && file[static_cast<std::size_t>(at)] != '\0'; ++at) {
        name += file[static_cast<std::size_t>(at)];
    }
    return name;
}

// The sections of an ELF file (32 or 64 bits).
void read_elf_sections(const std::vector<char>& file, Sections& result) {
    const bool wide = file[4] == 2;
    const std::uint64_t word = wide ? 8 : 4;
    const std::uint64_t table = read_le(file, wide ? 0x28 : 0x20, word);
    const std::uint64_t entry_size = read_le(file, wide ? 0x3a : 0x2e, 2);
    const std::uint64_t count = read_le(file, wide ? 0x3c : 0x30, 2);
    const std::uint64_t names = table + entry_size * read_le(file, wide ? 0x3e : 0x32, 2);
    const std::uint64_t names_offset = read_le(file, names + (wide ? 0x18 : 0x10), word);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t header = table + i * entry_size;
        const std::uint64_t flags = read_le(file, header + 8, word);
        const std::uint64_t size = read_le(file, header + (wide ? 0x20 : 0x14), word);
        if ((flags & 0x2) != 0) {  // SHF_ALLOC
            result.sizes[read_name(file, names_offset + read_le(file, header, 4), 64)] += size;
            result.writable += (flags & 0x1) != 0 ? size : 0;  // SHF_WRITE
        }
    }
}

// The sections of a PE file.
void read_pe_sections(const std::vector<char>& file, Sections& result) {
    const std::uint64_t pe = read_le(file, 0x3c, 4);
    const std::uint64_t count = read_le(file, pe + 6, 2);
    const std::uint64_t table = pe + 24 + read_le(file, pe + 20, 2);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t header = table + i * 40;
        const std::uint64_t characteristics = read_le(file, header + 36, 4);
        const std::uint64_t size = read_le(file, header + 8, 4);  // VirtualSize
        std::string name = read_name(file, header, 8);
        if (name.starts_with('/') && read_le(file, pe + 12, 4) != 0) {  // a longer name, in the string table
            const std::uint64_t strings = read_le(file, pe + 12, 4) + 18 * read_le(file, pe + 16, 4);
            name = read_name(file, strings + std::strtoull(name.c_str() + 1, nullptr, 10), 64);
        }
        if ((characteristics & 0x02000000) == 0) {  // not IMAGE_SCN_MEM_DISCARDABLE
            result.sizes[name] += size;
            // IMAGE_SCN_MEM_WRITE; GNU ld marks the resources so, which nothing writes.
            result.writable += (characteristics & 0x80000000) != 0 && name != ".rsrc" ? size : 0;
        }
    }
}

// An ELF file (32 or 64 bits) or a PE file.
Sections read_sections(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    Sections result;
    if (file.size() > 64 && std::memcmp(file.data(), "\177ELF", 4) == 0) {
        read_elf_sections(file, result);
    } else if (file.size() > 64 && file[0] == 'M' && file[1] == 'Z') {
        read_pe_sections(file, result);
    } else {
        result.error = "neither an ELF nor a PE file";
    }
    if (result.error.empty() && result.sizes.empty()) {
        result.error = "no section table";
    }
    return result;
}

// The reference library holds an error state of the driver's size, and no
// other writable data of its own; the driver may differ from it by what
// aligning its data costs.
constexpr std::uint64_t alignment_slack = 32;

bool print_sections() {
    const Sections driver = read_sections(driver_path);
    const Sections reference = read_sections(reference_path);
    if (!driver.error.empty() || !reference.error.empty()) {
        std::printf("sections: cannot read the libraries: %s %s: FAIL\n\n", driver.error.c_str(),
                    reference.error.c_str());
        return false;
    }
    std::printf("sections loaded, bytes   %12s %12s\n", "driver", "reference");
    std::map<std::string, std::uint64_t> names = driver.sizes;
    names.insert(reference.sizes.begin(), reference.sizes.end());
    const auto size = [](const Sections& file, const std::string& name) {
        const auto found = file.sizes.find(name);
        return found != file.sizes.end() ? found->second : 0;
    };
    for (const auto& [name, unused] : names) {
        std::printf("  %-22s %12llu %12llu\n", name.c_str(), static_cast<unsigned long long>(size(driver, name)),
                    static_cast<unsigned long long>(size(reference, name)));
    }
    std::printf("  %-22s %12llu %12llu\n", "writable, in all", static_cast<unsigned long long>(driver.writable),
                static_cast<unsigned long long>(reference.writable));
    const bool ok = driver.writable <= reference.writable + alignment_slack;
    std::printf("the driver writes no more static data than the reference library, its error state alone: %s\n\n",
                ok ? "yes" : "no: FAIL");
    return ok;
}

// ---- What a host run allocates ------------------------------------------------------

// Each call once, counted alone, and judged by the blank driver's oracle
// (call_rules.hpp): new_CamContext may allocate a record only if it frees it
// before returning (it refuses every camera); a record handed to
// delete_CamContext is freed and nothing else; no other call allocates or
// frees.
bool print_allocations(const std::vector<CallCase>& cases) {
    std::optional<vh::DriverLibrary> library;
    [[maybe_unused]] const vistrel::test::Allocations loading = count_allocations([&] { library = load(driver_path); });
    const std::string unwatched =
        vistrel::test::watch_library(std::filesystem::path(driver_path).filename().string().c_str());
    if (!unwatched.empty()) {
        std::printf("allocations: not counted here: %s\n\n", unwatched.c_str());
        return true;
    }
    bool clean = true;
    long records = 0;
    for (const CallCase& call_case : cases) {
        vh::Call call = call_case.call;
        if (call_case.hands_record) {
            call.context = static_cast<CamContext*>(std::calloc(1, sizeof(CamContext)));
        }
        vh::Result result;
        const vistrel::test::Allocations a =
            count_allocations([&] { result = call_case.entry->call(library->functions(), call); });
        const vistrel::oracle::Allocation rule =
            vistrel::oracle::rules_for(*call_case.entry, call, vistrel::oracle::null_backend, false).allocation;
        const std::string fault = vistrel::oracle::allocation_fault(rule, a, call.context, result.context);
        if (rule == vistrel::oracle::Allocation::record) {
            records += a.callocs;
        }
        if (!fault.empty()) {
            std::printf("  %s: %s: FAIL\n", call_case.label.c_str(), fault.c_str());
            clean = false;
        }
    }
    [[maybe_unused]] const vistrel::test::Allocations unloading = count_allocations([&] { library.reset(); });
    std::printf("allocations of a host run (counted by the allocation watch):\n");
#if !defined(_WIN32)
    // The loader's own, which the watch sees where it replaces the allocator.
    std::printf("  loading: %ld allocations, %ld frees; unloading: %ld allocations, %ld frees (the loader's)\n",
                loading.allocating_calls(), loading.frees, unloading.allocating_calls(), unloading.frees);
#endif
    std::printf("  %zu calls: %ld records allocated by new_CamContext and freed before it returned\n", cases.size(),
                records);
    std::printf("the driver allocates nothing but its context records: %s\n\n", clean ? "yes" : "no: FAIL");
    return clean;
}

// ---- Timing ---------------------------------------------------------------------------

// Hides `value` from the compiler: after this it may hold anything, so a
// call through it is made in full, and it stays in a register.
template <typename T>
void opaque(T& value) {
    asm volatile("" : "+r"(value));
}

// Makes `iterations` calls of `function` with `arguments` through a pointer
// the compiler cannot see through. The driver's function and the reference
// library's of the same type are timed by this same loop; each loop starts a
// 64-byte line, so that where the linker places it does not change its cost
// with unrelated edits.
template <typename R, typename... P>
[[gnu::noinline, gnu::aligned(64)]] void call_loop(R(VISTREL_CALL* function)(P...), long iterations,
                                                   std::type_identity_t<P>... arguments) {
    for (long i = 0; i < iterations; ++i) {
        opaque(function);
        function(arguments...);
    }
}

// delete_CamContext of a record the host allocates in each iteration.
[[gnu::noinline, gnu::aligned(64)]] void delete_loop(VISTREL_FN_delete_CamContext function, long iterations) {
    for (long i = 0; i < iterations; ++i) {
        opaque(function);
        function(static_cast<CamContext*>(std::calloc(1, sizeof(CamContext))));
    }
}

// Loads the library at `path`, resolves the interface's names and unloads it,
// `iterations` times.
[[gnu::noinline]] void load_loop(const std::string& path, long iterations) {
    for (long i = 0; i < iterations; ++i) {
        std::string error;
        std::optional<vh::DriverLibrary> library = vh::DriverLibrary::load(path, error);
        if (!library) {
            std::fprintf(stderr, "vistrel-bench: %s: %s\n", path.c_str(), error.c_str());
            std::exit(2);
        }
    }
}

using Loop = void (*)(const vh::DriverFunctions&, const vh::Call&, long);

// The call loop of each function of the interface, in the table's order.
constexpr Loop loops[] = {
#define VISTREL_BENCH_LOOP(name)                                                                    \
    [](const vh::DriverFunctions& functions, const vh::Call& call, long iterations) {               \
        std::apply([&](auto... arguments) { call_loop(functions.name, iterations, arguments...); }, \
                   vh::typed_arguments<VISTREL_FN_##name>(call));                                   \
    },
    VISTREL_FOR_EACH_FUNCTION(VISTREL_BENCH_LOOP)
#undef VISTREL_BENCH_LOOP
};
static_assert(std::size(loops) == vh::function_count);

// A batch of calls, timed once per round.
struct Measurement {
    explicit Measurement(std::function<void(long)> calls) : run(std::move(calls)) {}

    std::function<void(long)> run;  // makes that many calls
    long iterations = 1;
    std::vector<double> nanoseconds;  // per call, one per round

    [[nodiscard]] double time_batch() const {
        const auto start = std::chrono::steady_clock::now();
        run(iterations);
        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        return elapsed.count() / static_cast<double>(iterations);
    }

    // Sizes the batch to last at least `nanoseconds_per_batch`.
    void calibrate(double nanoseconds_per_batch) {
        for (iterations = 1; time_batch() * static_cast<double>(iterations) < nanoseconds_per_batch;) {
            iterations *= 2;
        }
    }
};

struct Row {
    std::string label;
    double target = 0;
    bool raises = false;  // the driver's call raises an error
    Measurement driver;
    Measurement reference;
    std::vector<double> ratios;  // driver / reference, one per round
};

double quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    const double at = q * static_cast<double>(values.size() - 1);
    const auto low = static_cast<std::size_t>(at);
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

struct Options {
    bool timing = true;
    int rounds = 21;
    double batch_ms = 2.0;
    std::string filter;
};

// A round's time of a row is taken in this many slices, the driver's and the
// reference's alternating, so that both see the same spells of a shared
// machine (a busy sibling thread of the core, say).
constexpr int slices = 8;

// Times every row in `options.rounds` interleaved rounds.
void run_rounds(std::vector<Row>& rows, const Options& options, std::mt19937& random) {
    for (Row& row : rows) {
        row.driver.calibrate(options.batch_ms * 1e6 / slices);
        row.reference.calibrate(options.batch_ms * 1e6 / slices);
    }
    std::vector<Row*> order;
    order.reserve(rows.size());
    std::transform(rows.begin(), rows.end(), std::back_inserter(order), [](Row& row) { return &row; });
    for (int round = 0; round < options.rounds; ++round) {
        std::shuffle(order.begin(), order.end(), random);
        for (Row* row : order) {
            double driver = 0;
            double reference = 0;
            for (int slice = 0; slice < slices; ++slice) {
                if ((random() & 1U) != 0) {
                    driver += row->driver.time_batch();
                    reference += row->reference.time_batch();
                } else {
                    reference += row->reference.time_batch();
                    driver += row->driver.time_batch();
                }
            }
            row->driver.nanoseconds.push_back(driver / slices);
            row->reference.nanoseconds.push_back(reference / slices);
            row->ratios.push_back(driver / reference);
        }
    }
}

constexpr double error_path_target = 1.5;
constexpr double cannot_fail_target = 1.2;
constexpr double loading_target = 1.5;
// Where the least raise itself costs more than error_path_target times an
// empty call, a raise of the driver may cost this much more than it.
constexpr double floor_target = 1.1;

struct Tally {
    int met = 0;
    int noise = 0;
    int missed = 0;
};

// A ratio over the rounds: its median and its interquartile range.
struct Spread {
    double median, low, high;
    explicit Spread(const std::vector<double>& ratios)
        : median(quantile(ratios, 0.5)), low(quantile(ratios, 0.25)), high(quantile(ratios, 0.75)) {}
};

// `floor` is the row of reference_raise(NULL) against an empty function of
// its type, timed in the same rounds; null for the rows it is not compared
// with.
void print_rows(const std::vector<Row>& rows, const Row* floor, Tally& tally) {
    const bool floor_rules = floor != nullptr && Spread(floor->ratios).median > error_path_target;
    for (const Row& row : rows) {
        const Spread ratio(row.ratios);
        bool met = ratio.median <= row.target;
        bool missed = ratio.low > row.target;
        std::printf("%-54s %9.2f %9.2f %6.3f %6.3f-%-6.3f %5.2f", row.label.c_str(),
                    quantile(row.driver.nanoseconds, 0.5), quantile(row.reference.nanoseconds, 0.5), ratio.median,
                    ratio.low, ratio.high, row.target);
        if (floor != nullptr && row.raises) {
            // Against the same call of the reference library plus what the
            // least raise adds to an empty call, round by round.
            std::vector<double> ratios;
            for (std::size_t i = 0; i < row.ratios.size(); ++i) {
                ratios.push_back(
                    row.driver.nanoseconds[i] /
                    (row.reference.nanoseconds[i] + floor->driver.nanoseconds[i] - floor->reference.nanoseconds[i]));
            }
            const Spread against_floor(ratios);
            std::printf(" %6.3f %6.3f-%-6.3f", against_floor.median, against_floor.low, against_floor.high);
            if (floor_rules) {
                met = met || against_floor.median <= floor_target;
                missed = missed && against_floor.low > floor_target;
            }
        } else {
            std::printf(" %20s", "");
        }
        std::printf("  %s\n", met ? "ok" : missed ? "MISS" : "noise");
        (met ? tally.met : missed ? tally.missed : tally.noise) += 1;
    }
}

bool matches(const std::string& label, const Options& options) {
    return options.filter.empty() || label.find(options.filter) != std::string::npos;
}

bool run_timing(const std::vector<CallCase>& cases, const Options& options) {
    std::mt19937 random(std::random_device{}());
    std::vector<Row> calls;
    std::optional<Row> floor;
    bool same_message_length = true;
    {
        // The calls, both libraries loaded throughout.
        const vh::DriverLibrary driver = load(driver_path);
        const vh::DriverLibrary reference = load(reference_path);
        const RaiseFunction least = least_raise();
        for (const CallCase& call_case : cases) {
            if (!matches(call_case.label, options)) {
                continue;
            }
            // Its target: whether the call raises an error, by the contract's
            // rules for a driver with nothing behind it.
            const bool raises =
                !call_case.hands_record &&
                vistrel::oracle::rules_for(*call_case.entry, call_case.call, vistrel::oracle::null_backend, false)
                    .raises.has_value();
            const auto measure = [&](const vh::DriverFunctions& functions) {
                if (call_case.hands_record) {
                    return Measurement{[&functions](long n) { delete_loop(functions.delete_CamContext, n); }};
                }
                const Loop loop = loops[call_case.entry - std::begin(vh::interface_functions)];
                return Measurement{[&functions, loop, &call_case](long n) { loop(functions, call_case.call, n); }};
            };
            calls.push_back({call_case.label,
                             raises ? error_path_target : cannot_fail_target,
                             raises,
                             measure(driver.functions()),
                             measure(reference.functions()),
                             {}});
        }
        // The least raise copies a message of the length the driver's
        // null-context raise copies.
        driver.functions().delete_CamContext(nullptr);
        least(nullptr);
        const std::size_t driver_length = std::strlen(driver.functions().vistrel_get_error_string());
        const std::size_t floor_length = std::strlen(reference.functions().vistrel_get_error_string());
        if (driver_length != floor_length) {
            std::printf(
                "reference_raise() copies a message of %zu bytes, the driver's null-context raise one of %zu: "
                "FAIL (set the reference library's message_size)\n",
                floor_length, driver_length);
            same_message_length = false;
        }
        // Against the reference library's empty function of its type.
        calls.push_back(
            {"reference_raise(NULL), the least raise",
             error_path_target,
             false,
             Measurement{[least](long n) { call_loop(least, n, nullptr); }},
             Measurement{[f = reference.functions().CamContext_start_camera](long n) { call_loop(f, n, nullptr); }},
             {}});
        run_rounds(calls, options, random);
        floor = std::move(calls.back());
        calls.pop_back();
    }

    // Loading, resolving and unloading: neither library may be loaded before,
    // or be left loaded after, or the loader would only count references.
    std::vector<Row> loading;
    const std::string load_label = "load, resolve " + std::to_string(vh::function_count) + " names, unload";
    bool unloads = true;
    if (matches(load_label, options)) {
        for (const std::string* path : {&driver_path, &reference_path}) {
            unloads = unloads && !is_loaded(*path);
        }
        loading.push_back({load_label,
                           loading_target,
                           false,
                           Measurement{[](long n) { load_loop(driver_path, n); }},
                           Measurement{[](long n) { load_loop(reference_path, n); }},
                           {}});
        run_rounds(loading, options, random);
        for (const std::string* path : {&driver_path, &reference_path}) {
            unloads = unloads && !is_loaded(*path);
        }
    }

    std::printf("%-54s %9s %9s %6s %-13s %5s %6s %-13s  %s\n", "call", "driver ns", "ref ns", "ratio", "spread",
                "target", "floor", "spread", "result");
    Tally tally;
    print_rows(calls, &*floor, tally);
    print_rows(loading, nullptr, tally);
    const Spread floor_ratio(floor->ratios);
    std::printf("%-54s %9.2f %9.2f %6.3f %6.3f-%-6.3f %5.2f  the floor", floor->label.c_str(),
                quantile(floor->driver.nanoseconds, 0.5), quantile(floor->reference.nanoseconds, 0.5),
                floor_ratio.median, floor_ratio.low, floor_ratio.high, error_path_target);
    if (floor_ratio.median > error_path_target) {
        std::printf(", above the target: an error path is met within %.1f of it", floor_target);
    }
    std::printf("\n");
    if (!unloads) {
        std::printf("a library was loaded before, or stayed loaded after, the loading rows: FAIL\n");
    }
    std::printf("%d of %d targets met, %d more within the spread of their rounds (noise), %d missed%s\n", tally.met,
                tally.met + tally.noise + tally.missed, tally.noise, tally.missed, tally.missed != 0 ? ": FAIL" : "");
    return tally.missed == 0 && unloads && same_message_length;
}

std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const bool has_value = i + 1 < argc;
        if (argument == "--no-timing") {
            options.timing = false;
        } else if (argument == "--rounds" && has_value) {
            options.rounds = static_cast<int>(std::strtol(argv[++i], nullptr, 10));
        } else if (argument == "--batch-ms" && has_value) {
            options.batch_ms = std::strtod(argv[++i], nullptr);
        } else if (argument == "--filter" && has_value) {
            options.filter = argv[++i];
        } else {
            return std::nullopt;
        }
    }
    if (options.rounds < 1 || options.batch_ms <= 0) {
        return std::nullopt;
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parse_options(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: %s [--no-timing] [--rounds N] [--batch-ms MS] [--filter TEXT]\n", argv[0]);
        return 2;
    }
    driver_path = vh::blank_driver_beside(vh::executable_path());
    reference_path = (std::filesystem::path(driver_path).parent_path() / VISTREL_REFERENCE_FILE_NAME).string();
    std::printf("driver:    %s\nreference: %s\n\n", driver_path.c_str(), reference_path.c_str());

    const std::vector<CallCase> cases = call_cases();
    const bool sections = print_sections();
    const bool allocations = print_allocations(cases);
    const bool timing = !options->timing || run_timing(cases, *options);
    return sections && allocations && timing ? 0 : 1;
}
