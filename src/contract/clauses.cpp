// SPDX-License-Identifier: MIT
#include "clauses.hpp"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "camera_numbers.hpp"
#include "clause_builder.hpp"
#include "driver_name.hpp"
#include "family_texts.hpp"
#include "interface_table.hpp"
#include "message_form.hpp"
#include "vistrel.h"

namespace vistrel_contract {
namespace {

using vistrel_host::Call;
using vistrel_host::DriverFunctions;
using vistrel_host::FunctionEntry;

// The table's entry for a function the check calls by name; a name the
// interface lacks fails the build, since a null entry is no constant.
consteval const FunctionEntry& function(std::string_view name) { return *vistrel_host::find_function(name); }

// What the checker saw of one call.
struct Observation {
    std::string what;      // the call, as the details name it
    bool overran = false;  // this call was made, and did not return within the bound
    CallSeen seen;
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

// Which clauses a run checks, and so which calls it makes.
class Selection {
  public:
    explicit Selection(std::string_view only) : only_(only) {}

    // Whether the run reports clause `id`.
    [[nodiscard]] bool reports(std::string_view id) const { return only_.empty() || only_ == id; }

    // Whether the run makes the calls of clause `id`: it reports it, or one
    // of the clauses over every call, or one that needs its calls.
    [[nodiscard]] bool calls(std::string_view id) const {
        return reports(id) || over_every_call() ||
               (id == "count" && (reports("camera-info") || reports("new-context")));
    }

  private:
    [[nodiscard]] bool over_every_call() const {
        return reports("message-form") || reports("error-text") || reports("no-blocking");
    }

    std::string_view only_;  // empty: every clause
};

class Checker {
  public:
    Checker(const vistrel_host::DriverLibrary& library, std::chrono::milliseconds bound)
        : library_(library), caller_(library.functions(), bound) {}

    std::vector<ClauseResult> run(const Selection& selection) {
        std::vector<ClauseResult> clauses;
        const auto clause = [&](std::string_view id, auto check) {
            if (selection.calls(id)) {
                ClauseResult result = (this->*check)();
                if (selection.reports(id)) {
                    clauses.push_back(std::move(result));
                }
            }
        };
        clause("exports", &Checker::exports);
        clause("fresh-state", &Checker::fresh_state);
        call_if_exported(function("vistrel_startup"), "vistrel_startup()");
        clause("name", &Checker::driver_name);
        clause("count", &Checker::camera_count);
        clause("clear", &Checker::clear);
        clause("camera-info", &Checker::camera_info_refusals);
        clause("new-context", &Checker::context_refusals);
        clause("null-context", &Checker::null_context);
        call_if_exported(function("vistrel_shutdown"), "vistrel_shutdown()");
        // Over every call made above.
        clause("message-form", &Checker::message_form);
        clause("error-text", &Checker::error_text);
        clause("no-blocking", &Checker::no_blocking);
        return clauses;
    }

    [[nodiscard]] bool driver_still_running() const { return caller_.lost(); }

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
    Observation observe(const FunctionEntry* entry, const Call& call, std::string what, bool clear_first = true) {
        Observation seen;
        seen.what = std::move(what);
        seen.seen = caller_.call(entry, call, {.clear_first = clear_first});
        if (seen.seen.made && !seen.seen.returned) {
            seen.overran = true;
            blocked_ = seen.what;
        }
        if (seen.seen.returned) {
            calls_.push_back(seen);
        }
        return seen;
    }

