// SPDX-License-Identifier: MIT
#include "clauses.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <thread>
#include <utility>

#include "bounded_text.hpp"
#include "camera_clauses.hpp"
#include "camera_numbers.hpp"
#include "clause_builder.hpp"
#include "family_texts.hpp"
#include "interface_table.hpp"
#include "message_form.hpp"
#include "process_threads.hpp"
#include "vistrel.h"

namespace vistrel::contract {
namespace {

using vistrel::host::Call;
using vistrel::host::DriverFunctions;
using vistrel::host::FunctionEntry;

// The table's entry for a function the check calls by name; a name the
// interface lacks fails the build, since a null entry is no constant.
consteval const FunctionEntry& function(std::string_view name) { return *vistrel::host::find_function(name); }

// What the checker saw of one call.
struct Observation {
    std::string what;      // the call, as the details name it
    bool overran = false;  // this call was made, and did not return within the bound
    std::string stuck;     // then, what overran it: the call, or the error state's call before or after it
    CallSeen call;
    std::optional<DriverText> refusal;  // the family's text the call must raise, if it names one
};

// What overran the bound in the call `seen` of `entry` (none: only the
// error state was read), as the details name it.
std::string stuck_text(const Observation& seen, const FunctionEntry* entry) {
    const std::string stuck = std::string(seen.call.stuck_in) + "()";
    if (entry != nullptr && seen.call.stuck_in == entry->name) {
        return seen.what;
    }
    if (entry == nullptr) {
        return stuck + ", reading " + seen.what + ",";
    }
    return stuck + (seen.call.stuck_in == "vistrel_clear_error" ? " before " : " after ") + seen.what;
}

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

// The driver's message beside a detail that is not about it, when there is one.
std::string message_beside(const Observation& seen) {
    return seen.call.text.empty() ? "" : ", the message " + quoted(seen.call.text);
}

class Checker {
  public:
    Checker(const vistrel::host::DriverLibrary& library, std::chrono::milliseconds bound)
        : library_(library),
          threads_before_(threads_before_loading() ? threads_before_loading() : thread_count()),
          caller_(library.functions(), bound) {}

    // Runs the clauses `only` names (every clause when it is empty), with
    // the calls of those they need, in the table's order.
    std::vector<ClauseResult> run(std::string_view only);

    [[nodiscard]] bool driver_still_running() const {
        return caller_.lost() || !camera_blocked_.empty() || threads_left() > 0;
    }

  private:
    [[nodiscard]] const DriverFunctions& driver() const { return library_.functions(); }

    // Fails `clause` for each function of `functions` the driver lacks; true
    // when it has them all.
    bool needs(ClauseBuilder& clause, std::initializer_list<const FunctionEntry*> functions) const {
        bool all = true;
        for (const FunctionEntry* entry : functions) {
            if (!entry->exported(driver())) {
                clause.fail(std::string(entry->name) + " is not exported, so this is not checked");
                all = false;
            }
        }
        return all;
    }

    bool needs_error_state(ClauseBuilder& clause) const {
        return needs(clause, {&function("vistrel_clear_error"), &function("vistrel_have_error"),
                              &function("vistrel_get_error_string")});
    }

    // Makes one guarded call of `entry` (when given) and reads the error
    // state. Every call that returned is kept for the clauses over all calls.
    Observation observe(const FunctionEntry* entry, const Call& call, std::string what, bool clear_first = true,
                        std::optional<DriverText> refusal = std::nullopt) {
        Observation seen;
        seen.what = std::move(what);
        if (!camera_blocked_.empty()) {
            return seen;  // not made: a call on camera 0 is still in the driver
        }
        seen.refusal = refusal;
        seen.call = caller_.call(entry, call, {.clear_first = clear_first});
        if (seen.call.made && !seen.call.returned) {
            seen.overran = true;
            seen.stuck = stuck_text(seen, entry);
            blocked_ = seen.stuck;
        }
        if (seen.call.returned) {
            calls_.push_back(seen);
            if (out_of_descriptors_in_.empty() && !descriptor_left()) {
                out_of_descriptors_in_ = seen.what;
            }
        }
        return seen;
    }

    // Fails `clause` for a call that did not return: this one overran the
    // bound, or an earlier one had and it was not made.
    void not_returned(ClauseBuilder& clause, const Observation& seen) const {
        if (seen.overran) {
            clause.fail(seen.stuck + " did not return within " + std::to_string(caller_.bound().count()) + " ms");
        } else {
            clause.not_checked(blocked_);
        }
    }

