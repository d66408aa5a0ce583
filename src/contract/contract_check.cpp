// SPDX-License-Identifier: MIT
#include "contract_check.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "bounded_worker.hpp"
#include "interface_table.hpp"
#include "vistrel.h"

namespace vistrel_probe {
namespace {

using vistrel_host::Call;
using vistrel_host::DriverFunctions;
using vistrel_host::FunctionEntry;
using vistrel_host::Result;

// The error every function given a null context raises.
constexpr std::string_view null_context_text = "no CamContext specified (NULL argument)";

// The bytes of the largest output of any function, and the value every
// output byte holds before a call: a call that writes through an output is
// seen by the bytes it changed.
constexpr std::size_t output_bytes = [] {
    // The largest of the sizes, so that one buffer size fits each output of each function. With
    // outputs of 4, 16 and 8 bytes the result would be 16.
    std::size_t most = 0;
    for (const FunctionEntry& entry : vistrel_host::interface_functions) {
        for (const std::size_t size : entry.output_sizes) {
            most = std::max(most, size);
        }
    }
    return most;
}();
// The value is not zero, so that a driver which clears its output to zeros is seen to have written
// it.
constexpr unsigned char untouched = 0xA5;

// The table's entry for a function the check calls by name; a name the
// interface lacks fails the build, since a null entry is no constant.
consteval const FunctionEntry& function(std::string_view name) { return *vistrel_host::find_function(name); }

// Everything one call touches: the worker thread shares it with the checker,
// because a call that overruns its bound may still write after the checker
// has given up on it.
struct CallRecord {
    // A copy of the function table, not a reference to the checker's, so that a call still running
    // after the checker has moved on depends on nothing but this record.
    DriverFunctions driver;
    const FunctionEntry* function = nullptr;  // null: the error state is only read
    bool clear_first = true;
    Call call;
    std::array<std::array<unsigned char, output_bytes>, vistrel_host::max_outputs> outputs{};
    Result result;
    std::int32_t code = 0;
    const char* text_pointer = nullptr;
    // Starts as all zeros and stays so when the driver gives a null message pointer. Such a call
    // then shows an empty text with `terminated` false.
    std::array<char, VISTREL_ERROR_TEXT_SIZE> text{};
    bool terminated = false;  // a NUL within the text's bytes
};

// What the checker saw of one call.
struct Observation {
    std::string what;  // the call, as the details name it
    // With `overran` this tells three outcomes apart: returned; overran, when both the call was
    // made and the bound passed; and neither, when an earlier call had blocked and this one was
    // not made. The fields below `overran` mean something only when this is true.
    bool returned = false;
    bool overran = false;  // this call was made, and did not return within the bound
    Result result;
    std::int32_t code = 0;  // vistrel_have_error() after the call
    const char* text_pointer = nullptr;
    std::string text;         // the message up to its NUL
    bool terminated = false;  // the NUL came within VISTREL_ERROR_TEXT_SIZE bytes
    bool wrote_outputs = false;
};

// The message as the details show it: quoted, its newlines as \n.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// "<file> (<line>): <text>\n", with a file, a line number and a text.
bool has_message_form(std::string_view message) {
    // The shortest string let through is one character and the newline. The newline must be the
    // last character and, by the next test, the only one, so a message of two lines is refused.
    if (message.size() < 2 || message.back() != '\n') {
        return false;
    }
    const std::string_view body = message.substr(0, message.size() - 1);
    if (body.find('\n') != std::string_view::npos) {
        return false;
    }
    // A file name may itself contain " (", so each occurrence is tried until one is followed by
    // digits and "): ". In "my (old).c (3): x" the first has no digit after it and the second
    // matches.
    for (std::size_t at = body.find(" ("); at != std::string_view::npos; at = body.find(" (", at + 1)) {
        std::size_t end = at + 2;
        while (end < body.size() && body[end] >= '0' && body[end] <= '9') {
            ++end;
        }
        // The file needs at least one character before " (", the number at least one digit, and
        // the text at least one character after "): ". For "a.c (12): x", `at` is 3, the digits
        // end at 7, and the size 11 is more than 7 + 3, so it passes; without the x the size is 10
        // and it fails.
        if (at > 0 && end > at + 2 && body.substr(end).starts_with("): ") && body.size() > end + 3) {
            return true;
        }
    }
    return false;
}

// One clause as it is being checked: it fails on its first failure, and the
// detail tells that one and how many more there were.
class Clause {
  public:
    Clause(std::string name, std::string statement) {
        result_.name = std::move(name);
        result_.statement = std::move(statement);
    }

