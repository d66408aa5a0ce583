// vistrel-fuzz: loads the blank driver by path, as a host does, and plays each
// input as a sequence of calls to the 33 functions of the interface, with
// arbitrary arguments: null, host-allocated, freed and made-up contexts, any
// camera number, output pointers that are null, point at guarded memory or at
// nothing, and allocation failures switched on and off between calls.
//
// After every call it checks the driver against a model of what the interface
// promises: the error code, the exact message ("src/vistrel_blank.cpp
// (<line>): <text>\n", the line being that of the statement that raised it in
// the function called), the return value, that nothing was written through an
// output pointer, and what the call allocated and freed. The raising lines
// are read from the driver's source when the fuzzer starts.
//
// A difference aborts with a report of the calls that led to it, which
// libFuzzer records as a crash; so does anything the sanitizers catch.
//
// Input format, read front to back (bytes past the end read as 0):
//   step      := op:u8 args...        op % 35; 0..32 the functions in the
//                                     order of VISTREL_FOR_EACH_FUNCTION,
//                                     33 switch allocation failures, 34 the
//                                     host allocates a record
//   handle    := kind:u8 [...]        kind % 4: 0 null; 1 a host record,
//                                     then index:u8; 2 a made-up address,
//                                     then u64; 3 a record already deleted
//   output    := kind:u8 [u64]        kind % 3: 0 null; 1 guarded memory;
//                                     2 a made-up address, then u64
//   integers are little-endian i32, doubles a u64 bit pattern; allocation
//   failures take one byte, on when odd.
// fuzz/make_corpus.py writes the seeds in this format.

#include <array>
#include <cerrno>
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

#include "vistrel_host.hpp"
#include "vistrel.h"

// ---- Allocation interposer ---------------------------------------------
//
// AddressSanitizer defines malloc and its kin as weak aliases of its own
// interceptors, so the definitions below take their place for the whole
// process, the driver loaded later included, and forward to the interceptors.
// Outside a driver call they only forward; during one they count, and fail
// when the input has switched allocation failures on.

extern "C" {
void* __interceptor_malloc(std::size_t size);
void* __interceptor_calloc(std::size_t count, std::size_t size);
void* __interceptor_realloc(void* pointer, std::size_t size);
void __interceptor_free(void* pointer);
}

namespace {

struct AllocationLog {
    bool in_driver = false;  // a driver call is in progress
    bool fail = false;       // allocations fail during driver calls
    int mallocs = 0;
    int callocs = 0;
    int reallocs = 0;
    int frees = 0;
    std::size_t calloc_bytes = 0;    // of the last calloc
    void* calloc_result = nullptr;   // of the last calloc
    void* freed = nullptr;           // by the last free
    bool calloc_overflowed = false;  // count * size did not fit
};

// Per thread: libFuzzer's own threads allocate too, and neither count nor
// fail while the fuzzing thread is in a driver call.
constinit thread_local AllocationLog allocations;

bool failing() {
    if (allocations.in_driver && allocations.fail) {
        errno = ENOMEM;
        return true;
    }
    return false;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
    if (allocations.in_driver) {
        ++allocations.mallocs;
    }
    return failing() ? nullptr : __interceptor_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
    if (allocations.in_driver) {
        ++allocations.callocs;
        allocations.calloc_overflowed = size != 0 && count > SIZE_MAX / size;
        allocations.calloc_bytes = count * size;
    }
    void* result = failing() ? nullptr : __interceptor_calloc(count, size);
    if (allocations.in_driver) {
        allocations.calloc_result = result;
    }
    return result;
}

void* realloc(void* pointer, std::size_t size) {
    if (allocations.in_driver) {
        ++allocations.reallocs;
    }
    return failing() ? nullptr : __interceptor_realloc(pointer, size);
}

void free(void* pointer) {
    if (allocations.in_driver) {
        ++allocations.frees;
        allocations.freed = pointer;
    }
    __interceptor_free(pointer);
}

}  // extern "C"