    void call_if_exported(const FunctionEntry& entry, const std::string& what) {
        if (entry.exported(driver()) && has_error_state()) {
            observe(&entry, {}, what);
        }
    }

    [[nodiscard]] bool has_error_state() const {
        return driver().vistrel_clear_error != nullptr && driver().vistrel_have_error != nullptr &&
               driver().vistrel_get_error_string != nullptr;
    }

    static std::string refused_numbers_text(std::optional<std::int32_t> count) {
        std::string text;
        const std::vector<std::int32_t> numbers = refused_camera_numbers(count);
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            text += (i == 0 ? "" : i + 1 == numbers.size() ? " and " : ", ") + std::to_string(numbers[i]);
        }
        return text;
    }

    // A refusal is a raise: the code -1 and a message.
    void expect_raise(ClauseBuilder& clause, const Observation& seen) const {
        if (!seen.call.returned) {
            not_returned(clause, seen);
        } else if (seen.call.code != -1) {
            clause.fail(seen.what + ": the error code is " + std::to_string(seen.call.code) + ", not -1" +
                        message_beside(seen));
        } else if (seen.call.text.empty()) {
            clause.fail(seen.what + ": the code is -1, but the message is empty");
        }
    }

  public:
    // What the checker knows that a statement names.
    [[nodiscard]] StatementFacts facts() const { return {count_, caller_.bound()}; }

    // ---- The clauses: what each states, and its judge, for the table ----
    // below. Those judged in the parent have their statement here, and
    // their judge in the host that runs the children.
    static std::string exports_statement(const StatementFacts& /*facts*/) {
        return "the driver exports all " + std::to_string(vistrel::host::function_count) +
               " functions of the interface, and nothing else but what the linker adds of its own accord";
    }

    static std::string camera_operations_statement(const StatementFacts& /*facts*/) {
        return "with a camera, each camera operation called on camera 0 returns, and either succeeds or raises in "
               "the message form and writes nothing; " +
               quoted(not_implemented.text) +
               " for one it does not implement, and no text nearly a family text; one that succeeds, called again "
               "after a failure, writes its outputs and leaves the error state as it was";
    }

    static std::string working_camera_statement(const StatementFacts& /*facts*/) {
        return "with a camera, the camera map holds no contradiction: a grab or a point implemented has start and "
               "stop implemented, a point its unpoint, and each setter implemented its getter";
    }

    static std::string unload_statement(const StatementFacts& /*facts*/) {
        return "in every run of the check, unloading the driver (its destructors and atexit handlers) ends, and the "
               "process then exits with status 0";
    }

    static std::string contained_statement(const StatementFacts& /*facts*/) {
        return "in every run of the check, the driver writes nothing to standard output or standard error and "
               "leaves no process behind";
    }

    static std::string fresh_state_statement(const StatementFacts& /*facts*/) {
        return "before any call fails, the error code is 0 and the message \"\"";
    }

    void fresh_state(ClauseBuilder& clause) {
        if (needs(clause, {&function("vistrel_have_error"), &function("vistrel_get_error_string")})) {
            const Observation seen = observe(nullptr, {}, "the error state before any call", false);
            if (!seen.call.returned) {
                not_returned(clause, seen);
            } else if (seen.call.code != 0 || !seen.call.text.empty()) {
                clause.fail("the code is " + std::to_string(seen.call.code) + " and the message " +
                            quoted(seen.call.text));
            }
        }
    }

    static std::string name_statement(const StatementFacts& /*facts*/) {
        return "vistrel_get_driver_name gives a text that is not empty, NUL-terminated within " +
               std::to_string(name_bound) + " bytes and free of control bytes, the same pointer and text on every call";
    }