    void fail(const std::string& why) {
        if (result_.passed) {
            result_.passed = false;
            result_.detail = why;
        }
        ++failures_;
    }

    // A call the clause could not make, because an earlier one had not
    // returned: the clause fails unchecked.
    void not_checked(const std::string& blocked) {
        // Only the first unmade call may set the detail, and only when nothing failed before it.
        // The count is taken back because an unmade call is no failure of its own, so finish()
        // does not report it as one of the "more".
        if (result_.passed) {
            fail("not checked: " + blocked + " had not returned");
            --failures_;
        }
        // The name is kept for finish(), which may have to say after which call the others were
        // not made.
        blocked_ = blocked;
        ++unchecked_;
    }

    [[nodiscard]] bool passed() const { return result_.passed; }

    // Builds the final detail and moves the result out, so it is the last call made on a clause.
    // The detail holds the first failure; three failures add " (and 2 more)".
    ClauseResult finish() {
        if (failures_ > 1) {
            result_.detail += " (and " + std::to_string(failures_ - 1) + " more)";
        }
        // Skipped when the clause has nothing but unmade calls, since its detail already says "not
        // checked". Otherwise the number of unmade calls is added, and the blocked call is named
        // again only if the detail does not already begin with it.
        if (failures_ > 0 && unchecked_ > 0) {
            result_.detail += ", and " + std::to_string(unchecked_) + " calls after " +
                              (result_.detail.starts_with(blocked_) ? std::string("it") : blocked_) + " were not made";
        }
        return std::move(result_);
    }

  private:
    ClauseResult result_;
    int failures_ = 0;
    int unchecked_ = 0;
    std::string blocked_;
};

// Runs the clauses over one driver. Every call into the driver goes through observe(), which makes
// it on the worker and keeps the observation in `calls_` if it returned. The first call that does
// not return is named in `blocked_`, and from then on no further call is made. `count_`, learnt by
// the count clause, decides which camera numbers the later refusals try, so the clauses depend on
// the order in which run() takes them.
class Checker {
  public:
    Checker(const vistrel_host::DriverLibrary& library, std::chrono::milliseconds bound)
        : library_(library), worker_(bound) {}

    // The order matters. The fresh state must be read before any other call can change it, the
    // count must be known before the refusals are tried, and the last three clauses make no calls
    // but judge what the earlier ones left in `calls_` and `blocked_`.
    std::vector<ClauseResult> run() {
        std::vector<ClauseResult> clauses;
        clauses.push_back(exports());
        clauses.push_back(fresh_state());
        // Startup belongs to no clause of its own, but its observation is kept, so its message,
        // its error pointer and its time are judged at the end.
        call_if_exported(function("vistrel_startup"), "vistrel_startup()");
        clauses.push_back(driver_name());
        clauses.push_back(camera_count());
        clauses.push_back(clear());
        clauses.push_back(camera_info_refusals());
        clauses.push_back(context_refusals());
        clauses.push_back(null_context());
        call_if_exported(function("vistrel_shutdown"), "vistrel_shutdown()");
        // Over every call made above.
        clauses.push_back(message_form());
        clauses.push_back(error_text());
        clauses.push_back(no_blocking());
        return clauses;
    }

    // Must be asked while the checker exists, since the worker that knows the answer is destroyed
    // with it.
    [[nodiscard]] bool driver_still_running() const { return worker_.lost(); }

  private:
    [[nodiscard]] const DriverFunctions& driver() const { return library_.functions(); }

    // Fails `clause` for each function of `names` the driver lacks; true when
    // it has them all.
    bool needs(Clause& clause, std::initializer_list<const FunctionEntry*> functions) const {
        // The loop does not stop at the first missing function, so that each one is counted as a
        // failure of the clause.
        bool all = true;
        for (const FunctionEntry* entry : functions) {
            if (!entry->exported(driver())) {
                clause.fail(std::string(entry->name) + " is not exported, so this is not checked");
                all = false;
            }
        }
        return all;
    }