namespace {

// ---- The interface ------------------------------------------------------

enum Function : int {
#define VISTREL_FUZZ_ENUM(name) fn_##name,
    VISTREL_FOR_EACH_FUNCTION(VISTREL_FUZZ_ENUM)
#undef VISTREL_FUZZ_ENUM
        function_count
};
static_assert(function_count == 33, "the interface has 33 functions");

constexpr int op_allocation_failures = function_count;
constexpr int op_new_record = function_count + 1;
constexpr int op_count = function_count + 2;

// The texts of the interface, as the driver's source names them.
enum Text : std::size_t {
    malloc_failed,
    too_high_camera_number,
    negative_camera_number,
    no_context,
    not_implemented,
    text_count
};

constexpr std::array<std::string_view, text_count> text_names = {
    "malloc_failed", "too_high_camera_number", "negative_camera_number", "no_context", "not_implemented"};
constexpr std::array<std::string_view, text_count> texts = {
    "malloc failed", "requested too high camera number", "requested negative camera number",
    "no CamContext specified (NULL argument)", "Function not implemented."};

// How messages name the driver's source file.
constexpr std::string_view message_path = "src/vistrel_blank.cpp";

// ---- Findings ------------------------------------------------------------

// The calls of the current input, latest last, for the report of a finding.
struct Step {
    int op = 0;
    std::uintptr_t handle = 0;
    std::int64_t argument = 0;
    bool fail_allocations = false;
};
std::vector<Step> steps;

const char* op_name(int op) {
    if (op < function_count) {
        return vistrel_host::function_names[op];
    }
    return op == op_allocation_failures ? "(allocation failures)" : "(host allocates a record)";
}

void print_step(const Step& step) {
    std::fprintf(stderr, "  %-48s context %#" PRIxPTR " argument %" PRId64 "%s\n", op_name(step.op), step.handle,
                 step.argument, step.fail_allocations ? " (allocations fail)" : "");
}

// VISTREL_FUZZ_TRACE=1 prints every call as it is checked: for reading what
// an input does.
const bool tracing = std::getenv("VISTREL_FUZZ_TRACE") != nullptr;

[[noreturn]] __attribute__((format(printf, 1, 2))) void finding(const char* format, ...) {
    std::fputs("\n==== vistrel-fuzz: FINDING: ", stderr);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputs("\n==== calls of this input, the last one failed:\n", stderr);
    for (const Step& step : steps) {
        print_step(step);
    }
    std::fflush(stderr);
    std::abort();
}

// ---- Where the driver raises from ------------------------------------------

// lines[function][text]: the source line of the statement in that function
// that raises that text; 0 where it has none.
using RaiseLines = std::array<std::array<int, text_count>, function_count>;

[[noreturn]] void bad_source(const std::string& path, std::size_t line, const std::string& why) {
    std::fprintf(stderr, "vistrel-fuzz: %s:%zu: %s\n", path.c_str(), line, why.c_str());
    std::exit(1);
}

// Reads the driver's source and finds, in the body of each exported function,
// its raising statements: RETURN_IF_NO_CONTEXT(...) raises no_context,
// RAISE_ERROR(text) raises text. A body runs from the line declaring the
// function to the next line that is "}" alone.
RaiseLines read_raise_lines(const std::string& path) {
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "vistrel-fuzz: cannot read the driver's source %s (set VISTREL_DRIVER_SOURCE)\n",
                     path.c_str());
        std::exit(1);
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line.substr(0, line.find("//")));
    }

    RaiseLines raise_lines{};
    std::array<bool, function_count> seen{};
    for (std::size_t at = 0; at < lines.size(); ++at) {
        const std::string& line = lines[at];
        if (!line.starts_with("VISTREL_API ")) {
            continue;
        }
        const std::size_t paren = line.find('(');
        const std::size_t space = line.rfind(' ', paren);
        if (paren == std::string::npos || space == std::string::npos) {
            bad_source(path, at + 1, "cannot tell which function this line declares");
        }
        const std::string name = line.substr(space + 1, paren - space - 1);
        int function = 0;
        while (function < function_count && name != vistrel_host::function_names[function]) {
            ++function;
        }
        if (function == function_count) {
            bad_source(path, at + 1, "exports " + name + ", which is not a function of the interface");
        }
        seen[static_cast<std::size_t>(function)] = true;

        std::size_t end = at;
        if (line.find('}') == std::string::npos) {
            while (end < lines.size() && lines[end] != "}") {
                ++end;
            }
        }
        for (std::size_t body = at; body <= end && body < lines.size(); ++body) {
            const std::string& statement = lines[body];
            std::optional<Text> text;
            if (statement.find("RETURN_IF_NO_CONTEXT(") != std::string::npos) {
                text = no_context;
            } else if (const std::size_t raise = statement.find("RAISE_ERROR("); raise != std::string::npos) {
                const std::size_t from = raise + std::strlen("RAISE_ERROR(");
                const std::string text_name = statement.substr(from, statement.find(')', from) - from);
                for (std::size_t t = 0; t < text_count; ++t) {
                    if (text_name == text_names[t]) {
                        text = static_cast<Text>(t);
                    }
                }
                if (!text) {
                    bad_source(path, body + 1, "raises " + text_name + ", which is not a text of the interface");
                }
            }
            if (text) {
                int& slot = raise_lines[static_cast<std::size_t>(function)][*text];
                if (slot != 0) {
                    bad_source(path, body + 1, name + " raises one text from two lines; a message cannot tell which");
                }
                slot = static_cast<int>(body + 1);
            }
        }
        at = end;
    }

    // Every raising statement has a line of its own: the line tells which
    // call failed and why.
    std::vector<int> used;
    for (int function = 0; function < function_count; ++function) {
        if (!seen[static_cast<std::size_t>(function)]) {
            bad_source(path, 0, std::string("does not define ") + vistrel_host::function_names[function]);
        }
        for (const int line : raise_lines[static_cast<std::size_t>(function)]) {
            if (line == 0) {
                continue;
            }
            for (const int other : used) {
                if (other == line) {
                    bad_source(path, static_cast<std::size_t>(line), "two raising statements share this line");
                }
            }
            used.push_back(line);
        }
    }
    return raise_lines;
}

