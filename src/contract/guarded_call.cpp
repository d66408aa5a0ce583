// SPDX-License-Identifier: MIT
#include "guarded_call.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "bounded_text.hpp"
#include "guard_pages.hpp"
#include "vistrel.h"

namespace vistrel::contract {
namespace {

using vistrel::host::FunctionEntry;

// Where each output lies in its pages: apart, and aligned for any type.
constexpr std::size_t slot_size = 256;
static_assert(std::all_of(std::begin(vistrel::host::interface_functions), std::end(vistrel::host::interface_functions),
                          [](const FunctionEntry& function) {
                              return std::all_of(function.output_sizes.begin(), function.output_sizes.end(),
                                                 [](std::size_t size) { return size <= slot_size; });
                          }),
              "every output fits its slot");

// Everything one call touches: the worker thread shares it with the caller,
// because a call that overruns its bound may still run after the caller has
// given up on it.
struct CallRecord {
    CallRecord() : outputs(slot_size * vistrel::host::max_outputs), context(sizeof(CamContext)) {}

    vistrel::host::DriverFunctions driver;
    const FunctionEntry* function = nullptr;
    bool clear_first = true;
    vistrel::host::Call call;
    GuardPages outputs;
    GuardPages context;
    vistrel::host::Result result;
    std::int32_t code = 0;
    const char* text_pointer = nullptr;
    // Holds no NUL of its own: `text_size` tells where the message ends.
    std::array<char, VISTREL_ERROR_TEXT_SIZE> text{};
    std::size_t text_size = 0;
    bool terminated = false;
};

void run(CallRecord& record) {
    const vistrel::host::DriverFunctions& d = record.driver;
    const bool error_state =
        d.vistrel_clear_error != nullptr && d.vistrel_have_error != nullptr && d.vistrel_get_error_string != nullptr;
    if (record.clear_first && d.vistrel_clear_error != nullptr) {
        d.vistrel_clear_error();
    }
    if (record.function != nullptr) {
        record.result = record.function->call(d, record.call);
    }
    if (!error_state) {
        return;
    }
    record.code = d.vistrel_have_error();
    record.text_pointer = d.vistrel_get_error_string();
    if (record.text_pointer != nullptr) {
        // The header promises this many bytes; read no further, into the
        // record's own buffer.
        bool cut = false;
        const std::string_view text = error_text_view(record.text_pointer, cut);
        std::copy(text.begin(), text.end(), record.text.begin());
        record.text_size = text.size();
        record.terminated = !cut;
    }
}

}  // namespace

GuardedCaller::GuardedCaller(const vistrel::host::DriverFunctions& driver, std::chrono::milliseconds bound)
    : driver_(driver), worker_(bound) {}

CallSeen GuardedCaller::call(const FunctionEntry* function, const vistrel::host::Call& call, CallOptions options) {
    CallSeen seen;
    if (worker_.lost()) {
        return seen;
    }
    auto record = std::make_shared<CallRecord>();
    record->driver = driver_;
    record->function = function;
    record->clear_first = options.clear_first;
    record->call = call;
    if (function != nullptr) {
        const std::span<std::byte> outputs(record->outputs.data(), record->outputs.size());
        for (std::size_t i = 0; i < function->output_count; ++i) {
            record->call.outputs.at(i) = outputs.empty() ? nullptr : outputs.subspan(slot_size * i).data();
        }
        if (function->takes_context && options.guarded_context) {
            // A record of no type the driver may read: it is never touched.
            record->call.context = static_cast<CamContext*>(static_cast<void*>(record->context.data()));
        }
    }

    seen.made = true;
    seen.returned = worker_.run([record] { run(*record); });
    if (!seen.returned) {
        return seen;
    }
    seen.result = record->result;
    seen.code = record->code;
    seen.text_pointer = record->text_pointer;
    seen.terminated = record->terminated;
    seen.text.assign(record->text.data(), record->text_size);
    seen.read_outputs = record->outputs.touched();
    seen.wrote_outputs = record->outputs.written();
    seen.touched_context = record->context.touched();
    seen.replaced_handler = replaced_fault_handler();
    seen.guards_opened = !record->outputs.sealed() || !record->context.sealed();
    return seen;
}

}  // namespace vistrel::contract
