// SPDX-License-Identifier: MIT
// vistrel-fuzz: loads the blank driver by path, as a host does, and plays each
// input as a sequence of calls made through the interface table: any
// function, with a null, host-owned, deleted or made-up context, any argument
// values, outputs that are null, point into guarded memory or at nothing, and
// allocations failing or not.
//
// After every call it checks the driver against a model of the family's
// error state and of the blank driver. What each call must raise and may
// allocate comes from the blank driver's oracle (call_rules.hpp), worked out
// from the table's properties of the function called, not per function: the error
// code, the exact message (in the contract's form, the line being that of a
// statement raising that text in the function called, read from the driver's
// source), the return value, that nothing touched the guard pages an output
// points into, what the call allocated and freed, and that it returned within
// the contract's bound.
//
// A difference aborts with the calls of the input that led to it, which
// libFuzzer records as a crash; so does anything the sanitizers catch.
// docs/fuzzing.md describes the input format and how to run and replay.

#include <algorithm>
#include <array>
#include <chrono>
#include <cinttypes>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "allocation_watch.hpp"
#include "bounded_text.hpp"
#include "call_rules.hpp"
#include "composed_message.hpp"
#include "family_texts.hpp"
#include "guard_pages.hpp"
#include "guarded_call.hpp"
#include "interface_table.hpp"
#include "message_form.hpp"
#include "raise_sites.hpp"
#include "vistrel.h"
#include "vistrel_host.hpp"

using vistrel::host::FunctionEntry;
using vistrel::host::Returns;

namespace {

// ---- The model -----------------------------------------------------------------

using vistrel::contract::DriverText;

// The blank driver's facts the model relies on: its name, that it is a null
// backend (no camera, so every camera number is refused, and no operation),
// and how its messages name its source file.
constexpr std::string_view blank_driver_name = "blank";
constexpr vistrel::oracle::DriverModel model = vistrel::oracle::null_backend;
constexpr std::string_view message_path = "src/vistrel_blank.cpp";

struct Fuzzer {
    std::optional<vistrel::host::DriverLibrary> library;
    vistrel::host::DriverFunctions driver;
    std::vector<vistrel::test::RaiseSite> raise_sites;

    // The family's error state is read and cleared through these.
    const FunctionEntry* clear_error = vistrel::host::find_function("vistrel_clear_error");
    const FunctionEntry* have_error = vistrel::host::find_function("vistrel_have_error");
    const FunctionEntry* error_string = vistrel::host::find_function("vistrel_get_error_string");

    // The model: what the driver's error state must be.
    std::int32_t code = 0;
    std::string text;  // "" before the first failure

    // What each function returning text returned first, and the text then:
    // the same pointer every time, and a text that does not change (but the
    // error text's, which the model follows).
    std::array<const char*, vistrel::host::function_count> texts{};
    std::array<std::string, vistrel::host::function_count> first_texts;
};

// Made before libFuzzer starts; should it throw, the harness ends there, as
// it must.
Fuzzer fuzzer;  // NOLINT(cert-err58-cpp)

std::size_t index_of(const FunctionEntry& function) {
    return static_cast<std::size_t>(&function - vistrel::host::interface_functions);
}

// ---- Reading an input ----------------------------------------------------------

enum class Holder : std::uint8_t { null, host_record, made_up, deleted_record };
enum class Pointer : std::uint8_t { null, guarded, made_up };

// An input is a sequence of steps of this shape, whatever the function; a
// short last step reads as if padded with zeros.
struct [[gnu::packed]] StepBytes {
    std::uint8_t function;  // index into interface_functions, modulo their count
    std::uint8_t flags;     // bit 0: allocations fail during the call
    std::uint8_t context;   // % 4 its Holder, / 4 which of the host's records
    std::int32_t integers[vistrel::host::max_integers];
    double real;
    std::uint8_t outputs[vistrel::host::max_outputs];  // % 3 its Pointer, / 3 where in guarded memory
    std::uint64_t address;                             // of a made-up context or output
};
static_assert(sizeof(StepBytes) == 33, "the input format has no padding");

struct Step {
    StepBytes bytes{};
    vistrel::host::Call call;  // as made, for the report