    void driver_name(ClauseBuilder& clause) {
        if (needs_error_state(clause) && needs(clause, {&function("vistrel_get_driver_name")})) {
            const FunctionEntry& entry = function("vistrel_get_driver_name");
            const Observation first = observe(&entry, {}, "vistrel_get_driver_name()");
            const char* first_pointer = first.call.result.text;
            bool cut = false;
            const std::string first_text = first.call.returned ? read_name(first_pointer, cut) : "";
            const Observation second = observe(&entry, {}, "vistrel_get_driver_name(), again");
            bool second_cut = false;
            const std::string second_text = second.call.returned ? read_name(second.call.result.text, second_cut) : "";
            const std::optional<unsigned char> control = control_byte(first_text);
            if (!first.call.returned || !second.call.returned) {
                not_returned(clause, first.call.returned ? second : first);
            } else if (first_pointer == nullptr) {
                clause.fail("the name is a null pointer");
            } else if (first_text.empty()) {
                clause.fail("the name is empty");
            } else if (cut) {
                clause.fail("no NUL within the first " + std::to_string(name_bound) + " bytes of the name");
            } else if (control) {
                constexpr char digits[] = "0123456789abcdef";
                clause.fail(std::string("the name holds the control byte 0x") + digits[*control >> 4U] +
                            digits[*control & 0x0FU]);
            } else if (second.call.result.text != first_pointer) {
                clause.fail("the second call gives another pointer");
            } else if (first_text != second_text) {
                clause.fail("the text changed from " + quoted(first_text) + " to " + quoted(second_text));
            }
        }
    }

    static std::string count_statement(const StatementFacts& /*facts*/) {
        return "vistrel_get_num_cameras gives a count of at least 0";
    }

    void camera_count(ClauseBuilder& clause) {
        if (needs_error_state(clause) && needs(clause, {&function("vistrel_get_num_cameras")})) {
            const Observation seen = observe(&function("vistrel_get_num_cameras"), {}, "vistrel_get_num_cameras()");
            if (!seen.call.returned) {
                not_returned(clause, seen);
            } else {
                count_ = seen.call.result.integer;
                if (*count_ < 0) {
                    clause.fail("the count is " + std::to_string(*count_));
                }
            }
        }
    }

    static std::string clear_statement(const StatementFacts& /*facts*/) {
        return "after a failure, vistrel_clear_error sets the error code to 0 and leaves the message";
    }

    void clear(ClauseBuilder& clause) {
        if (needs_error_state(clause) && needs(clause, {&function("vistrel_get_camera_info")})) {
            Call call;
            call.arguments.integers[0] = -1;
            const Observation failure =
                observe(&function("vistrel_get_camera_info"), call, "vistrel_get_camera_info with camera number -1");
            const bool raised = failure.call.returned && failure.call.code == -1;
            const Observation cleared =
                raised ? observe(nullptr, {}, "vistrel_clear_error() after a failure") : Observation{};
            if (!failure.call.returned || (raised && !cleared.call.returned)) {
                not_returned(clause, failure.call.returned ? cleared : failure);
            } else if (!raised) {
                clause.fail("not checked: " + failure.what + " raised nothing to clear");
            } else if (cleared.call.code != 0) {
                clause.fail("the error code is " + std::to_string(cleared.call.code) + " after vistrel_clear_error()");
            } else if (cleared.call.text != failure.call.text) {
                clause.fail("the message changed from " + quoted(failure.call.text) + " to " +
                            quoted(cleared.call.text));
            }
        }
    }

    static std::string camera_info_statement(const StatementFacts& facts) {
        return refusals_statement(facts, function("vistrel_get_camera_info"), "it raises and writes nothing");
    }

    void camera_info_refusals(ClauseBuilder& clause) {
        refusals(clause, function("vistrel_get_camera_info"), [](ClauseBuilder& failing, const Observation& seen) {
            if (seen.call.wrote_outputs) {
                failing.fail(seen.what + ": it wrote through its info");
            }
        });
    }

    static std::string new_context_statement(const StatementFacts& facts) {
        return refusals_statement(facts, function("new_CamContext"), "it raises and returns null");
    }

    void context_refusals(ClauseBuilder& clause) {
        refusals(clause, function("new_CamContext"), [this](ClauseBuilder& failing, const Observation& seen) {
            if (seen.call.result.context == nullptr) {
                return;
            }
            failing.fail(seen.what + ": it returned a context");
            const FunctionEntry& release = function("delete_CamContext");
            if (release.exported(driver())) {
                Call handback;
                handback.context = seen.call.result.context;
                observe(&release, handback, "delete_CamContext of the context it returned");
            }
        });
    }

    static std::string null_context_statement(const StatementFacts& /*facts*/) {
        const auto taking =
            std::count_if(std::begin(vistrel::host::interface_functions), std::end(vistrel::host::interface_functions),
                          [](const FunctionEntry& entry) { return entry.takes_context; });
        return "the " + std::to_string(taking) + " functions that take a context, given a null one, raise " +
               quoted(no_context.text) + " and write nothing";
    }