    bool needs_error_state(Clause& clause) const {
        return needs(clause, {&function("vistrel_clear_error"), &function("vistrel_have_error"),
                              &function("vistrel_get_error_string")});
    }

    // Makes one call on the worker: clears the error state (when asked),
    // calls `entry` (when given) with `call`, its outputs pointing at bytes
    // that hold `untouched`, then reads the error state. Every call is kept
    // for the clauses over all calls.
    Observation observe(const FunctionEntry* entry, const Call& call, std::string what, bool clear_first = true) {
        // Calls through the table without testing its pointers, so the caller must first make sure
        // that `entry` and the error functions used here are exported. With a null `entry` only
        // the error state is read, or cleared and then read. The result is complete only if
        // `returned` is true.
        auto record = std::make_shared<CallRecord>();
        record->driver = driver();
        record->function = entry;
        record->clear_first = clear_first;
        record->call = call;
        // All the slots are filled, but only the first `output_count` are then handed to the
        // function; any other output pointers stay as the caller's `call` had them.
        for (auto& bytes : record->outputs) {
            bytes.fill(untouched);
        }
        for (std::size_t i = 0; entry != nullptr && i < entry->output_count; ++i) {
            record->call.outputs.at(i) = record->outputs.at(i).data();
        }

        Observation seen;
        seen.what = std::move(what);
        // Once a call has blocked, nothing more is sent to the worker. The observation then goes
        // back with both `returned` and `overran` false, which not_returned() reads as a call that
        // was not made.
        if (blocked_.empty()) {
            // The lambda holds the record by shared pointer and captures nothing else, so the
            // record outlives this function if the call returns late.
            seen.returned = worker_.run([record] {
                const DriverFunctions& d = record->driver;
                // Without this an error raised by an earlier call would still be set and would be
                // taken for one of this call. The fresh-state clause turns it off, because
                // clearing would hide the state it wants to see.
                if (record->clear_first) {
                    d.vistrel_clear_error();
                }
                if (record->function != nullptr) {
                    record->result = record->function->call(d, record->call);
                }
                // The error state is read in the same job, straight after the call, so no other
                // call of the checker can come between the two.
                record->code = d.vistrel_have_error();
                record->text_pointer = d.vistrel_get_error_string();
                if (record->text_pointer != nullptr) {
                    // The header promises this many bytes; read no further.
                    const std::span<const char> text(record->text_pointer, record->text.size());
                    // Copies up to and including the first NUL, or the whole
                    // VISTREL_ERROR_TEXT_SIZE bytes if there is none, in which case `terminated`
                    // stays false.
                    for (std::size_t i = 0; i < text.size() && !record->terminated; ++i) {
                        record->text.at(i) = text[i];
                        record->terminated = text[i] == '\0';
                    }
                }
            });
            if (!seen.returned) {
                seen.overran = true;
                // From here on this name stops every later call and is what the clauses report as
                // the cause.
                blocked_ = seen.what;
            }
        }
        // The record is read only after the worker has finished with it. After an overrun the
        // worker may still be writing to it, so nothing is taken from it.
        if (seen.returned) {
            seen.result = record->result;
            seen.code = record->code;
            seen.text_pointer = record->text_pointer;
            seen.terminated = record->terminated;
            const std::string_view text(record->text.data(), record->text.size());
            // With no NUL in the array, find() gives npos and substr() takes all of it, so the
            // text is then the full buffer and not an empty one.
            seen.text = std::string(text.substr(0, text.find('\0')));
            for (std::size_t i = 0; entry != nullptr && i < entry->output_count; ++i) {
                const auto& bytes = record->outputs.at(i);
                // Compares only as many bytes as the table gives for this output, since the buffer
                // is as long as the largest output of any function. One changed byte in one output
                // is enough.
                seen.wrote_outputs =
                    seen.wrote_outputs || std::any_of(bytes.begin(), bytes.begin() + entry->output_sizes.at(i),
                                                      [](unsigned char byte) { return byte != untouched; });
            }
            // Only calls that returned are kept, so the closing clauses can use the fields of each
            // entry without testing `returned`.
            calls_.push_back(seen);
        }
        return seen;
    }