    [[nodiscard]] const FunctionEntry& function() const {
        return vistrel::host::interface_functions[bytes.function % vistrel::host::function_count];
    }
    [[nodiscard]] bool fail_allocations() const { return (bytes.flags & 1U) != 0; }
    [[nodiscard]] Holder holder() const { return static_cast<Holder>(bytes.context % 4); }
    [[nodiscard]] std::size_t record() const { return bytes.context / 4U; }
    [[nodiscard]] Pointer pointer(std::size_t i) const { return static_cast<Pointer>(bytes.outputs[i] % 3); }
    [[nodiscard]] std::size_t slot(std::size_t i) const { return bytes.outputs[i] / 3U; }
};

// A step calling `function`, with everything else 0.
Step step_of(const FunctionEntry& function) {
    Step step;
    step.bytes.function = static_cast<std::uint8_t>(index_of(function));
    return step;
}

// ---- Findings ----------------------------------------------------------------

// The steps of the current input, latest last, for the report of a finding.
std::vector<Step> steps;

// One line per call: the function, then the values of the parameters it has.
void print_step(const Step& step) {
    const FunctionEntry& function = step.function();
    const vistrel::host::Call& call = step.call;
    std::fprintf(stderr, "  %-48s", function.name.data());
    if (function.takes_context) {
        std::fprintf(stderr, " context %p", static_cast<void*>(call.context));
    }
    for (std::size_t i = 0; i < function.integer_count; ++i) {
        std::fprintf(stderr, " %" PRId32, call.arguments.integers[i]);
    }
    if (function.takes_real) {
        std::fprintf(stderr, " %g", call.arguments.real);
    }
    for (std::size_t i = 0; i < function.output_count; ++i) {
        std::fprintf(stderr, " output %p", call.outputs[i]);
    }
    std::fputs(step.fail_allocations() ? " (allocations fail)\n" : "\n", stderr);
}

// VISTREL_FUZZ_TRACE=1 prints every call as it is checked: for reading what
// an input does.
const bool tracing = std::getenv("VISTREL_FUZZ_TRACE") != nullptr;

[[noreturn]] __attribute__((format(printf, 1, 2))) void finding(const char* format, ...) {
    std::fputs("\n==== vistrel-fuzz: FINDING: ", stderr);
    va_list arguments;
    va_start(arguments, format);
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): va_start above sets it; the analyser misses that here
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputs("\n==== calls of this input, the last one failed:\n", stderr);
    for (const Step& step : steps) {
        print_step(step);
    }
    std::fflush(stderr);
    std::abort();
}

// ---- Host memory the driver is handed -------------------------------------------

// The host's memory that outputs point into: guard pages, which the driver
// must neither read nor write.
vistrel::contract::GuardPages* guarded = nullptr;

// A made-up address: any but null.
std::uintptr_t made_up(const Step& step) {
    return step.bytes.address != 0 ? static_cast<std::uintptr_t>(step.bytes.address) : 1;
}

void* output(const Step& step, std::size_t i) {
    const std::size_t size = step.function().output_sizes[i];
    switch (step.pointer(i)) {
        case Pointer::guarded:
            return guarded->data() + 16 * (step.slot(i) % ((guarded->size() - size) / 16 + 1));
        case Pointer::made_up:
            return reinterpret_cast<void*>(made_up(step));
        case Pointer::null:
            break;
    }
    return nullptr;
}

// The records of the current input: live ones the host owns, and the
// addresses of those it has had the driver release.
struct Records {
    std::vector<CamContext*> live;
    std::vector<CamContext*> deleted;
};
Records records;

CamContext* live_record(std::size_t index) {
    constexpr std::size_t most_records = 8;
    if (records.live.empty() || (index >= records.live.size() && records.live.size() < most_records)) {
        auto* record = static_cast<CamContext*>(std::calloc(1, sizeof(CamContext)));
        if (record == nullptr) {
            std::fputs("vistrel-fuzz: the host is out of memory\n", stderr);
            std::abort();
        }
        records.live.push_back(record);
        return record;
    }
    return records.live[index % records.live.size()];
}