    void null_context(ClauseBuilder& clause) {
        if (!needs_error_state(clause)) {
            return;
        }
        for (const FunctionEntry& entry : vistrel::host::interface_functions) {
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
            if (entry.timeout_argument >= 0) {
                call.arguments.integers.at(static_cast<std::size_t>(entry.timeout_argument)) = VISTREL_WAIT_FOREVER;
            }
            const Observation seen = observe(&entry, call, std::string(entry.name) + " with a null context");
            if (!seen.call.returned) {
                not_returned(clause, seen);
                continue;
            }
            // The text alone: the form of the message is message-form's.
            const std::string expected = ": " + std::string(no_context.text) + "\n";
            if (seen.call.code != -1) {
                clause.fail(seen.what + ": the error code is " + std::to_string(seen.call.code) + ", not -1" +
                            message_beside(seen));
            } else if (!seen.call.text.ends_with(expected)) {
                clause.fail(seen.what + ": it raised " + quoted(seen.call.text));
            }
            if (seen.call.wrote_outputs) {
                clause.fail(seen.what + ": it wrote through its outputs");
            }
        }
    }

    static std::string sticky_statement(const StatementFacts& /*facts*/) {
        return "after a failure, every call that succeeds (the name, the count, opening and deleting camera 0) "
               "leaves the error code at -1 and the message as they were, until vistrel_clear_error";
    }

    void sticky(ClauseBuilder& clause) {
        if (!needs_error_state(clause) ||
            !needs(clause, {&function("vistrel_get_camera_info"), &function("vistrel_get_driver_name"),
                            &function("vistrel_get_num_cameras")})) {
            return;
        }
        // The calls that succeed from a clear state, made again after a
        // failure; for a camera, the context a call opened goes to
        // delete_CamContext, the next call.
        struct Success {
            const FunctionEntry* entry;
            std::string what;
        };
        std::vector<Success> successes;
        for (const char* name : {"vistrel_get_driver_name", "vistrel_get_num_cameras"}) {
            const FunctionEntry& entry = *vistrel::host::find_function(name);
            const Observation seen = observe(&entry, {}, std::string(name) + "()");
            if (!seen.call.returned) {
                not_returned(clause, seen);
                return;
            }
            if (seen.call.code == 0) {
                successes.push_back({&entry, std::string(name) + "()"});
            }
        }
        Call failing;
        failing.arguments.integers[0] = -1;
        const Observation failure =
            observe(&function("vistrel_get_camera_info"), failing, "vistrel_get_camera_info with camera number -1");
        if (!failure.call.returned) {
            not_returned(clause, failure);
            return;
        }
        if (failure.call.code != -1) {
            clause.fail("not checked: " + failure.what + " raised nothing");
            return;
        }
        const auto still_raised = [&](const Observation& seen) {
            if (!seen.call.returned) {
                not_returned(clause, seen);
                return false;
            }
            if (seen.call.code != -1) {
                clause.fail(seen.what + ", which succeeded, set the error code to " + std::to_string(seen.call.code) +
                            " after " + failure.what + " raised " + quoted(failure.call.text));
            } else if (seen.call.text != failure.call.text) {
                clause.fail(seen.what + ", which succeeded, changed the message from " + quoted(failure.call.text) +
                            " to " + quoted(seen.call.text));
            }
            return true;
        };
        // Each call is made after the one before returned.
        const bool lost = std::any_of(successes.begin(), successes.end(), [&](const Success& success) {
            return !still_raised(observe(success.entry, {}, success.what + " after a failure", false));
        });
        if (lost) {
            return;
        }
        if (count_.value_or(0) > 0 && function("new_CamContext").exported(driver()) &&
            function("delete_CamContext").exported(driver())) {
            const Observation opened =
                observe(&function("new_CamContext"), {}, "new_CamContext(0, 0, 0) after a failure", false);
            if (opened.call.returned && opened.call.result.context != nullptr) {
                Call handback;
                handback.context = opened.call.result.context;
                still_raised(opened);
                still_raised(
                    observe(&function("delete_CamContext"), handback, "delete_CamContext after a failure", false));
            } else if (!opened.call.returned) {
                not_returned(clause, opened);
            }
        }
    }

    static std::string family_texts_statement(const StatementFacts& /*facts*/) {
        return "a refused camera number raises the family's text for it, " + quoted(negative_camera_number.text) +
               " or " + quoted(too_high_camera_number.text) +
               ", and no message the calls above raised nearly matches a family text without being it";
    }