// ---- The driver and the model of its error state -------------------------

struct Fuzzer {
    std::optional<vistrel_host::DriverLibrary> library;
    vistrel_host::DriverFunctions driver;
    RaiseLines raise_lines{};

    // The model: what the driver's error state must be.
    std::int32_t code = 0;
    std::string text;  // "" before the first failure

    const char* error_text = nullptr;   // the driver's buffer, the same on every call
    const char* driver_name = nullptr;  // likewise
};

Fuzzer fuzzer;

// The message `function` must leave when it raises `text`.
std::string message_of(int function, Text text) {
    const int line = fuzzer.raise_lines[static_cast<std::size_t>(function)][text];
    if (line == 0) {
        finding("%s raised \"%.*s\" in the model, but its source has no statement raising it",
                vistrel_host::function_names[function], static_cast<int>(texts[text].size()), texts[text].data());
    }
    std::string message(message_path);
    message += " (" + std::to_string(line) + "): ";
    message += texts[text];
    message += '\n';
    return message;
}

// The host's memory that output pointers may point into; the driver must
// leave every byte of it as it is.
constexpr unsigned char guard_byte = 0xA5;
alignas(16) std::array<unsigned char, 256> guarded;

// Brackets one call into the driver: counts what it allocates and frees, and
// makes allocations fail when the input asked for it.
struct DriverCall {
    explicit DriverCall(bool fail) {
        allocations = AllocationLog{};
        allocations.fail = fail;
        allocations.in_driver = true;
    }
    ~DriverCall() { allocations.in_driver = false; }
    DriverCall(const DriverCall&) = delete;
    DriverCall& operator=(const DriverCall&) = delete;
};