    // Fails `clause` for a call that did not return: this one overran the
    // bound, or an earlier one had and it was not made.
    void not_returned(Clause& clause, const Observation& seen) const {
        if (seen.overran) {
            clause.fail(seen.what + " did not return within " + std::to_string(worker_.bound().count()) + " ms");
        } else {
            clause.not_checked(blocked_);
        }
    }

    void call_if_exported(const FunctionEntry& entry, const std::string& what) {
        // The error functions are needed too, because observe() calls them around every call. If
        // any is missing the call is left out without a failure here; the clauses that need those
        // functions report them.
        if (entry.exported(driver()) && has_error_state()) {
            observe(&entry, {}, what);
        }
    }

    [[nodiscard]] bool has_error_state() const {
        return driver().vistrel_clear_error != nullptr && driver().vistrel_have_error != nullptr &&
               driver().vistrel_get_error_string != nullptr;
    }

    // The camera numbers no driver accepts: negative ones, and from the
    // count it reports on.
    [[nodiscard]] std::vector<std::int32_t> refused_numbers() const {
        // For a count of 2 the numbers are -1, -2147483648, 2 and 2147483647; cameras are numbered
        // from 0, so 2 is the first one past the end. With no count, or a negative one, the count
        // itself is left out and three numbers remain.
        std::vector<std::int32_t> numbers = {-1, std::numeric_limits<std::int32_t>::min()};
        if (count_ && *count_ >= 0) {
            numbers.push_back(*count_);
        }
        // A count equal to the largest 32-bit value was added just above, and this keeps it from
        // being tried twice.
        if (!count_ || *count_ != std::numeric_limits<std::int32_t>::max()) {
            numbers.push_back(std::numeric_limits<std::int32_t>::max());
        }
        return numbers;
    }

    [[nodiscard]] std::string refused_numbers_text() const {
        std::string text;
        const std::vector<std::int32_t> numbers = refused_numbers();
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            // Puts nothing before the first number, " and " before the last and a comma before the
            // others, as in "-1, -2147483648, 2 and 2147483647".
            text += (i == 0 ? "" : i + 1 == numbers.size() ? " and " : ", ") + std::to_string(numbers[i]);
        }
        return text;
    }

    // A refusal is a raise: the code -1 and a message.
    void expect_raise(Clause& clause, const Observation& seen) const {
        // The tests go from the least to the most specific: without a return there is no code to
        // judge, and without the code -1 the message may be one left by an earlier call.
        if (!seen.returned) {
            not_returned(clause, seen);
        } else if (seen.code != -1) {
            clause.fail(seen.what + ": the error code is " + std::to_string(seen.code) + ", not -1");
        } else if (seen.text.empty()) {
            clause.fail(seen.what + ": the code is -1, but the message is empty");
        }
    }

    // ---- The clauses ---------------------------------------------------

    [[nodiscard]] ClauseResult exports() const {
        Clause clause("exports", "the driver exports all " + std::to_string(vistrel_host::function_count) +
                                     " functions of the interface");
        const std::vector<std::string>& missing = library_.missing();
        if (!missing.empty()) {
            std::string names;
            for (const std::string& name : missing) {
                names += (names.empty() ? "" : ", ") + name;
            }
            clause.fail(std::to_string(missing.size()) + " missing: " + names);
        }
        return clause.finish();
    }

    ClauseResult fresh_state() {
        Clause clause("fresh-state", "before any call fails, the error code is 0 and the message \"\"");
        // Asks for two error functions, not three: with `clear_first` false, observe() never calls
        // vistrel_clear_error, so a driver that lacks it can still be judged here.
        if (needs(clause, {&function("vistrel_have_error"), &function("vistrel_get_error_string")})) {
            const Observation seen = observe(nullptr, {}, "the error state before any call", false);
            if (!seen.returned) {
                not_returned(clause, seen);
            } else if (seen.code != 0 || !seen.text.empty()) {
                clause.fail("the code is " + std::to_string(seen.code) + " and the message " + quoted(seen.text));
            }
        }
        return clause.finish();
    }