    // cppcheck-suppress functionConst ; every judge has the one type the table holds
    void family_texts(ClauseBuilder& clause) {
        for (const Observation& seen : calls_) {
            if (seen.call.code != -1 || !seen.call.terminated) {
                continue;
            }
            // The form is message-form's: a text is read from a message of the form.
            const std::optional<MessageParts> parts = parse_message(seen.call.text);
            if (!parts) {
                continue;
            }
            if (const std::optional<DriverText> nearly = nearly_family_text(parts->text)) {
                clause.fail(seen.what + ": it raised " + quoted(seen.call.text) + ", nearly the family's " +
                            quoted(nearly->text) + " but not it");
            } else if (seen.refusal && parts->text != seen.refusal->text) {
                clause.fail(seen.what + ": it raised " + quoted(seen.call.text) + ", not the family's " +
                            quoted(seen.refusal->text));
            }
        }
    }

    static std::string message_form_statement(const StatementFacts& /*facts*/) {
        return R"(every message the calls above raised reads "<file> (<line>): <text>\n")";
    }

    // cppcheck-suppress functionConst ; every judge has the one type the table holds
    void message_form(ClauseBuilder& clause) {
        bool any = false;
        for (const Observation& seen : calls_) {
            if (seen.call.code == 0 || !seen.call.terminated) {
                continue;
            }
            any = true;
            if (!parse_message(seen.call.text)) {
                clause.fail(seen.what + ": " + quoted(seen.call.text));
            }
        }
        if (!any && clause.passed()) {
            clause.fail("no call raised a message to read");
        }
    }

    static std::string error_text_statement(const StatementFacts& /*facts*/) {
        return "vistrel_get_error_string gives the same pointer after every call, its text "
               "NUL-terminated within VISTREL_ERROR_TEXT_SIZE (" +
               std::to_string(VISTREL_ERROR_TEXT_SIZE) + ") bytes";
    }

    // cppcheck-suppress functionConst ; every judge has the one type the table holds
    void error_text(ClauseBuilder& clause) {
        const char* first = nullptr;
        for (const Observation& seen : calls_) {
            if (seen.call.text_pointer == nullptr) {
                clause.fail(seen.what + ": the message is a null pointer");
                continue;
            }
            if (first == nullptr) {
                first = seen.call.text_pointer;
            } else if (seen.call.text_pointer != first) {
                clause.fail(seen.what + ": the message moved to another pointer");
            }
            if (!seen.call.terminated) {
                clause.fail(seen.what + ": no NUL within the message's bytes");
            }
        }
        if (calls_.empty() && clause.passed()) {
            clause.fail("no call was made to read it after");
        }
    }

    static std::string no_blocking_statement(const StatementFacts& facts) {
        return "every call above returned within " + std::to_string(facts.bound.count()) + " ms";
    }

    void no_blocking(ClauseBuilder& clause) {
        if (!blocked_.empty()) {
            clause.fail(blocked_ + " did not return within " + std::to_string(caller_.bound().count()) + " ms");
        }
    }

    static std::string threads_statement(const StatementFacts& /*facts*/) {
        return "after vistrel_shutdown returns, every thread the driver started has ended";
    }

    // cppcheck-suppress functionConst ; every judge has the one type the table holds
    void threads(ClauseBuilder& clause) {
        if (threads_before_ && !thread_count() && !out_of_descriptors_in_.empty()) {
            clause.fail("not checked: " + out_of_descriptors_in_ +
                        " left the process no descriptor (EMFILE), and the system lists its threads through one");
        } else if (!threads_before_ || !thread_count()) {
            clause.fail("not checked: the system does not list this process's threads");
        } else if (const std::size_t left = threads_left(); left > 0) {
            clause.fail(std::to_string(left) + (left == 1 ? " thread" : " threads") +
                        " of the driver's still ran after vistrel_shutdown()");
        }
    }

    static std::string fault_handlers_statement(const StatementFacts& /*facts*/) {
#if defined(_WIN32)
        return "no call puts an exception handler before the one the probe guards outputs with";
#else
        return "no call replaces the SIGSEGV or SIGBUS handler the probe guards outputs with";
#endif
    }