// A function that takes a context but is no camera operation releases it:
// the host hands it only null or a record it owns.
bool releases_context(const FunctionEntry& function) { return function.takes_context && !function.camera_operation; }

CamContext* context(const Step& step) {
    if (step.holder() == Holder::null || !step.function().takes_context) {
        return nullptr;
    }
    if (releases_context(step.function())) {
        return live_record(step.record());
    }
    switch (step.holder()) {
        case Holder::host_record:
            return live_record(step.record());
        case Holder::deleted_record:
            if (!records.deleted.empty()) {
                return records.deleted[step.record() % records.deleted.size()];
            }
            break;
        default:
            break;
    }
    return reinterpret_cast<CamContext*>(made_up(step));
}

// ---- Calling and checking ---------------------------------------------------------

// What the latest call into the driver allocated and freed.
vistrel::test::Allocations allocations;

// One call into the driver, counting what it allocates and frees and failing
// allocations when asked.
vistrel::host::Result call_driver(const FunctionEntry& function, const vistrel::host::Call& call, bool fail) {
    const vistrel::test::AllocationWatch watch(fail);
    const auto start = std::chrono::steady_clock::now();
    const vistrel::host::Result result = function.call(fuzzer.driver, call);
    const auto took = std::chrono::steady_clock::now() - start;
    allocations = watch.seen();
    // The blank driver never waits, whatever timeout it is given; a call
    // that never returns is libFuzzer's -timeout.
    if (took > vistrel::contract::call_bound) {
        finding("%s took %lld ms, more than the contract's bound of %lld ms", function.name.data(),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()),
                static_cast<long long>(vistrel::contract::call_bound.count()));
    }
    return result;
}

// What the call's allocations must be, by the contract's rules.
void check_allocations(const FunctionEntry& function, vistrel::oracle::Allocation rule, const void* context,
                       const void* returned) {
    const std::string fault = vistrel::oracle::allocation_fault(rule, allocations, context, returned);
    if (!fault.empty()) {
        finding("%s: %s", function.name.data(), fault.c_str());
    }
}

// The message `function` leaves when it raises `text`: the line is that of
// its statement raising it, as the driver's source shows.
std::string message_of(const FunctionEntry& function, const DriverText& text) {
    const vistrel::test::RaiseSite* site = vistrel::test::find_raise_site(fuzzer.raise_sites, function.name, text);
    if (site == nullptr) {
        finding("%s raised \"%s\" in the model, but its body has no statement raising it", function.name.data(),
                text.text.data());
    }
    const auto message_at = [&](int line) { return vistrel::oracle::compose_message(message_path, line, text.text); };
    // A statement over several lines: the message may name any of them.
    const char* raised = fuzzer.texts[index_of(*fuzzer.error_string)];
    for (int line = site->line + 1; raised != nullptr && line <= site->last_line; ++line) {
        if (message_at(line) == raised) {
            return message_at(line);
        }
    }
    return message_at(site->line);
}

// Checks a call's result against the model, and follows its effect on the
// error state.
void check_result(const FunctionEntry& function, const vistrel::host::Result& result) {
    const char* name = function.name.data();
    switch (result.returns) {
        case Returns::integer: {
            const std::int32_t expected = &function == fuzzer.have_error ? fuzzer.code : model.camera_count;
            if (result.integer != expected) {
                finding("%s returned %" PRId32 ", the model expects %" PRId32, name, result.integer, expected);
            }
            break;
        }
        case Returns::text: {
            const std::size_t i = index_of(function);
            if (result.text != fuzzer.texts[i]) {
                finding("%s returned %p, not %p as before", name, static_cast<const void*>(result.text),
                        static_cast<const void*>(fuzzer.texts[i]));
            }
            if (&function != fuzzer.error_string && fuzzer.first_texts[i] != result.text) {
                finding(R"(%s returned "%s", not "%s" as before)", name, result.text, fuzzer.first_texts[i].c_str());
            }
            break;
        }
        case Returns::context:
            if (result.context != nullptr) {
                finding("%s returned %p; the driver has no camera", name, static_cast<void*>(result.context));
            }
            break;
        case Returns::nothing:
            break;
    }
    if (&function == fuzzer.clear_error) {
        fuzzer.code = 0;
    }
}