    // Fails `clause` for a call that did not return: this one overran the
    // bound, or an earlier one had and it was not made.
    void not_returned(ClauseBuilder& clause, const Observation& seen) const {
        if (seen.overran) {
            clause.fail(seen.what + " did not return within " + std::to_string(caller_.bound().count()) + " ms");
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

    [[nodiscard]] std::string refused_numbers_text() const {
        std::string text;
        const std::vector<std::int32_t> numbers = refused_camera_numbers(count_);
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            text += (i == 0 ? "" : i + 1 == numbers.size() ? " and " : ", ") + std::to_string(numbers[i]);
        }
        return text;
    }

    // A refusal is a raise: the code -1 and a message.
    void expect_raise(ClauseBuilder& clause, const Observation& seen) const {
        if (!seen.seen.returned) {
            not_returned(clause, seen);
        } else if (seen.seen.code != -1) {
            clause.fail(seen.what + ": the error code is " + std::to_string(seen.seen.code) + ", not -1");
        } else if (seen.seen.text.empty()) {
            clause.fail(seen.what + ": the code is -1, but the message is empty");
        }
    }

    // ---- The clauses ---------------------------------------------------

    [[nodiscard]] ClauseResult exports() const {
        ClauseBuilder clause("exports", "the driver exports all " + std::to_string(vistrel_host::function_count) +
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
        ClauseBuilder clause("fresh-state", "before any call fails, the error code is 0 and the message \"\"");
        if (needs(clause, {&function("vistrel_have_error"), &function("vistrel_get_error_string")})) {
            const Observation seen = observe(nullptr, {}, "the error state before any call", false);
            if (!seen.seen.returned) {
                not_returned(clause, seen);
            } else if (seen.seen.code != 0 || !seen.seen.text.empty()) {
                clause.fail("the code is " + std::to_string(seen.seen.code) + " and the message " +
                            quoted(seen.seen.text));
            }
        }
        return clause.finish();
    }

    ClauseResult driver_name() {
        ClauseBuilder clause("name", "vistrel_get_driver_name gives a text that is not empty, NUL-terminated within " +
                                         std::to_string(name_bound) +
                                         " bytes and free of control bytes, the same pointer and text on every call");
        if (needs_error_state(clause) && needs(clause, {&function("vistrel_get_driver_name")})) {
            const FunctionEntry& entry = function("vistrel_get_driver_name");
            const Observation first = observe(&entry, {}, "vistrel_get_driver_name()");
            const char* first_pointer = first.seen.result.text;
            bool cut = false;
            const std::string first_text = first.seen.returned ? read_name(first_pointer, cut) : "";
            const Observation second = observe(&entry, {}, "vistrel_get_driver_name(), again");
            bool second_cut = false;
            const std::string second_text = second.seen.returned ? read_name(second.seen.result.text, second_cut) : "";
            const std::optional<unsigned char> control = control_byte(first_text);
            if (!first.seen.returned || !second.seen.returned) {
                not_returned(clause, first.seen.returned ? second : first);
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
            } else if (second.seen.result.text != first_pointer) {
                clause.fail("the second call gives another pointer");
            } else if (first_text != second_text) {
                clause.fail("the text changed from " + quoted(first_text) + " to " + quoted(second_text));
            }
        }
        return clause.finish();
    }

    ClauseResult camera_count() {
        ClauseBuilder clause("count", "vistrel_get_num_cameras gives a count of at least 0");
        if (needs_error_state(clause) && needs(clause, {&function("vistrel_get_num_cameras")})) {
            const Observation seen = observe(&function("vistrel_get_num_cameras"), {}, "vistrel_get_num_cameras()");
            if (!seen.seen.returned) {
                not_returned(clause, seen);
            } else {
                count_ = seen.seen.result.integer;
                if (*count_ < 0) {
                    clause.fail("the count is " + std::to_string(*count_));
                }
            }
        }
        return clause.finish();
    }

    ClauseResult clear() {
        ClauseBuilder clause("clear",
                             "after a failure, vistrel_clear_error sets the error code to 0 and leaves the message");
        if (needs_error_state(clause) && needs(clause, {&function("vistrel_get_camera_info")})) {
            Call call;
            call.arguments.integers[0] = -1;
            const Observation failure =
                observe(&function("vistrel_get_camera_info"), call, "vistrel_get_camera_info with camera number -1");
            const bool raised = failure.seen.returned && failure.seen.code == -1;
            const Observation cleared =
                raised ? observe(nullptr, {}, "vistrel_clear_error() after a failure") : Observation{};
            if (!failure.seen.returned || (raised && !cleared.seen.returned)) {
                not_returned(clause, failure.seen.returned ? cleared : failure);
            } else if (!raised) {
                clause.fail("not checked: " + failure.what + " raised nothing to clear");
            } else if (cleared.seen.code != 0) {
                clause.fail("the error code is " + std::to_string(cleared.seen.code) + " after vistrel_clear_error()");
            } else if (cleared.seen.text != failure.seen.text) {
                clause.fail("the message changed from " + quoted(failure.seen.text) + " to " +
                            quoted(cleared.seen.text));
            }
        }
        return clause.finish();
    }

    // Calls `entry` (vistrel_get_camera_info or new_CamContext) with each
    // camera number it must refuse: every call raises, and `also` checks what
    // else a call that returned did.
    template <typename Also>
    ClauseResult refusals(std::string_view clause_name, const FunctionEntry& entry, const char* effect, Also also) {
        const std::string name(entry.name);
        ClauseBuilder clause(clause_name, name + " refuses camera numbers " + refused_numbers_text() + ": " + effect);
        if (needs_error_state(clause) && needs(clause, {&entry})) {
            for (const std::int32_t number : refused_camera_numbers(count_)) {
                Call call;
                call.arguments.integers[0] = number;
                const Observation seen = observe(&entry, call, name + " with camera number " + std::to_string(number));
                expect_raise(clause, seen);
                if (seen.seen.returned) {
                    also(clause, seen);
                }
            }
        }
        return clause.finish();
    }

    ClauseResult camera_info_refusals() {
        return refusals("camera-info", function("vistrel_get_camera_info"), "it raises and writes nothing",
                        [](ClauseBuilder& clause, const Observation& seen) {
                            if (seen.seen.wrote_outputs) {
                                clause.fail(seen.what + ": it wrote through its info");
                            }
                        });
    }

    ClauseResult context_refusals() {
        return refusals("new-context", function("new_CamContext"), "it raises and returns null",
                        [this](ClauseBuilder& clause, const Observation& seen) {
                            if (seen.seen.result.context == nullptr) {
                                return;
                            }
                            clause.fail(seen.what + ": it returned a context");
                            const FunctionEntry& release = function("delete_CamContext");
                            if (release.exported(driver())) {
                                Call handback;
                                handback.context = seen.seen.result.context;
                                observe(&release, handback, "delete_CamContext of the context it returned");
                            }
                        });
    }

    ClauseResult null_context() {
        const auto taking =
            std::count_if(std::begin(vistrel_host::interface_functions), std::end(vistrel_host::interface_functions),
                          [](const FunctionEntry& entry) { return entry.takes_context; });
        ClauseBuilder clause("null-context", "the " + std::to_string(taking) +
                                                 " functions that take a context, given a null one, raise " +
                                                 quoted(no_context.text) + " and write nothing");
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
                if (entry.timeout_argument >= 0) {
                    call.arguments.integers.at(static_cast<std::size_t>(entry.timeout_argument)) = VISTREL_WAIT_FOREVER;
                }
                const Observation seen = observe(&entry, call, std::string(entry.name) + " with a null context");
                if (!seen.seen.returned) {
                    not_returned(clause, seen);
                    continue;
                }
                // The text alone: the form of the message is message-form's.
                const std::string expected = ": " + std::string(no_context.text) + "\n";
                if (seen.seen.code != -1) {
                    clause.fail(seen.what + ": the error code is " + std::to_string(seen.seen.code) + ", not -1");
                } else if (!seen.seen.text.ends_with(expected)) {
                    clause.fail(seen.what + ": it raised " + quoted(seen.seen.text));
                }
                if (seen.seen.wrote_outputs) {
                    clause.fail(seen.what + ": it wrote through its outputs");
                }
            }
        }
        return clause.finish();
    }