    // cppcheck-suppress functionConst ; every judge has the one type the table holds
    void fault_handlers(ClauseBuilder& clause) {
        // Once replaced, it stays so for every call after: the first tells.
        const auto replaced = std::find_if(calls_.begin(), calls_.end(), [](const Observation& seen) {
            return seen.call.replaced_handler != nullptr;
        });
        if (replaced != calls_.end()) {
            clause.fail("after " + replaced->what + ", " + replaced->call.replaced_handler);
        }
    }

    static std::string guard_pages_statement(const StatementFacts& /*facts*/) {
        return "after every call, the pages that guard its outputs are still without access, unless it touched them";
    }

    // cppcheck-suppress functionConst ; every judge has the one type the table holds
    void guard_pages(ClauseBuilder& clause) {
        for (const Observation& seen : calls_) {
            if (seen.call.guards_opened) {
                clause.fail(seen.what +
                            ": the pages that guard its outputs were opened by code other than the probe's");
            }
        }
    }

    static std::string frame_buffers_statement(const StatementFacts& /*facts*/) {
        return "with a camera, the buffer size holds a packed frame (height x ceil(width x bits_per_pixel / 8), with "
               "bits_per_pixel from the context), and a grab given exactly the buffer a host allocates (the buffer "
               "size, or stride x height) writes nothing past its end";
    }

    void frame_buffers(ClauseBuilder& clause) { camera(clause, &judge_frame_buffers); }

    static std::string properties_statement(const StatementFacts& /*facts*/) {
        return "with a camera, each property number from 0 to " + std::to_string(property_bound - 1) +
               " whose range is answered has its value within the range, and a set that is accepted reads back";
    }

    void properties(ClauseBuilder& clause) { camera(clause, &judge_properties); }

    static std::string streaming_statement(const StatementFacts& facts) {
        return "with a camera, after start " + std::to_string(stream_grabs) + " grabs in a row succeed, each within " +
               std::to_string(facts.bound.count()) +
               " ms, the frame numbers increasing and the timestamps never going back";
    }

    void streaming(ClauseBuilder& clause) { camera(clause, &judge_streaming); }

    static std::string leaks_statement(const StatementFacts& /*facts*/) {
        return "opening and deleting camera 0 " + std::to_string(leak_rounds) +
               " times, and as many refused openings, leave no block the driver allocated alive";
    }

    void leaks(ClauseBuilder& clause) { camera(clause, &judge_leaks); }

  private:
    // A clause judged on camera 0 in a session of its own (camera_clauses.hpp).
    template <typename Judge>
    void camera(ClauseBuilder& clause, Judge judge) {
        if (!blocked_.empty()) {
            clause.not_checked(blocked_);
            return;
        }
        if (needs_error_state(clause)) {
            // A call that overran is the driver's still: the clauses after
            // this one make no more calls, as after one of their own.
            camera_blocked_ = judge(clause, driver(), caller_.bound()).blocked;
            blocked_ = camera_blocked_;
        }
    }