// Compares the driver's error state with the model after any call, and
// checks that nothing touched the guarded memory unless the call may write
// its outputs (which, for the blank driver, none may).
void check_state(const FunctionEntry& after, bool may_write_outputs = false) {
    const char* name = after.name.data();
    const char* error_text = fuzzer.texts[index_of(*fuzzer.error_string)];
    bool cut = false;
    (void)vistrel::contract::error_text_view(error_text, cut);
    if (cut) {
        finding("after %s the error text has no NUL in its %d bytes", name, VISTREL_ERROR_TEXT_SIZE);
    }
    if (fuzzer.text != error_text) {
        finding(R"(after %s the error text is "%s", the model expects "%s")", name, error_text, fuzzer.text.c_str());
    }
    const vistrel::host::Result code = call_driver(*fuzzer.have_error, {}, false);
    check_allocations(*fuzzer.have_error, vistrel::oracle::Allocation::nothing, nullptr, nullptr);
    if (code.integer != fuzzer.code) {
        finding("after %s vistrel_have_error() is %" PRId32 ", the model expects %" PRId32, name, code.integer,
                fuzzer.code);
    }
    if (guarded->touched() && !may_write_outputs) {
        finding("%s %s memory an output pointed at", name, guarded->written() ? "wrote" : "read");
    }
    guarded->close();
}

// Makes the call of `step` and checks it.
void play(Step& step) {
    const FunctionEntry& function = step.function();
    vistrel::host::Call& call = step.call;
    call.context = context(step);
    std::memcpy(call.arguments.integers.data(), step.bytes.integers, sizeof step.bytes.integers);
    call.arguments.real = step.bytes.real;
    for (std::size_t i = 0; i < function.output_count; ++i) {
        call.outputs[i] = output(step, i);
    }
    steps.push_back(step);

    const vistrel::host::Result result = call_driver(function, call, step.fail_allocations());
    const vistrel::oracle::CallRules rules = vistrel::oracle::rules_for(function, call, model, step.fail_allocations());
    check_allocations(function, rules.allocation, call.context, result.context);
    if (rules.allocation == vistrel::oracle::Allocation::frees_context) {
        std::erase(records.live, call.context);
        records.deleted.push_back(call.context);
    }
    if (rules.raises) {
        fuzzer.code = -1;
        fuzzer.text = message_of(function, *rules.raises);
    }
    check_result(function, result);
    check_state(function, rules.may_write_outputs);
    if (tracing) {
        print_step(step);
    }
}

// ---- Seeds ---------------------------------------------------------------------