    ClauseResult driver_name() {
        Clause clause("name",
                      "vistrel_get_driver_name gives a text that is not empty, the same pointer and text on every "
                      "call");
        if (needs_error_state(clause) && needs(clause, {&function("vistrel_get_driver_name")})) {
            const FunctionEntry& entry = function("vistrel_get_driver_name");
            const Observation first = observe(&entry, {}, "vistrel_get_driver_name()");
            // The text is copied before the second call. The driver may rewrite the same buffer,
            // and comparing the pointers alone would not show that.
            const std::string first_text = first.returned && first.result.text != nullptr ? first.result.text : "";
            const Observation second = observe(&entry, {}, "vistrel_get_driver_name(), again");
            if (!first.returned || !second.returned) {
                // If the first call overran, the second was not made, so the first is the one to
                // report.
                not_returned(clause, first.returned ? second : first);
            } else if (first.result.text == nullptr) {
                clause.fail("the name is a null pointer");
            } else if (first_text.empty()) {
                clause.fail("the name is empty");
            } else if (second.result.text != first.result.text) {
                clause.fail("the second call gives another pointer");
            } else if (first_text != second.result.text) {
                // Reached only when both pointers are equal and not null, so the second text can
                // be read. It is compared with the copy taken after the first call.
                clause.fail("the text changed from " + quoted(first_text) + " to " + quoted(second.result.text));
            }
        }
        return clause.finish();
    }

    ClauseResult camera_count() {
        Clause clause("count", "vistrel_get_num_cameras gives a count of at least 0");
        if (needs_error_state(clause) && needs(clause, {&function("vistrel_get_num_cameras")})) {
            const Observation seen = observe(&function("vistrel_get_num_cameras"), {}, "vistrel_get_num_cameras()");
            if (!seen.returned) {
                not_returned(clause, seen);
            } else {
                // Kept even when it is negative and the clause fails; refused_numbers() tests the
                // sign before it uses the count.
                count_ = seen.result.integer;
                if (*count_ < 0) {
                    clause.fail("the count is " + std::to_string(*count_));
                }
            }
        }
        return clause.finish();
    }

    ClauseResult clear() {
        Clause clause("clear", "after a failure, vistrel_clear_error sets the error code to 0 and leaves the message");
        if (needs_error_state(clause) && needs(clause, {&function("vistrel_get_camera_info")})) {
            Call call;
            // Camera number -1 is refused whatever the count is, so it serves as a failure that
            // can be raised on purpose.
            call.arguments.integers[0] = -1;
            const Observation failure =
                observe(&function("vistrel_get_camera_info"), call, "vistrel_get_camera_info with camera number -1");
            // With no function given, observe() only clears and reads, so what it sees is the
            // effect of vistrel_clear_error alone. If the first call raised nothing there is
            // nothing to clear, and an empty observation stands in its place.
            const Observation cleared = failure.returned && failure.code == -1
                                            ? observe(nullptr, {}, "vistrel_clear_error() after a failure")
                                            : Observation{};
            // The empty observation also has `returned` false, so `cleared` is looked at only when
            // the failure really was raised. Otherwise a driver that raised nothing would be
            // reported as one that did not return.
            if (!failure.returned || (failure.code == -1 && !cleared.returned)) {
                not_returned(clause, failure.returned ? cleared : failure);
            } else if (failure.code != -1) {
                clause.fail("not checked: " + failure.what + " raised nothing to clear");
            } else if (cleared.code != 0) {
                clause.fail("the error code is " + std::to_string(cleared.code) + " after vistrel_clear_error()");
            } else if (cleared.text != failure.text) {
                clause.fail("the message changed from " + quoted(failure.text) + " to " + quoted(cleared.text));
            }
        }
        return clause.finish();
    }

