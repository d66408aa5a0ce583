// vistrel-bench: what the blank driver costs the host that loads it.
//
// Every function is called through the pointer a host gets by name (the
// driver loaded with vistrel_host, as the probe does), held in a volatile
// variable so that each call loads it afresh and nothing can be inlined. Each
// is timed against the same call of the reference library
// (reference_library.c), whose functions of the same names and types are
// empty, by the same loop in the same run; reference_empty(), its empty
// void(void) export, is shown beside. Loading the driver, resolving its 33
// names and unloading it is timed against the same for the reference library.
//
// Each benchmark is repeated (9 times by default, interleaved in random order
// so that a slow spell of a shared machine is spread over all of them) and
// compared by the median of its CPU time per call. After the run a table
// shows each cost, its ratio to the reference and the target the ratio must
// meet:
//   - error paths (null context, not implemented, refused numbers): 1.5
//   - the functions that cannot fail: 1.2
//   - load, resolve and unload: 1.5
//   - new_CamContext and delete_CamContext(record), against the reference
//     library's, which allocate and free their record and do nothing else:
//     1.5 (its error path) and 1.2.
// Before that it prints the driver's static data, from its file, and what a
// host run of every function allocates, counted by an allocation interposer
// in this program. The exit status is 1 when a target is missed or the driver
// allocated anything but its context records.
//
// Any benchmark flag can be given; --benchmark_repetitions etc. override the
// defaults. --no_timing prints the static data and the allocations and stops.
// The driver and the reference library are found in the library directory
// beside this program.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <elf.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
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
#include <string>
#include <type_traits>
#include <vector>

#include "vistrel_host.hpp"
#include "vistrel.h"

// ---- Allocation interposer -------------------------------------------------
//
// These replace the C library's allocator for the whole process, the
// libraries it loads included, and forward to it. While `counting` is set
// they count.

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);
}

namespace {

struct Allocations {
    long mallocs = 0;
    long callocs = 0;
    long reallocs = 0;
    long frees = 0;
    std::size_t calloc_bytes = 0;   // of the last calloc
    void* calloc_result = nullptr;  // of the last calloc
    void* freed = nullptr;          // by the last free

    [[nodiscard]] long allocating_calls() const { return mallocs + callocs + reallocs; }
};

bool counting = false;
Allocations counted;

}  // namespace

extern "C" {

void* malloc(std::size_t size) noexcept {
    if (counting) {
        ++counted.mallocs;
    }
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    void* result = __libc_calloc(count, size);
    if (counting) {
        ++counted.callocs;
        counted.calloc_bytes = count * size;
        counted.calloc_result = result;
    }
    return result;
}

void* realloc(void* pointer, std::size_t size) noexcept {
    if (counting) {
        ++counted.reallocs;
    }
    return __libc_realloc(pointer, size);
}

void free(void* pointer) noexcept {
    if (counting) {
        ++counted.frees;
        counted.freed = pointer;
    }
    __libc_free(pointer);
}

}  // extern "C"

namespace {

// Counts the allocations of one stretch of code.
template <typename Code>
Allocations count_allocations(Code&& code) {
    counted = {};
    counting = true;
    code();
    counting = false;
    return counted;
}

// ---- The libraries ------------------------------------------------------------

std::string driver_path;
std::string reference_path;

vistrel_host::DriverLibrary load(const std::string& path) {
    std::string error;
    std::optional<vistrel_host::DriverLibrary> library = vistrel_host::DriverLibrary::load(path, error);
    if (!library) {
        std::fprintf(stderr, "vistrel-bench: cannot load %s: %s\n", path.c_str(), error.c_str());
        std::exit(2);
    }
    if (!library->missing().empty()) {
        std::fprintf(stderr, "vistrel-bench: %s lacks %s\n", path.c_str(), library->missing().front().c_str());
        std::exit(2);
    }
    return std::move(*library);
}

bool is_loaded(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
    }
    return handle != nullptr;
}

using EmptyFunction = void (*)();