    [[nodiscard]] ClauseResult message_form() const {
        ClauseBuilder clause("message-form",
                             R"(every message the calls above raised reads "<file> (<line>): <text>\n")");
        bool any = false;
        for (const Observation& seen : calls_) {
            if (seen.seen.code == 0 || !seen.seen.terminated) {
                continue;
            }
            any = true;
            if (!parse_message(seen.seen.text)) {
                clause.fail(seen.what + ": " + quoted(seen.seen.text));
            }
        }
        if (!any && clause.passed()) {
            clause.fail("no call raised a message to read");
        }
        return clause.finish();
    }

    [[nodiscard]] ClauseResult error_text() const {
        ClauseBuilder clause("error-text",
                             "vistrel_get_error_string gives the same pointer after every call, its text "
                             "NUL-terminated within VISTREL_ERROR_TEXT_SIZE (" +
                                 std::to_string(VISTREL_ERROR_TEXT_SIZE) + ") bytes");
        const char* first = nullptr;
        for (const Observation& seen : calls_) {
            if (seen.seen.text_pointer == nullptr) {
                clause.fail(seen.what + ": the message is a null pointer");
                continue;
            }
            if (first == nullptr) {
                first = seen.seen.text_pointer;
            } else if (seen.seen.text_pointer != first) {
                clause.fail(seen.what + ": the message moved to another pointer");
            }
            if (!seen.seen.terminated) {
                clause.fail(seen.what + ": no NUL within the message's bytes");
            }
        }
        if (calls_.empty() && clause.passed()) {
            clause.fail("no call was made to read it after");
        }
        return clause.finish();
    }