    // Calls `entry` (vistrel_get_camera_info or new_CamContext) with each
    // camera number it must refuse: every call raises, and `also` checks what
    // else a call that returned did.
    template <typename Also>
    ClauseResult refusals(const char* clause_name, const FunctionEntry& entry, const char* effect, Also also) {
        const std::string name(entry.name);
        // The statement lists the numbers, so it must be built after the count clause has run;
        // both it and the loop below get them from refused_numbers() and so agree.
        Clause clause(clause_name, name + " refuses camera numbers " + refused_numbers_text() + ": " + effect);
        if (needs_error_state(clause) && needs(clause, {&entry})) {
            for (const std::int32_t number : refused_numbers()) {
                Call call;
                call.arguments.integers[0] = number;
                const Observation seen = observe(&entry, call, name + " with camera number " + std::to_string(number));
                expect_raise(clause, seen);
                // `also` reads the result and the outputs, which hold nothing of the driver's when
                // the call did not return.
                if (seen.returned) {
                    also(clause, seen);
                }
            }
        }
        return clause.finish();
    }

    ClauseResult camera_info_refusals() {
        return refusals("camera-info", function("vistrel_get_camera_info"), "it raises and writes nothing",
                        [](Clause& clause, const Observation& seen) {
                            if (seen.wrote_outputs) {
                                clause.fail(seen.what + ": it wrote through its info");
                            }
                        });
    }

    ClauseResult context_refusals() {
        return refusals("new-context", function("new_CamContext"), "it raises and returns null",
                        [this](Clause& clause, const Observation& seen) {
                            if (seen.result.context == nullptr) {
                                return;
                            }
                            clause.fail(seen.what + ": it returned a context");
                            const FunctionEntry& release = function("delete_CamContext");
                            // A context the driver should not have given is handed back so that it
                            // does not stay open. The release goes through observe() like any
                            // other call, so it is bounded and is judged by the closing clauses as
                            // well.
                            if (release.exported(driver())) {
                                Call handback;
                                handback.context = seen.result.context;
                                observe(&release, handback, "delete_CamContext of the context it returned");
                            }
                        });
    }

    ClauseResult null_context() {
        const auto taking =
            std::count_if(std::begin(vistrel_host::interface_functions), std::end(vistrel_host::interface_functions),
                          [](const FunctionEntry& entry) { return entry.takes_context; });
        Clause clause("null-context", "the " + std::to_string(taking) +
                                          " functions that take a context, given a null one, raise " +
                                          quoted(null_context_text) + " and write nothing");
        if (needs_error_state(clause)) {
            for (const FunctionEntry& entry : vistrel_host::interface_functions) {
                if (!entry.takes_context) {
                    continue;
                }
                if (!entry.exported(driver())) {
                    clause.fail(std::string(entry.name) + " is not exported");
                    continue;
                }
                // A wait for ever, where the function waits: with no context
                // it has nothing to wait for.
                Call call;
                // A negative `timeout_argument` marks a function that has no timeout, so it is
                // tested before the cast to an index.
                if (entry.timeout_argument >= 0) {
                    call.arguments.integers.at(static_cast<std::size_t>(entry.timeout_argument)) = VISTREL_WAIT_FOREVER;
                }
                const Observation seen = observe(&entry, call, std::string(entry.name) + " with a null context");
                if (!seen.returned) {
                    not_returned(clause, seen);
                    // The loop goes on after a blocked call. Each later function then comes back
                    // as not made, which gives finish() its count of calls that were left out.
                    continue;
                }
                // Only the end of the message is compared, since the file and line before it
                // differ from driver to driver. The ": " in front makes sure that the text is the
                // whole message and not the tail of a longer one.
                const std::string expected = ": " + std::string(null_context_text) + "\n";
                if (seen.code != -1) {
                    clause.fail(seen.what + ": the error code is " + std::to_string(seen.code) + ", not -1");
                } else if (!seen.text.ends_with(expected)) {
                    clause.fail(seen.what + ": it raised " + quoted(seen.text));
                }
                // Tested apart from the code and the message, so one call can add two failures: a
                // wrong error and a write.
                if (seen.wrote_outputs) {
                    clause.fail(seen.what + ": it wrote through its outputs");
                }
            }
        }
        return clause.finish();
    }