// The reference library, opened for reference_empty(), which is not a
// function of the interface.
struct Reference {
    void* handle = dlopen(reference_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    EmptyFunction empty =
        handle != nullptr ? reinterpret_cast<EmptyFunction>(dlsym(handle, "reference_empty")) : nullptr;

    Reference() {
        if (empty == nullptr) {
            std::fprintf(stderr, "vistrel-bench: no reference_empty in %s: %s\n", reference_path.c_str(), dlerror());
            std::exit(2);
        }
    }
    ~Reference() { dlclose(handle); }
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;
};

// What the camera operations are handed: a record the host owns, and output
// variables (which the driver never writes).
CamContext host_record{};
std::int32_t out_int = 0;
std::int32_t out_int2 = 0;
std::int64_t out_int64 = 0;
double out_double = 0;
std::uint8_t* out_frame = nullptr;
std::uint8_t frame_buffer[16] = {};

// ---- Timing ---------------------------------------------------------------------

// Calls `function` with `arguments` once per iteration, through a volatile
// pointer. Never inlined: the driver's function and the reference library's
// function of the same type are timed by the very same loop, so that where
// the compiler placed the loop weighs on both alike. Each loop starts a
// 64-byte line, so that its own cost (an empty call took 1.4 or 1.6 ns as
// the linker happened to place it) does not change with unrelated edits.
template <typename Result, typename... Parameters>
[[gnu::noinline, gnu::aligned(64)]] void call_loop(benchmark::State& state, Result (*function)(Parameters...),
                                                   std::type_identity_t<Parameters>... arguments) {
    Result (*volatile pointer)(Parameters...) = function;
    for (auto _ : state) {
        if constexpr (std::is_void_v<Result>) {
            pointer(arguments...);
        } else {
            benchmark::DoNotOptimize(pointer(arguments...));
        }
    }
}

// Loads the library at `path`, resolves the 33 names and unloads it, once per
// iteration. The library must not be loaded already, or dlopen would only
// count a reference.
void load_loop(benchmark::State& state, const std::string& path) {
    if (is_loaded(path)) {
        state.SkipWithError("the library is loaded already");
        return;
    }
    for (auto _ : state) {
        std::string error;
        std::optional<vistrel_host::DriverLibrary> library = vistrel_host::DriverLibrary::load(path, error);
        benchmark::DoNotOptimize(library);
    }
    if (is_loaded(path)) {
        state.SkipWithError("the library stayed loaded after unloading");
    }
}

// The host allocates a record in each iteration and hands it to the
// library's delete_CamContext.
void delete_loop(benchmark::State& state, VISTREL_FN_delete_CamContext function) {
    VISTREL_FN_delete_CamContext volatile pointer = function;
    for (auto _ : state) {
        auto* record = static_cast<CamContext*>(std::calloc(1, sizeof(CamContext)));
        benchmark::DoNotOptimize(record);
        pointer(record);
    }
}

// One row of the table: a benchmark of the driver, the benchmark of the
// reference library it is compared against, and the largest ratio allowed.
struct Case {
    std::string name;
    std::string baseline;
    double target = 0;
};
std::vector<Case> cases;

constexpr const char* empty_call = "reference_empty()";
constexpr double error_path = 1.5;
constexpr double cannot_fail = 1.2;

template <typename Run>
void add_benchmark(const std::string& name, Run run) {
    benchmark::RegisterBenchmark(name.c_str(), run)->Unit(benchmark::kNanosecond);
}

// Registers `name`, a call of the driver's function `member` with
// `arguments`, and `baseline`, the same call of the reference library's
// `reference_member`; each benchmark loads its library for itself, so that
// the loading benchmarks find both unloaded.
template <typename Member, typename... Arguments>
void add_pair(const std::string& name, const std::string& baseline, double target, Member member,
              Member reference_member, Arguments... arguments) {
    cases.push_back({name, baseline, target});
    add_benchmark(name, [member, arguments...](benchmark::State& state) {
        const vistrel_host::DriverLibrary library = load(driver_path);
        call_loop(state, library.functions().*member, arguments...);
    });
    add_benchmark(baseline, [reference_member, arguments...](benchmark::State& state) {
        const vistrel_host::DriverLibrary library = load(reference_path);
        call_loop(state, library.functions().*reference_member, arguments...);
    });
}

// A call of `member`, against the reference library's function of that name,
// which is empty.
template <typename Member, typename... Arguments>
void add_call(const std::string& name, double target, Member member, Arguments... arguments) {
    add_pair(name, "reference " + name, target, member, member, arguments...);
}

// A camera operation, with a null context and with the host's record.
template <typename Member, typename... Arguments>
void add_operation(const char* name, Member member, Arguments... arguments) {
    add_call(std::string(name) + "(NULL)", error_path, member, nullptr, arguments...);
    add_call(std::string(name) + "(context)", error_path, member, &host_record, arguments...);
}

#define VISTREL_BENCH_FUNCTION(name) &vistrel_host::DriverFunctions::name

void register_benchmarks() {
    add_benchmark(empty_call, [](benchmark::State& state) {
        const Reference reference;
        call_loop(state, reference.empty);
    });

    // The functions that cannot fail.
    add_call("vistrel_clear_error()", cannot_fail, VISTREL_BENCH_FUNCTION(vistrel_clear_error));
    add_call("vistrel_have_error()", cannot_fail, VISTREL_BENCH_FUNCTION(vistrel_have_error));
    add_call("vistrel_get_error_string()", cannot_fail, VISTREL_BENCH_FUNCTION(vistrel_get_error_string));
    add_call("vistrel_get_driver_name()", cannot_fail, VISTREL_BENCH_FUNCTION(vistrel_get_driver_name));
    add_call("vistrel_startup()", cannot_fail, VISTREL_BENCH_FUNCTION(vistrel_startup));
    add_call("vistrel_shutdown()", cannot_fail, VISTREL_BENCH_FUNCTION(vistrel_shutdown));
    add_call("vistrel_get_num_cameras()", cannot_fail, VISTREL_BENCH_FUNCTION(vistrel_get_num_cameras));

    // Refused camera numbers.
    static VistrelCameraInfo info{};
    add_call("vistrel_get_camera_info(-1)", error_path, VISTREL_BENCH_FUNCTION(vistrel_get_camera_info), -1, &info);
    add_call("vistrel_get_camera_info(0)", error_path, VISTREL_BENCH_FUNCTION(vistrel_get_camera_info), 0, &info);

    // Contexts. The reference library's new_CamContext allocates and frees
    // its record, its delete_CamContext frees the record: the work the
    // driver's do besides raising their errors.
    add_call("new_CamContext(-1)", error_path, VISTREL_BENCH_FUNCTION(new_CamContext), -1, 0, 0);
    add_call("new_CamContext(0)", error_path, VISTREL_BENCH_FUNCTION(new_CamContext), 0, 0, 0);
    // The reference library's delete_CamContext frees what it is given; its
    // empty function of the same type is an operation's.
    add_pair("delete_CamContext(NULL)", "reference CamContext_start_camera(NULL)", error_path,
             VISTREL_BENCH_FUNCTION(delete_CamContext), VISTREL_BENCH_FUNCTION(CamContext_start_camera), nullptr);
    cases.push_back({"delete_CamContext(record)", "reference delete_CamContext(record)", cannot_fail});
    add_benchmark("delete_CamContext(record)", [](benchmark::State& state) {
        const vistrel_host::DriverLibrary library = load(driver_path);
        delete_loop(state, library.functions().delete_CamContext);
    });
    add_benchmark("reference delete_CamContext(record)", [](benchmark::State& state) {
        const vistrel_host::DriverLibrary library = load(reference_path);
        delete_loop(state, library.functions().delete_CamContext);
    });

    // The camera operations, each with a null context and with a record.
    add_operation("CamContext_start_camera", VISTREL_BENCH_FUNCTION(CamContext_start_camera));
    add_operation("CamContext_stop_camera", VISTREL_BENCH_FUNCTION(CamContext_stop_camera));
    add_operation("CamContext_get_camera_property", VISTREL_BENCH_FUNCTION(CamContext_get_camera_property), 0, &out_int,
                  &out_int2);
    add_operation("CamContext_get_camera_property_range", VISTREL_BENCH_FUNCTION(CamContext_get_camera_property_range),
                  0, &out_int, &out_int2);
    add_operation("CamContext_set_camera_property", VISTREL_BENCH_FUNCTION(CamContext_set_camera_property), 0, 1, 0);
    add_operation("CamContext_grab_next_frame_blocking_with_stride",
                  VISTREL_BENCH_FUNCTION(CamContext_grab_next_frame_blocking_with_stride), frame_buffer, 4,
                  VISTREL_WAIT_FOREVER);
    add_operation("CamContext_grab_next_frame_blocking", VISTREL_BENCH_FUNCTION(CamContext_grab_next_frame_blocking),
                  frame_buffer, VISTREL_WAIT_FOREVER);
    add_operation("CamContext_point_next_frame_blocking", VISTREL_BENCH_FUNCTION(CamContext_point_next_frame_blocking),
                  &out_frame, VISTREL_WAIT_FOREVER);
    add_operation("CamContext_unpoint_frame", VISTREL_BENCH_FUNCTION(CamContext_unpoint_frame));
    add_operation("CamContext_get_last_timestamp", VISTREL_BENCH_FUNCTION(CamContext_get_last_timestamp), &out_double);
    add_operation("CamContext_get_last_framenumber", VISTREL_BENCH_FUNCTION(CamContext_get_last_framenumber),
                  &out_int64);
    add_operation("CamContext_get_trigger_source", VISTREL_BENCH_FUNCTION(CamContext_get_trigger_source), &out_int);
    add_operation("CamContext_set_trigger_source", VISTREL_BENCH_FUNCTION(CamContext_set_trigger_source), 1);
    add_operation("CamContext_get_frame_offset", VISTREL_BENCH_FUNCTION(CamContext_get_frame_offset), &out_int,
                  &out_int2);
    add_operation("CamContext_set_frame_offset", VISTREL_BENCH_FUNCTION(CamContext_set_frame_offset), 0, 0);
    add_operation("CamContext_get_frame_size", VISTREL_BENCH_FUNCTION(CamContext_get_frame_size), &out_int, &out_int2);
    add_operation("CamContext_set_frame_size", VISTREL_BENCH_FUNCTION(CamContext_set_frame_size), 640, 480);
    add_operation("CamContext_get_buffer_size", VISTREL_BENCH_FUNCTION(CamContext_get_buffer_size), &out_int);
    add_operation("CamContext_get_framerate", VISTREL_BENCH_FUNCTION(CamContext_get_framerate), &out_double);
    add_operation("CamContext_set_framerate", VISTREL_BENCH_FUNCTION(CamContext_set_framerate), 30.0);
    add_operation("CamContext_get_max_frame_size", VISTREL_BENCH_FUNCTION(CamContext_get_max_frame_size), &out_int,
                  &out_int2);
    add_operation("CamContext_get_num_framebuffers", VISTREL_BENCH_FUNCTION(CamContext_get_num_framebuffers), &out_int);
    add_operation("CamContext_set_num_framebuffers", VISTREL_BENCH_FUNCTION(CamContext_set_num_framebuffers), 4);

    // Loading, resolving the 33 names, unloading.
    cases.push_back({"load+resolve+unload", "reference load+resolve+unload", error_path});
    add_benchmark("load+resolve+unload", [](benchmark::State& state) { load_loop(state, driver_path); });
    add_benchmark("reference load+resolve+unload", [](benchmark::State& state) { load_loop(state, reference_path); });
}

#undef VISTREL_BENCH_FUNCTION

// Keeps the median CPU time per iteration of every benchmark, and shows the
// run as the console reporter does.
class MedianCollector : public benchmark::ConsoleReporter {
  public:
    // In colour on a terminal only: the table is often kept in a file.
    MedianCollector() : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.error_occurred) {
                errors_[name] = run.error_message;
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians_[name] = run.GetAdjustedCPUTime();
            } else if (run.run_type == Run::RT_Iteration) {
                repetitions_[name].push_back(run.GetAdjustedCPUTime());
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The median of `name`, or nothing when it did not run.
    [[nodiscard]] std::optional<double> median(const std::string& name) const {
        if (const auto found = medians_.find(name); found != medians_.end()) {
            return found->second;
        }
        const auto found = repetitions_.find(name);
        if (found == repetitions_.end() || found->second.empty()) {
            return std::nullopt;
        }
        std::vector<double> times = found->second;
        std::sort(times.begin(), times.end());
        const std::size_t middle = times.size() / 2;
        return times.size() % 2 != 0 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
    }

    [[nodiscard]] const std::map<std::string, std::string>& errors() const { return errors_; }

  private:
    std::map<std::string, double> medians_;
    std::map<std::string, std::vector<double>> repetitions_;
    std::map<std::string, std::string> errors_;
};

// Prints the table of ratios; returns the number of targets missed.
int print_ratios(const MedianCollector& collector) {
    const std::optional<double> empty = collector.median(empty_call);
    std::printf("\nmedian CPU time per call, ns\n");
    std::printf("%-56s %9s %9s %7s %7s %7s  %s\n", "driver call", "driver", "reference", "ratio", "target", "x empty",
                "result");
    int missed = 0;
    int met = 0;
    for (const Case& row : cases) {
        const std::optional<double> time = collector.median(row.name);
        const std::optional<double> base = collector.median(row.baseline);
        if (!time || !base) {
            continue;  // filtered out, or failed (listed below)
        }
        const double ratio = *time / *base;
        const bool ok = ratio <= row.target;
        std::printf("%-56s %9.2f %9.2f %7.3f %7.2f ", row.name.c_str(), *time, *base, ratio, row.target);
        if (empty) {
            std::printf("%7.2f", *time / *empty);
        } else {
            std::printf("%7s", "-");
        }
        std::printf("  %s\n", ok ? "ok" : "FAIL");
        ok ? ++met : ++missed;
    }
    if (empty) {
        std::printf("%-56s %9s %9.2f\n", empty_call, "", *empty);
    }
    for (const auto& [name, error] : collector.errors()) {
        std::printf("%s: FAIL: %s\n", name.c_str(), error.c_str());
        ++missed;
    }
    std::printf("%d of %d targets met%s\n", met, met + missed, missed != 0 ? ": FAIL" : "");
    return missed;
}

// ---- Static data ------------------------------------------------------------

struct SectionSizes {
    std::map<std::string, std::uint64_t> sizes;
    std::vector<std::string> imports;  // undefined dynamic symbols
    std::string error;
};

template <typename Header, typename Section, typename Symbol>
SectionSizes read_sections(const std::vector<char>& file) {
    SectionSizes result;
    const auto at = [&](std::uint64_t offset, std::uint64_t size) -> const char* {
        return offset <= file.size() && size <= file.size() - offset ? file.data() + offset : nullptr;
    };
    Header header{};
    std::memcpy(&header, file.data(), sizeof header);
    const char* table = at(header.e_shoff, std::uint64_t{header.e_shnum} * sizeof(Section));
    if (table == nullptr || header.e_shstrndx >= header.e_shnum) {
        result.error = "no section table";
        return result;
    }
    std::vector<Section> sections(header.e_shnum);
    std::memcpy(sections.data(), table, sections.size() * sizeof(Section));
    const Section& names = sections[header.e_shstrndx];
    for (const Section& section : sections) {
        if (const char* name = at(names.sh_offset + section.sh_name, 1); name != nullptr) {
            result.sizes[name] = section.sh_size;
        }
        if (section.sh_type == SHT_DYNSYM && section.sh_link < sections.size()) {
            const Section& strings = sections[section.sh_link];
            const char* symbols = at(section.sh_offset, section.sh_size);
            for (std::uint64_t i = 1; symbols != nullptr && i < section.sh_size / sizeof(Symbol); ++i) {
                Symbol symbol{};
                std::memcpy(&symbol, symbols + i * sizeof(Symbol), sizeof symbol);
                const char* name = at(strings.sh_offset + symbol.st_name, 1);
                if (symbol.st_shndx == SHN_UNDEF && name != nullptr && *name != '\0') {
                    result.imports.emplace_back(name);
                }
            }
        }
    }
    return result;
}

SectionSizes read_sections(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (file.size() < EI_NIDENT || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) {
        return {{}, {}, "not an ELF file"};
    }
    if (file[EI_CLASS] == ELFCLASS64 && file.size() >= sizeof(Elf64_Ehdr)) {
        return read_sections<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(file);
    }
    if (file[EI_CLASS] == ELFCLASS32 && file.size() >= sizeof(Elf32_Ehdr)) {
        return read_sections<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(file);
    }
    return {{}, {}, "an ELF file of unknown class"};
}

void print_static_data() {
    const SectionSizes driver = read_sections(driver_path);
    const SectionSizes reference = read_sections(reference_path);
    if (!driver.error.empty() || !reference.error.empty()) {
        std::printf("static data: cannot read the libraries: %s %s\n", driver.error.c_str(), reference.error.c_str());
        return;
    }
    std::printf("static data, bytes        %12s %12s\n", "driver", "reference");
    const char* const shown[] = {".text", ".rodata", ".data.rel.ro", ".data", ".bss", ".tdata", ".tbss", ".init_array"};
    const char* const data[] = {".rodata", ".data.rel.ro", ".data", ".bss", ".tdata", ".tbss"};
    const auto size = [](const SectionSizes& file, const char* name) {
        const auto found = file.sizes.find(name);
        return found != file.sizes.end() ? found->second : 0;
    };
    for (const char* name : shown) {
        if (size(driver, name) != 0 || size(reference, name) != 0) {
            std::printf("  %-22s %12" PRIu64 " %12" PRIu64 "\n", name, size(driver, name), size(reference, name));
        }
    }
    std::uint64_t driver_total = 0;
    std::uint64_t reference_total = 0;
    for (const char* name : data) {
        driver_total += size(driver, name);
        reference_total += size(reference, name);
    }
    std::printf("  %-22s %12" PRIu64 " %12" PRIu64 "\n", "static data in all", driver_total, reference_total);
    std::printf("the driver imports:");
    for (const std::string& name : driver.imports) {
        std::printf(" %s", name.c_str());
    }
    std::printf("\n\n");
}

// ---- What a host run allocates ------------------------------------------------

// One call into the driver and what it allocated.
struct CallRecord {
    const char* name;
    Allocations allocations;
    const void* context;  // the record the host handed over, if any
};

// Calls every function of `library` as a host does: each camera operation
// with a null context and with a record, every refusal, and a record handed to
// delete_CamContext. Counts the allocations of each call alone.
std::vector<CallRecord> call_everything(const vistrel_host::DriverFunctions& f) {
    std::vector<CallRecord> calls;
    calls.reserve(128);
    const auto call = [&](const char* name, auto&& code, const void* context = nullptr) {
        calls.push_back({name, count_allocations(code), context});
    };
    VistrelCameraInfo info{};
    call("vistrel_startup", [&] { f.vistrel_startup(); });
    call("vistrel_get_driver_name", [&] { benchmark::DoNotOptimize(f.vistrel_get_driver_name()); });
    call("vistrel_get_num_cameras", [&] { benchmark::DoNotOptimize(f.vistrel_get_num_cameras()); });
    call("vistrel_get_camera_info", [&] { f.vistrel_get_camera_info(-1, &info); });
    call("vistrel_get_camera_info", [&] { f.vistrel_get_camera_info(0, &info); });
    call("vistrel_have_error", [&] { benchmark::DoNotOptimize(f.vistrel_have_error()); });
    call("vistrel_get_error_string", [&] { benchmark::DoNotOptimize(f.vistrel_get_error_string()); });
    call("vistrel_clear_error", [&] { f.vistrel_clear_error(); });
    call("new_CamContext", [&] { benchmark::DoNotOptimize(f.new_CamContext(-1, 0, 0)); });
    call("new_CamContext", [&] { benchmark::DoNotOptimize(f.new_CamContext(0, 0, 0)); });
    call("delete_CamContext", [&] { f.delete_CamContext(nullptr); });
    for (CamContext* context : {static_cast<CamContext*>(nullptr), &host_record}) {
        call("CamContext_start_camera", [&] { f.CamContext_start_camera(context); });
        call("CamContext_stop_camera", [&] { f.CamContext_stop_camera(context); });
        call("CamContext_get_camera_property",
             [&] { f.CamContext_get_camera_property(context, 0, &out_int, &out_int2); });
        call("CamContext_get_camera_property_range",
             [&] { f.CamContext_get_camera_property_range(context, 0, &out_int, &out_int2); });
        call("CamContext_set_camera_property", [&] { f.CamContext_set_camera_property(context, 0, 1, 0); });
        call("CamContext_grab_next_frame_blocking_with_stride", [&] {
            f.CamContext_grab_next_frame_blocking_with_stride(context, frame_buffer, 4, VISTREL_WAIT_FOREVER);
        });
        call("CamContext_grab_next_frame_blocking",
             [&] { f.CamContext_grab_next_frame_blocking(context, frame_buffer, VISTREL_WAIT_FOREVER); });
        call("CamContext_point_next_frame_blocking",
             [&] { f.CamContext_point_next_frame_blocking(context, &out_frame, VISTREL_WAIT_FOREVER); });
        call("CamContext_unpoint_frame", [&] { f.CamContext_unpoint_frame(context); });
        call("CamContext_get_last_timestamp", [&] { f.CamContext_get_last_timestamp(context, &out_double); });
        call("CamContext_get_last_framenumber", [&] { f.CamContext_get_last_framenumber(context, &out_int64); });
        call("CamContext_get_trigger_source", [&] { f.CamContext_get_trigger_source(context, &out_int); });
        call("CamContext_set_trigger_source", [&] { f.CamContext_set_trigger_source(context, 1); });
        call("CamContext_get_frame_offset", [&] { f.CamContext_get_frame_offset(context, &out_int, &out_int2); });
        call("CamContext_set_frame_offset", [&] { f.CamContext_set_frame_offset(context, 0, 0); });
        call("CamContext_get_frame_size", [&] { f.CamContext_get_frame_size(context, &out_int, &out_int2); });
        call("CamContext_set_frame_size", [&] { f.CamContext_set_frame_size(context, 640, 480); });
        call("CamContext_get_buffer_size", [&] { f.CamContext_get_buffer_size(context, &out_int); });
        call("CamContext_get_framerate", [&] { f.CamContext_get_framerate(context, &out_double); });
        call("CamContext_set_framerate", [&] { f.CamContext_set_framerate(context, 30.0); });
        call("CamContext_get_max_frame_size", [&] { f.CamContext_get_max_frame_size(context, &out_int, &out_int2); });
        call("CamContext_get_num_framebuffers", [&] { f.CamContext_get_num_framebuffers(context, &out_int); });
        call("CamContext_set_num_framebuffers", [&] { f.CamContext_set_num_framebuffers(context, 4); });
    }
    auto* record = static_cast<CamContext*>(std::calloc(1, sizeof(CamContext)));
    call(
        "delete_CamContext", [&] { f.delete_CamContext(record); }, record);
    call("vistrel_shutdown", [&] { f.vistrel_shutdown(); });
    return calls;
}

// Loads, calls and unloads the library at `path`, counting; prints what the
// loader and the calls allocated. Returns whether the calls allocated nothing
// but context records, each freed.
bool report_host_run(const std::string& path, const char* label) {
    std::optional<vistrel_host::DriverLibrary> library;
    const Allocations loading = count_allocations([&] { library = load(path); });
    const std::vector<CallRecord> calls = call_everything(library->functions());
    const Allocations unloading = count_allocations([&] { library.reset(); });

    bool clean = true;
    long records = 0;
    long records_freed = 0;
    long contexts_freed = 0;
    std::size_t record_bytes = 0;
    for (const CallRecord& call : calls) {
        const Allocations& a = call.allocations;
        const bool is_new = std::strcmp(call.name, "new_CamContext") == 0;
        bool expected = false;
        if (is_new) {
            // One record, of at least a CamContext, freed before it returns.
            expected = a.mallocs == 0 && a.reallocs == 0 && a.callocs == 1 && a.calloc_bytes >= sizeof(CamContext) &&
                       a.frees == 1 && a.freed == a.calloc_result;
            records += a.callocs;
            records_freed += a.frees;
            record_bytes = a.calloc_bytes;
        } else if (call.context != nullptr) {
            expected = a.allocating_calls() == 0 && a.frees == 1 && a.freed == call.context;
            contexts_freed += a.frees;
        } else {
            expected = a.allocating_calls() == 0 && a.frees == 0;
        }
        if (!expected) {
            std::printf("  %s: %s made %ld malloc, %ld calloc, %ld realloc, %ld free calls: FAIL\n", label, call.name,
                        a.mallocs, a.callocs, a.reallocs, a.frees);
            clean = false;
        }
    }
    std::printf("  %-9s loading and resolving 33 names: %ld allocations and %ld frees (by the loader)\n", label,
                loading.allocating_calls(), loading.frees);
    std::printf(
        "  %-9s %zu calls of the 33 functions: %ld records of %zu bytes allocated by new_CamContext and "
        "freed before it returned, %ld host records freed by delete_CamContext, %s\n",
        label, calls.size(), records, record_bytes, contexts_freed, clean ? "nothing else" : "and the calls above");
    std::printf("  %-9s unloading: %ld allocations and %ld frees (by the loader)\n", label,
                unloading.allocating_calls(), unloading.frees);
    return clean && records == records_freed;
}

bool print_allocations() {
    // The first load of a process sets up the loader's own state; neither
    // library should be charged for it.
    load(reference_path);
    load(driver_path);
    std::printf("allocations of a host run (an interposer in this program counts malloc, calloc, realloc, free):\n");
    report_host_run(reference_path, "reference");
    const bool clean = report_host_run(driver_path, "driver");
    std::printf("the driver allocates nothing but its context records: %s\n\n", clean ? "yes" : "no: FAIL");
    return clean;
}

}  // namespace

int main(int argc, char** argv) {
    driver_path = vistrel_host::blank_driver_beside(vistrel_host::executable_path());
    reference_path = (std::filesystem::path(driver_path).parent_path() / VISTREL_REFERENCE_FILE_NAME).string();

    // Defaults first: flags given on the command line come later and win.
    std::vector<char*> arguments{argv[0]};
    std::string defaults[] = {"--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true",
                              "--benchmark_display_aggregates_only=true", "--benchmark_min_time=0.02"};
    for (std::string& flag : defaults) {
        arguments.push_back(flag.data());
    }
    // --no_timing: the static data and the allocations only, which do not
    // depend on the machine's load.
    bool timing = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no_timing") == 0) {
            timing = false;
        } else {
            arguments.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) {
        return 1;
    }

    std::printf("driver:    %s\nreference: %s\n\n", driver_path.c_str(), reference_path.c_str());
    print_static_data();
    const bool clean = print_allocations();
    if (!timing) {
        return clean ? 0 : 1;
    }

    register_benchmarks();
    MedianCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    const int missed = print_ratios(collector);
    return missed == 0 && clean ? 0 : 1;
}