    // The threads this process has beyond those it had before the first call
    // and the checker's own worker (alive, lost in a call, or ended by the
    // driver): those the driver started and left running.
    // A thread the checker joined a moment ago (a camera session's worker)
    // may still be listed for a few milliseconds: qemu-user lists an emulated
    // thread until its host thread is gone. So a count above the baseline is
    // taken again, a millisecond apart, for at most settle_tries times; a
    // thread of the driver's that still runs stays counted.
    [[nodiscard]] std::size_t threads_left() const {
        constexpr int settle_tries = 50;
        std::size_t left = 0;
        for (int tries = 0; tries < settle_tries; ++tries) {
            const std::optional<std::size_t> now = thread_count();
            left = threads_before_ && now && *now > *threads_before_ + 1 ? *now - *threads_before_ - 1 : 0;
            if (left == 0) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return left;
    }

    static std::string refusals_statement(const StatementFacts& facts, const FunctionEntry& entry, const char* effect) {
        return std::string(entry.name) + " refuses camera numbers " + refused_numbers_text(facts.camera_count) + ": " +
               effect;
    }

    // Calls `entry` (vistrel_get_camera_info or new_CamContext) with each
    // camera number it must refuse: every call raises, and `also` checks what
    // else a call that returned did.
    template <typename Also>
    void refusals(ClauseBuilder& clause, const FunctionEntry& entry, Also also) {
        if (!needs_error_state(clause) || !needs(clause, {&entry})) {
            return;
        }
        for (const std::int32_t number : refused_camera_numbers(count_)) {
            Call call;
            call.arguments.integers[0] = number;
            const Observation seen =
                observe(&entry, call, std::string(entry.name) + " with camera number " + std::to_string(number), true,
                        refused_number_text(number));
            expect_raise(clause, seen);
            if (seen.call.returned) {
                also(clause, seen);
            }
        }
    }

    const vistrel::host::DriverLibrary& library_;
    std::optional<std::size_t> threads_before_;  // taken before the library loaded, or before the worker starts
    GuardedCaller caller_;
    std::vector<Observation> calls_;     // every call that returned
    std::string blocked_;                // the call that did not return, if any
    std::string camera_blocked_;         // the same, in a clause judged on camera 0
    std::string out_of_descriptors_in_;  // the first call after which no descriptor was left
    std::optional<std::int32_t> count_;
};

// When in a run a clause is checked: before the driver is started (in a
// process that has made no call into it yet), between vistrel_startup and
// vistrel_shutdown, or after, over every call made before. Those on camera
// 0 run between too, with calls of their own that no other clause reads.
enum class Stage { unstarted, started, camera, shut_down };

// What a clause needs besides its own calls.
enum class Needs {
    nothing,
    camera_count,  // the count the "count" clause reads
    every_call     // the calls of every clause before it
};

// One clause: its row (its id, which stays the same from one version to the
// next, what it states and where it is judged), and for those judged in the
// child its judge, when it runs and what it needs.
struct Clause {
    ClauseRow row;
    void (Checker::*judge)(ClauseBuilder&) = nullptr;
    Stage stage = Stage::unstarted;
    Needs needs = Needs::nothing;  // cppcheck-suppress unusedStructMember ; makes_calls_of() reads it
};

constexpr Clause in_child(std::string_view id, std::string (*statement)(const StatementFacts&),
                          void (Checker::*judge)(ClauseBuilder&), Stage stage, Needs needs = Needs::nothing) {
    return {{id, JudgedIn::child, statement}, judge, stage, needs};
}

constexpr Clause in_parent(std::string_view id, std::string (*statement)(const StatementFacts&)) {
    return {{id, JudgedIn::parent, statement}};
}

// Every clause, in the order a check reports them.
constexpr Clause clause_table[] = {
    in_parent("exports", &Checker::exports_statement),
    in_child("fresh-state", &Checker::fresh_state_statement, &Checker::fresh_state, Stage::unstarted),
    in_child("name", &Checker::name_statement, &Checker::driver_name, Stage::started),
    in_child("count", &Checker::count_statement, &Checker::camera_count, Stage::started),
    in_child("clear", &Checker::clear_statement, &Checker::clear, Stage::started),
    in_child("sticky-error", &Checker::sticky_statement, &Checker::sticky, Stage::started, Needs::camera_count),
    in_child("camera-info", &Checker::camera_info_statement, &Checker::camera_info_refusals, Stage::started,
             Needs::camera_count),
    in_child("new-context", &Checker::new_context_statement, &Checker::context_refusals, Stage::started,
             Needs::camera_count),
    in_child("null-context", &Checker::null_context_statement, &Checker::null_context, Stage::started),
    in_child("frame-buffers", &Checker::frame_buffers_statement, &Checker::frame_buffers, Stage::camera),
    in_child("properties", &Checker::properties_statement, &Checker::properties, Stage::camera),
    in_child("streaming", &Checker::streaming_statement, &Checker::streaming, Stage::camera),
    in_child("no-leaks", &Checker::leaks_statement, &Checker::leaks, Stage::camera),
    in_child("message-form", &Checker::message_form_statement, &Checker::message_form, Stage::shut_down,
             Needs::every_call),
    in_child("family-texts", &Checker::family_texts_statement, &Checker::family_texts, Stage::shut_down,
             Needs::every_call),
    in_child("error-text", &Checker::error_text_statement, &Checker::error_text, Stage::shut_down, Needs::every_call),
    in_child("no-blocking", &Checker::no_blocking_statement, &Checker::no_blocking, Stage::shut_down,
             Needs::every_call),
    in_child("no-threads-left", &Checker::threads_statement, &Checker::threads, Stage::shut_down, Needs::every_call),
    in_child("fault-handlers", &Checker::fault_handlers_statement, &Checker::fault_handlers, Stage::shut_down,
             Needs::every_call),
    in_child("guard-pages", &Checker::guard_pages_statement, &Checker::guard_pages, Stage::shut_down,
             Needs::every_call),
    in_parent("camera-operations", &Checker::camera_operations_statement),
    in_parent("working-camera", &Checker::working_camera_statement),
    in_parent("unload", &Checker::unload_statement),
    in_parent("contained", &Checker::contained_statement),
};
constexpr std::string_view count_clause = "count";

constexpr std::array<ClauseRow, std::size(clause_table)> rows_of_clauses() {
    std::array<ClauseRow, std::size(clause_table)> table_rows{};
    for (std::size_t i = 0; i < table_rows.size(); ++i) {
        table_rows[i] = clause_table[i].row;
    }
    return table_rows;
}
constexpr std::array<ClauseRow, std::size(clause_table)> rows = rows_of_clauses();

// Whether a run of the clauses `only` names (every one when empty) makes the
// calls of `clause`: it reports it, or one it reports needs them.
bool makes_calls_of(const Clause& clause, std::string_view only) {
    if (only.empty() || only == clause.row.id) {
        return true;
    }
    if (clause.stage == Stage::camera) {
        return false;  // no other clause reads its calls
    }
    const auto* const reported = std::find_if(std::begin(clause_table), std::end(clause_table),
                                              [only](const Clause& other) { return other.row.id == only; });
    return reported != std::end(clause_table) &&
           (reported->needs == Needs::every_call ||
            (reported->needs == Needs::camera_count && clause.row.id == count_clause));
}

std::vector<ClauseResult> Checker::run(std::string_view only) {
    std::vector<ClauseResult> results;
    Stage stage = Stage::unstarted;
    for (const Clause& clause : clause_table) {
        if (clause.row.judged_in != JudgedIn::child) {
            continue;
        }
        if (stage == Stage::unstarted && clause.stage != Stage::unstarted) {
            call_if_exported(function("vistrel_startup"), "vistrel_startup()");
            stage = Stage::started;
        }
        if (stage == Stage::started && clause.stage == Stage::shut_down) {
            call_if_exported(function("vistrel_shutdown"), "vistrel_shutdown()");
            stage = Stage::shut_down;
        }
        if (!makes_calls_of(clause, only)) {
            continue;
        }
        ClauseBuilder builder(clause.row.id, clause.row.statement(facts()));
        (this->*clause.judge)(builder);
        if (only.empty() || only == clause.row.id) {
            results.push_back(builder.finish());
        }
    }
    return results;
}

std::vector<ClauseResult> run_checker(vistrel::host::DriverLibrary& library, std::string_view only,
                                      std::chrono::milliseconds bound) {
    std::vector<ClauseResult> results;
    bool still_running = false;
    {
        Checker checker(library, bound);
        results = checker.run(only);
        still_running = checker.driver_still_running();
    }
    if (still_running) {
        // A thread is inside the driver still, or one it started runs on:
        // unloading it would pull the code from under it.
        library.keep_loaded();
    }
    return results;
}

}  // namespace

std::span<const ClauseRow> clause_rows() { return rows; }

const ClauseRow* find_clause(std::string_view id) {
    const auto* const found =
        std::find_if(rows.begin(), rows.end(), [id](const ClauseRow& row) { return row.id == id; });
    return found == rows.end() ? nullptr : found;
}

// cppcheck-suppress unusedFunction ; the probe runs one clause at a time, the tests the whole contract
std::vector<ClauseResult> check_contract(vistrel::host::DriverLibrary& library, std::chrono::milliseconds bound) {
    return run_checker(library, "", bound);
}

std::optional<ClauseResult> check_clause(vistrel::host::DriverLibrary& library, std::string_view id,
                                         std::chrono::milliseconds bound) {
    const ClauseRow* const row = find_clause(id);
    if (row == nullptr || row->judged_in != JudgedIn::child) {
        return std::nullopt;
    }
    std::vector<ClauseResult> results = run_checker(library, id, bound);
    return results.size() == 1 ? std::optional<ClauseResult>(std::move(results.front())) : std::nullopt;
}

std::size_t failed_clauses(const std::vector<ClauseResult>& clauses) {
    return static_cast<std::size_t>(
        std::count_if(clauses.begin(), clauses.end(), [](const ClauseResult& clause) { return !clause.passed; }));
}

std::size_t skipped_clauses(const std::vector<ClauseResult>& clauses) {
    return static_cast<std::size_t>(
        std::count_if(clauses.begin(), clauses.end(), [](const ClauseResult& clause) { return clause.skipped; }));
}

}  // namespace vistrel::contract