    [[nodiscard]] ClauseResult message_form() const {
        Clause clause("message-form", R"(every message the calls above raised reads "<file> (<line>): <text>\n")");
        bool any = false;
        for (const Observation& seen : calls_) {
            // A code of 0 means the call raised nothing, and the text may then be an old one,
            // since clearing leaves the message in place. A text with no NUL is left to the
            // error-text clause.
            if (seen.code == 0 || !seen.terminated) {
                continue;
            }
            any = true;
            if (!has_message_form(seen.text)) {
                clause.fail(seen.what + ": " + quoted(seen.text));
            }
        }
        // With no message to read the clause would pass without having judged anything, so it
        // fails instead.
        if (!any && clause.passed()) {
            clause.fail("no call raised a message to read");
        }
        return clause.finish();
    }

    [[nodiscard]] ClauseResult error_text() const {
        Clause clause("error-text",
                      "vistrel_get_error_string gives the same pointer after every call, its text NUL-terminated "
                      "within VISTREL_ERROR_TEXT_SIZE (" +
                          std::to_string(VISTREL_ERROR_TEXT_SIZE) + ") bytes");
        const char* first = nullptr;
        for (const Observation& seen : calls_) {
            if (seen.text_pointer == nullptr) {
                clause.fail(seen.what + ": the message is a null pointer");
                continue;
            }
            // The first pointer that is not null becomes the one the others must equal. The
            // pointers are only compared here; the text was already copied when each call was
            // made.
            if (first == nullptr) {
                first = seen.text_pointer;
            } else if (seen.text_pointer != first) {
                clause.fail(seen.what + ": the message moved to another pointer");
            }
            if (!seen.terminated) {
                clause.fail(seen.what + ": no NUL within the message's bytes");
            }
        }
        if (calls_.empty() && clause.passed()) {
            clause.fail("no call was made to read it after");
        }
        return clause.finish();
    }

    ClauseResult no_blocking() {
        Clause clause("no-blocking",
                      "every call above returned within " + std::to_string(worker_.bound().count()) + " ms");
        // At most one call can be named here, because observe() makes no more after the first that
        // overran.
        if (!blocked_.empty()) {
            clause.fail(blocked_ + " did not return within " + std::to_string(worker_.bound().count()) + " ms");
        }
        return clause.finish();
    }

    const vistrel_host::DriverLibrary& library_;
    vistrel_host::BoundedWorker worker_;
    std::vector<Observation> calls_;  // every call that returned
    std::string blocked_;             // the call that did not return, if any
    std::optional<std::int32_t> count_;
};

}  // namespace

std::vector<ClauseResult> check_contract(vistrel_host::DriverLibrary& library, std::chrono::milliseconds bound) {
    std::vector<ClauseResult> clauses;
    bool still_running = false;
    {
        // The inner block destroys the checker and its worker before the library is touched again,
        // so the answer about the running thread is copied out first.
        Checker checker(library, bound);
        clauses = checker.run();
        still_running = checker.driver_still_running();
    }
    if (still_running) {
        // A thread is inside the driver still: unloading it would pull the
        // code from under it.
        library.keep_loaded();
    }
    return clauses;
}

// These must match, in name and order, the clauses that run() pushes; nothing in the code ties the
// two together, so a new clause has to be added in both places.
std::vector<std::string> clause_ids() {
    return {"exports", "fresh-state", "name",         "count",      "clear",      "camera-info",
            "new-context", "null-context", "message-form", "error-text", "no-blocking"};
}

std::optional<ClauseResult> run_clause(vistrel_host::DriverLibrary& library, std::string_view id,
                                       std::chrono::milliseconds bound) {
    // Runs the whole check and picks one result from it, because the clauses rely on calls made by
    // earlier ones. The cost is that of a full check, even for an id that no clause has, which
    // gives nullopt.
    for (ClauseResult& clause : check_contract(library, bound)) {
        if (clause.name == id) {
            return std::move(clause);
        }
    }
    return std::nullopt;
}

std::size_t failed_clauses(const std::vector<ClauseResult>& clauses) {
    // A clause that was not checked because a call had blocked has `passed` false as well, so it
    // is counted here.
    return static_cast<std::size_t>(
        std::count_if(clauses.begin(), clauses.end(), [](const ClauseResult& clause) { return !clause.passed; }));
}

}  // namespace vistrel_probe