    ClauseResult no_blocking() {
        ClauseBuilder clause("no-blocking",
                             "every call above returned within " + std::to_string(caller_.bound().count()) + " ms");
        if (!blocked_.empty()) {
            clause.fail(blocked_ + " did not return within " + std::to_string(caller_.bound().count()) + " ms");
        }
        return clause.finish();
    }

    const vistrel_host::DriverLibrary& library_;
    GuardedCaller caller_;
    std::vector<Observation> calls_;  // every call that returned
    std::string blocked_;             // the call that did not return, if any
    std::optional<std::int32_t> count_;
};

std::vector<ClauseResult> run_checker(vistrel_host::DriverLibrary& library, const Selection& selection,
                                      std::chrono::milliseconds bound) {
    std::vector<ClauseResult> clauses;
    bool still_running = false;
    {
        Checker checker(library, bound);
        clauses = checker.run(selection);
        still_running = checker.driver_still_running();
    }
    if (still_running) {
        // A thread is inside the driver still: unloading it would pull the
        // code from under it.
        library.keep_loaded();
    }
    return clauses;
}

}  // namespace

// cppcheck-suppress unusedFunction ; the probe runs one clause at a time, the tests the whole contract
std::vector<ClauseResult> check_contract(vistrel_host::DriverLibrary& library, std::chrono::milliseconds bound) {
    return run_checker(library, Selection(""), bound);
}

std::optional<ClauseResult> check_clause(vistrel_host::DriverLibrary& library, std::string_view id,
                                         std::chrono::milliseconds bound) {
    if (id.empty() || std::find(clause_ids.begin(), clause_ids.end(), id) == clause_ids.end()) {
        return std::nullopt;
    }
    std::vector<ClauseResult> clauses = run_checker(library, Selection(id), bound);
    return clauses.size() == 1 ? std::optional<ClauseResult>(std::move(clauses.front())) : std::nullopt;
}

std::size_t failed_clauses(const std::vector<ClauseResult>& clauses) {
    return static_cast<std::size_t>(
        std::count_if(clauses.begin(), clauses.end(), [](const ClauseResult& clause) { return !clause.passed; }));
}

}  // namespace vistrel_contract