// What a call is expected to allocate: nothing, or the record of
// new_CamContext, freed again before it returns.
enum class Allocates { nothing, a_record, frees_the_context };

void check_allocations(int function, Allocates expected, const void* context, bool failed_allocation) {
    const AllocationLog& log = allocations;
    const char* name = vistrel_host::function_names[function];
    if (log.mallocs != 0 || log.reallocs != 0) {
        finding("%s called malloc %d and realloc %d times", name, log.mallocs, log.reallocs);
    }
    switch (expected) {
        case Allocates::nothing:
            if (log.callocs != 0 || log.frees != 0) {
                finding("%s called calloc %d and free %d times; it must allocate and free nothing", name, log.callocs,
                        log.frees);
            }
            break;
        case Allocates::a_record:
            if (log.callocs != 1) {
                finding("%s called calloc %d times; it allocates its record with one calloc", name, log.callocs);
            }
            if (log.calloc_overflowed || log.calloc_bytes < sizeof(CamContext)) {
                finding("%s asked calloc for %zu bytes, less than a CamContext (%zu)", name, log.calloc_bytes,
                        sizeof(CamContext));
            }
            if (failed_allocation ? log.frees != 0 : (log.frees != 1 || log.freed != log.calloc_result)) {
                finding("%s freed %d times (last %p) after calloc gave %p", name, log.frees, log.freed,
                        log.calloc_result);
            }
            break;
        case Allocates::frees_the_context:
            if (log.callocs != 0 || log.frees != 1 || log.freed != context) {
                finding("%s called calloc %d and free %d times (last %p); it must free the context %p once", name,
                        log.callocs, log.frees, log.freed, context);
            }
            break;
    }
}

// Compares the driver's error state with the model, after any call.
void check_state(int function) {
    const char* name = vistrel_host::function_names[function];
    const void* end = std::memchr(fuzzer.error_text, '\0', VISTREL_ERROR_TEXT_SIZE);
    if (end == nullptr) {
        finding("after %s the error text has no NUL in its %d bytes", name, VISTREL_ERROR_TEXT_SIZE);
    }
    if (fuzzer.text != fuzzer.error_text) {
        finding("after %s the error text is \"%s\", the model expects \"%s\"", name, fuzzer.error_text,
                fuzzer.text.c_str());
    }
    std::int32_t code = 0;
    {
        DriverCall call(false);
        code = fuzzer.driver.vistrel_have_error();
    }
    check_allocations(fn_vistrel_have_error, Allocates::nothing, nullptr, false);
    if (code != fuzzer.code) {
        finding("after %s vistrel_have_error() is %" PRId32 ", the model expects %" PRId32, name, code, fuzzer.code);
    }
    for (const unsigned char byte : guarded) {
        if (byte != guard_byte) {
            finding("%s wrote to memory an output pointer pointed at", name);
        }
    }
}

// The model's account of a failure.
void raised(int function, Text text) {
    fuzzer.code = -1;
    fuzzer.text = message_of(function, text);
}

// ---- Reading an input -----------------------------------------------------