// Writes the seed inputs into `directory`: each calls every function of the
// table in turn, one way of passing contexts and outputs per seed.
void write_seeds(const std::string& directory) {
    struct Seed {
        const char* name;
        std::int32_t integer;
        Holder holder;
        Pointer pointer;
        bool fail_allocations;
    };
    constexpr Seed seeds[] = {
        {"null_pointers", 0, Holder::null, Pointer::null, false},
        {"host_records", -1, Holder::host_record, Pointer::guarded, false},
        {"deleted_records", INT32_MAX, Holder::deleted_record, Pointer::guarded, false},
        {"made_up_pointers", INT32_MIN, Holder::made_up, Pointer::made_up, false},
        {"allocations_fail", 1, Holder::host_record, Pointer::guarded, true},
    };
    for (const Seed& seed : seeds) {
        std::vector<std::uint8_t> bytes;
        for (const FunctionEntry& function : vistrel::host::interface_functions) {
            Step step = step_of(function);
            step.bytes.flags = seed.fail_allocations ? 1 : 0;
            step.bytes.context = static_cast<std::uint8_t>(seed.holder);
            step.bytes.integers[0] = seed.integer;
            step.bytes.integers[1] = 4;
            step.bytes.integers[2] = 1;
            step.bytes.real = 30.0;
            step.bytes.outputs[0] = static_cast<std::uint8_t>(seed.pointer);
            step.bytes.outputs[1] = static_cast<std::uint8_t>(static_cast<unsigned>(seed.pointer) + 3U);
            step.bytes.address = 0xDEADBEEF;
            const auto* first = reinterpret_cast<const std::uint8_t*>(&step.bytes);
            bytes.insert(bytes.end(), first, first + sizeof step.bytes);
        }
        std::ofstream(directory + "/" + seed.name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    if (const char* directory = std::getenv("VISTREL_FUZZ_WRITE_SEEDS")) {
        write_seeds(directory);
        std::exit(0);
    }

    if (const char* why = vistrel::test::why_allocations_unwatched()) {
        std::fprintf(stderr, "vistrel-fuzz: cannot watch the driver's allocations: %s\n", why);
        std::exit(1);
    }
    std::string error;
    const char* sites = std::getenv("VISTREL_RAISE_SITES");
    fuzzer.raise_sites = vistrel::test::read_raise_sites(sites != nullptr ? sites : VISTREL_RAISE_SITES, error);
    if (fuzzer.raise_sites.empty()) {
        std::fprintf(stderr, "vistrel-fuzz: no raise sites of the driver's source (set VISTREL_RAISE_SITES): %s\n",
                     error.c_str());
        std::exit(1);
    }

    const char* driver = std::getenv("VISTREL_DRIVER");
    const std::string path =
        driver != nullptr ? driver : vistrel::host::blank_driver_beside(vistrel::host::executable_path());
    fuzzer.library = vistrel::host::DriverLibrary::load(path, error);
    if (!fuzzer.library) {
        std::fprintf(stderr, "vistrel-fuzz: cannot load %s: %s\n", path.c_str(), error.c_str());
        std::exit(1);
    }
    if (!fuzzer.library->missing().empty()) {
        std::fprintf(stderr, "vistrel-fuzz: %s lacks %s and %zu more functions\n", path.c_str(),
                     fuzzer.library->missing().front().c_str(), fuzzer.library->missing().size() - 1);
        std::exit(1);
    }
    fuzzer.driver = fuzzer.library->functions();

    // A freshly loaded driver has recorded no failure and has an empty error
    // text; it names itself.
    for (const FunctionEntry& function : vistrel::host::interface_functions) {
        if (function.returns == Returns::text) {
            steps.push_back(step_of(function));
            const char* text = call_driver(function, {}, false).text;
            check_allocations(function, vistrel::oracle::Allocation::nothing, nullptr, nullptr);
            if (text == nullptr) {
                finding("%s returned null", function.name.data());
            }
            fuzzer.texts[index_of(function)] = text;
            fuzzer.first_texts[index_of(function)] = text;
        }
    }
    const FunctionEntry& name = *vistrel::host::find_function("vistrel_get_driver_name");
    if (fuzzer.first_texts[index_of(name)] != blank_driver_name) {
        finding(R"(the driver names itself "%s", not "%s")", fuzzer.first_texts[index_of(name)].c_str(),
                blank_driver_name.data());
    }
    // Made once, for the whole run, and closed again after any call that
    // may write through its outputs.
    static vistrel::contract::GuardPages pages(1024);
    if (pages.data() == nullptr) {
        std::fputs("vistrel-fuzz: no guard pages could be mapped\n", stderr);
        std::exit(1);
    }
    guarded = &pages;
    check_state(*fuzzer.error_string);
    steps.clear();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The driver's state lives as long as the process, and so does the model:
    // each input starts where the previous one left off.
    steps.clear();
    records = {};
    for (std::size_t at = 0; at < size; at += sizeof(StepBytes)) {
        Step step;
        std::memcpy(&step.bytes, data + at, std::min(sizeof step.bytes, size - at));
        play(step);
    }
    // The host hands back every record it still owns, through the function
    // that releases contexts.
    for (const FunctionEntry& function : vistrel::host::interface_functions) {
        while (releases_context(function) && !records.live.empty()) {
            Step step = step_of(function);
            step.bytes.context = static_cast<std::uint8_t>(Holder::host_record);
            play(step);
        }
    }
    return 0;
}