class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    [[nodiscard]] bool empty() const { return at_ == size_; }

    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

    std::uint64_t u64() {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) {
            value |= std::uint64_t{byte()} << (8 * i);
        }
        return value;
    }

    std::int32_t i32() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value |= std::uint32_t{byte()} << (8 * i);
        }
        return static_cast<std::int32_t>(value);
    }

    double real() {
        const std::uint64_t bits = u64();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The records of the current input: live ones the host owns, and the
// addresses of those it has had the driver delete.
struct Records {
    std::vector<CamContext*> live;
    std::vector<CamContext*> deleted;
};
Records records;

CamContext* new_record() {
    auto* record = static_cast<CamContext*>(std::calloc(1, sizeof(CamContext)));
    if (record == nullptr) {
        std::fputs("vistrel-fuzz: the host is out of memory\n", stderr);
        std::abort();
    }
    records.live.push_back(record);
    return record;
}

CamContext* live_record(std::uint8_t index) {
    constexpr std::size_t most_records = 8;
    if (records.live.empty() || (index >= records.live.size() && records.live.size() < most_records)) {
        return new_record();
    }
    return records.live[index % records.live.size()];
}

std::uintptr_t made_up_address(Input& input) {
    const std::uint64_t value = input.u64();
    return value != 0 ? static_cast<std::uintptr_t>(value) : 1;
}

// A context for a camera operation: any of the four kinds. The driver reads
// none of them.
CamContext* any_context(Input& input) {
    switch (input.byte() % 4) {
        case 1:
            return live_record(input.byte());
        case 2:
            return reinterpret_cast<CamContext*>(made_up_address(input));
        case 3:
            if (!records.deleted.empty()) {
                return records.deleted[input.byte() % records.deleted.size()];
            }
            return reinterpret_cast<CamContext*>(made_up_address(input));
        default:
            return nullptr;
    }
}

// An output pointer: null, into the guarded memory, or made up.
template <typename T>
T* output(Input& input) {
    static_assert(alignof(T) <= 16 && sizeof(T) <= 16);
    switch (input.byte() % 3) {
        case 1:
            return reinterpret_cast<T*>(guarded.data() + 16 * (input.byte() % (guarded.size() / 16)));
        case 2:
            return reinterpret_cast<T*>(made_up_address(input));
        default:
            return nullptr;
    }
}

// ---- Playing the calls ------------------------------------------------------

struct Session {
    bool fail_allocations = false;

    // Makes one call into the driver and checks what it allocated and freed.
    template <typename Call>
    void call(int function, Call&& invoke, Allocates expected = Allocates::nothing, const void* context = nullptr) {
        {
            DriverCall bracket(fail_allocations);
            invoke();
        }
        check_allocations(function, expected, context, fail_allocations);
    }

    // A camera operation: the null-context error for a null context,
    // "Function not implemented." for any other.
    template <typename Call>
    void camera_operation(int function, CamContext* context, Call&& invoke) {
        steps.back().handle = reinterpret_cast<std::uintptr_t>(context);
        call(function, invoke);
        raised(function, context == nullptr ? no_context : not_implemented);
    }

    void step(Input& input) {
        const int op = input.byte() % op_count;
        steps.push_back({op, 0, 0, fail_allocations});
        const vistrel_host::DriverFunctions& d = fuzzer.driver;
        switch (op) {
            case fn_vistrel_clear_error:
                call(op, [&] { d.vistrel_clear_error(); });
                fuzzer.code = 0;
                break;
            case fn_vistrel_have_error: {
                std::int32_t code = 0;
                call(op, [&] { code = d.vistrel_have_error(); });
                if (code != fuzzer.code) {
                    finding("vistrel_have_error() returned %" PRId32 ", the model expects %" PRId32, code, fuzzer.code);
                }
                break;
            }
            case fn_vistrel_get_error_string: {
                const char* text = nullptr;
                call(op, [&] { text = d.vistrel_get_error_string(); });
                if (text != fuzzer.error_text) {
                    finding("vistrel_get_error_string() returned %p, not its buffer %p", static_cast<const void*>(text),
                            static_cast<const void*>(fuzzer.error_text));
                }
                break;
            }
            case fn_vistrel_get_driver_name: {
                const char* name = nullptr;
                call(op, [&] { name = d.vistrel_get_driver_name(); });
                if (name != fuzzer.driver_name || std::strcmp(name, "blank") != 0) {
                    finding("vistrel_get_driver_name() returned %p (\"%s\"), not %p (\"blank\")",
                            static_cast<const void*>(name), name != nullptr ? name : "(null)",
                            static_cast<const void*>(fuzzer.driver_name));
                }
                break;
            }
            case fn_vistrel_startup:
                call(op, [&] { d.vistrel_startup(); });
                break;
            case fn_vistrel_shutdown:
                call(op, [&] { d.vistrel_shutdown(); });
                break;
            case fn_vistrel_get_num_cameras: {
                std::int32_t count = -1;
                call(op, [&] { count = d.vistrel_get_num_cameras(); });
                if (count != 0) {
                    finding("vistrel_get_num_cameras() returned %" PRId32 ", not 0", count);
                }
                break;
            }
            case fn_vistrel_get_camera_info: {
                const std::int32_t index = input.i32();
                VistrelCameraInfo* info = nullptr;
                switch (input.byte() % 3) {
                    case 1:
                        info = reinterpret_cast<VistrelCameraInfo*>(guarded.data());
                        static_assert(sizeof(VistrelCameraInfo) <= sizeof(guarded));
                        break;
                    case 2:
                        info = reinterpret_cast<VistrelCameraInfo*>(made_up_address(input));
                        break;
                    default:
                        break;
                }
                steps.back().argument = index;
                steps.back().handle = reinterpret_cast<std::uintptr_t>(info);
                call(op, [&] { d.vistrel_get_camera_info(index, info); });
                raised(op, index < 0 ? negative_camera_number : too_high_camera_number);
                break;
            }
            case fn_new_CamContext: {
                const std::int32_t device_number = input.i32();
                const std::int32_t num_buffers = input.i32();
                const std::int32_t mode_number = input.i32();
                steps.back().argument = device_number;
                CamContext* context = nullptr;
                call(
                    op, [&] { context = d.new_CamContext(device_number, num_buffers, mode_number); },
                    Allocates::a_record);
                if (context != nullptr) {
                    finding("new_CamContext(%" PRId32 ", %" PRId32 ", %" PRId32 ") returned %p; it has no camera",
                            device_number, num_buffers, mode_number, static_cast<void*>(context));
                }
                raised(op, fail_allocations    ? malloc_failed
                           : device_number < 0 ? negative_camera_number
                                               : too_high_camera_number);
                break;
            }
            case fn_delete_CamContext: {
                CamContext* context = nullptr;
                if (input.byte() % 2 != 0) {
                    context = live_record(input.byte());
                }
                steps.back().handle = reinterpret_cast<std::uintptr_t>(context);
                delete_context(context);
                break;
            }
            case fn_CamContext_start_camera: {
                CamContext* c = any_context(input);
                camera_operation(op, c, [&] { d.CamContext_start_camera(c); });
                break;
            }
            case fn_CamContext_stop_camera: {
                CamContext* c = any_context(input);
                camera_operation(op, c, [&] { d.CamContext_stop_camera(c); });
                break;
            }
            case fn_CamContext_get_camera_property: {
                CamContext* c = any_context(input);
                const std::int32_t property = input.i32();
                auto* value = output<std::int32_t>(input);
                auto* is_auto = output<std::int32_t>(input);
                camera_operation(op, c, [&] { d.CamContext_get_camera_property(c, property, value, is_auto); });
                break;
            }
            case fn_CamContext_get_camera_property_range: {
                CamContext* c = any_context(input);
                const std::int32_t property = input.i32();
                auto* low = output<std::int32_t>(input);
                auto* high = output<std::int32_t>(input);
                camera_operation(op, c, [&] { d.CamContext_get_camera_property_range(c, property, low, high); });
                break;
            }
            case fn_CamContext_set_camera_property: {
                CamContext* c = any_context(input);
                const std::int32_t property = input.i32();
                const std::int32_t value = input.i32();
                const std::int32_t is_auto = input.i32();
                camera_operation(op, c, [&] { d.CamContext_set_camera_property(c, property, value, is_auto); });
                break;
            }
            case fn_CamContext_grab_next_frame_blocking_with_stride: {
                CamContext* c = any_context(input);
                auto* destination = output<std::uint8_t>(input);
                const std::int32_t stride = input.i32();
                const std::int32_t timeout_ms = input.i32();
                camera_operation(op, c, [&] {
                    d.CamContext_grab_next_frame_blocking_with_stride(c, destination, stride, timeout_ms);
                });
                break;
            }
            case fn_CamContext_grab_next_frame_blocking: {
                CamContext* c = any_context(input);
                auto* destination = output<std::uint8_t>(input);
                const std::int32_t timeout_ms = input.i32();
                camera_operation(op, c, [&] { d.CamContext_grab_next_frame_blocking(c, destination, timeout_ms); });
                break;
            }
            case fn_CamContext_point_next_frame_blocking: {
                CamContext* c = any_context(input);
                auto** frame = output<std::uint8_t*>(input);
                const std::int32_t timeout_ms = input.i32();
                camera_operation(op, c, [&] { d.CamContext_point_next_frame_blocking(c, frame, timeout_ms); });
                break;
            }
            case fn_CamContext_unpoint_frame: {
                CamContext* c = any_context(input);
                camera_operation(op, c, [&] { d.CamContext_unpoint_frame(c); });
                break;
            }
            case fn_CamContext_get_last_timestamp: {
                CamContext* c = any_context(input);
                auto* timestamp = output<double>(input);
                camera_operation(op, c, [&] { d.CamContext_get_last_timestamp(c, timestamp); });
                break;
            }
            case fn_CamContext_get_last_framenumber: {
                CamContext* c = any_context(input);
                auto* number = output<std::int64_t>(input);
                camera_operation(op, c, [&] { d.CamContext_get_last_framenumber(c, number); });
                break;
            }
            case fn_CamContext_get_trigger_source: {
                CamContext* c = any_context(input);
                auto* source = output<std::int32_t>(input);
                camera_operation(op, c, [&] { d.CamContext_get_trigger_source(c, source); });
                break;
            }
            case fn_CamContext_set_trigger_source: {
                CamContext* c = any_context(input);
                const std::int32_t source = input.i32();
                camera_operation(op, c, [&] { d.CamContext_set_trigger_source(c, source); });
                break;
            }
            case fn_CamContext_get_frame_offset: {
                CamContext* c = any_context(input);
                auto* left = output<std::int32_t>(input);
                auto* top = output<std::int32_t>(input);
                camera_operation(op, c, [&] { d.CamContext_get_frame_offset(c, left, top); });
                break;
            }
            case fn_CamContext_set_frame_offset: {
                CamContext* c = any_context(input);
                const std::int32_t left = input.i32();
                const std::int32_t top = input.i32();
                camera_operation(op, c, [&] { d.CamContext_set_frame_offset(c, left, top); });
                break;
            }
            case fn_CamContext_get_frame_size: {
                CamContext* c = any_context(input);
                auto* width = output<std::int32_t>(input);
                auto* height = output<std::int32_t>(input);
                camera_operation(op, c, [&] { d.CamContext_get_frame_size(c, width, height); });
                break;
            }
            case fn_CamContext_set_frame_size: {
                CamContext* c = any_context(input);
                const std::int32_t width = input.i32();
                const std::int32_t height = input.i32();
                camera_operation(op, c, [&] { d.CamContext_set_frame_size(c, width, height); });
                break;
            }
            case fn_CamContext_get_buffer_size: {
                CamContext* c = any_context(input);
                auto* size = output<std::int32_t>(input);
                camera_operation(op, c, [&] { d.CamContext_get_buffer_size(c, size); });
                break;
            }
            case fn_CamContext_get_framerate: {
                CamContext* c = any_context(input);
                auto* framerate = output<double>(input);
                camera_operation(op, c, [&] { d.CamContext_get_framerate(c, framerate); });
                break;
            }
            case fn_CamContext_set_framerate: {
                CamContext* c = any_context(input);
                const double framerate = input.real();
                camera_operation(op, c, [&] { d.CamContext_set_framerate(c, framerate); });
                break;
            }
            case fn_CamContext_get_max_frame_size: {
                CamContext* c = any_context(input);
                auto* width = output<std::int32_t>(input);
                auto* height = output<std::int32_t>(input);
                camera_operation(op, c, [&] { d.CamContext_get_max_frame_size(c, width, height); });
                break;
            }
            case fn_CamContext_get_num_framebuffers: {
                CamContext* c = any_context(input);
                auto* count = output<std::int32_t>(input);
                camera_operation(op, c, [&] { d.CamContext_get_num_framebuffers(c, count); });
                break;
            }
            case fn_CamContext_set_num_framebuffers: {
                CamContext* c = any_context(input);
                const std::int32_t count = input.i32();
                camera_operation(op, c, [&] { d.CamContext_set_num_framebuffers(c, count); });
                break;
            }
            case op_allocation_failures:
                fail_allocations = input.byte() % 2 != 0;
                steps.back().fail_allocations = fail_allocations;
                return;  // no call, nothing to check
            case op_new_record:
                new_record();
                return;
            default:
                finding("op %d has no case", op);
        }
        check_state(op);
        if (tracing) {
            print_step(steps.back());
        }
    }

    // delete_CamContext: the null-context error for null; otherwise it frees
    // the record and raises nothing.
    void delete_context(CamContext* context) {
        if (context == nullptr) {
            call(fn_delete_CamContext, [&] { fuzzer.driver.delete_CamContext(nullptr); });
            raised(fn_delete_CamContext, no_context);
            return;
        }
        call(
            fn_delete_CamContext, [&] { fuzzer.driver.delete_CamContext(context); }, Allocates::frees_the_context,
            context);
        std::erase(records.live, context);
        records.deleted.push_back(context);
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    const char* source = std::getenv("VISTREL_DRIVER_SOURCE");
    fuzzer.raise_lines = read_raise_lines(source != nullptr ? source : VISTREL_DRIVER_SOURCE);

    const char* driver = std::getenv("VISTREL_DRIVER");
    const std::string path =
        driver != nullptr ? driver : vistrel_host::blank_driver_beside(vistrel_host::executable_path());
    std::string error;
    fuzzer.library = vistrel_host::DriverLibrary::load(path, error);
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

    // A freshly loaded driver has recorded no failure and has an empty text.
    steps.push_back({fn_vistrel_get_error_string, 0, 0, false});
    {
        DriverCall call(false);
        fuzzer.error_text = fuzzer.driver.vistrel_get_error_string();
        fuzzer.driver_name = fuzzer.driver.vistrel_get_driver_name();
    }
    if (fuzzer.error_text == nullptr || fuzzer.driver_name == nullptr) {
        finding("the driver returned a null error text or name");
    }
    check_allocations(fn_vistrel_get_error_string, Allocates::nothing, nullptr, false);
    guarded.fill(guard_byte);
    check_state(fn_vistrel_get_error_string);
    steps.clear();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The driver's state lives as long as the process, and so does the model:
    // each input starts where the previous one left off.
    steps.clear();
    records = {};
    Session session;
    Input input(data, size);
    while (!input.empty()) {
        session.step(input);
    }
    // The host hands back every record it still owns.
    session.fail_allocations = false;
    while (!records.live.empty()) {
        steps.push_back({fn_delete_CamContext, reinterpret_cast<std::uintptr_t>(records.live.back()), 0, false});
        session.delete_context(records.live.back());
        check_state(fn_delete_CamContext);
    }
    return 0;
}
