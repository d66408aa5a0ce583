// SPDX-License-Identifier: MIT
#include "camera_session.hpp"

#include <utility>

#include "bounded_text.hpp"
#include "family_texts.hpp"
#include "message_form.hpp"

namespace vistrel::contract {
namespace {

using host::FunctionEntry;

// Everything one call touches, shared with the worker, which may still run
// it after the session has given up on it.
struct SessionRecord {
    // A copy, so that a call still running after the session is gone does not read the session's
    // own table.
    host::DriverFunctions driver;
    const FunctionEntry* function = nullptr;
    host::Call call;
    // The driver writes straight into these slots, so they must live as long as the call does, not
    // just as long as the session waits.
    std::array<std::array<std::byte, 16>, host::max_outputs> outputs{};
    // Holds a share of the buffer, which stays mapped while an overrunning call may still write to
    // it.
    std::shared_ptr<FrameBuffer> frame;
    host::Result result;
    std::int32_t code = 0;
    std::string text;
};

void run_call(SessionRecord& record) {
    const host::DriverFunctions& d = record.driver;
    // Cleared first, so that an error left by an earlier call is not taken for this one's.
    d.vistrel_clear_error();
    record.result = record.function->call(d, record.call);
    record.code = d.vistrel_have_error();
    if (record.code != 0) {
        bool cut = false;
        // Copied here, on the worker, because the view points at the driver's own bytes, which a
        // later call may change.
        record.text = std::string(error_text_view(d.vistrel_get_error_string(), cut));
    }
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // A line break becomes a backslash and an n, which keeps the quoted message on one line;
        // other bytes pass unchanged.
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return out + "\"";
}

}  // namespace

bool SessionCall::not_implemented() const {
    const std::optional<MessageParts> parts = parse_message(text);
    // All must hold: the call returned, the code is -1 and the message parses with exactly the
    // expected text. Any other error counts as a real failure.
    return returned && code == -1 && parts && parts->text == contract::not_implemented.text;
}

std::string SessionCall::outcome(std::chrono::milliseconds bound) const {
    if (!made) {
        return what + " was not called: it is not exported, or an earlier call had not returned";
    }
    if (!returned) {
        return what + " did not return within " + std::to_string(bound.count()) + " ms";
    }
    if (code == 0) {
        return what + " succeeded";
    }
    return what + " raised " + quoted(text);
}

CameraSession::CameraSession(const host::DriverFunctions& driver, std::chrono::milliseconds bound)
    : driver_(driver), worker_(bound) {}

CameraSession::~CameraSession() {
    // Once a call has overrun, the driver may still be using the context, and the worker would
    // refuse the task anyway.
    if (context_ != nullptr && !worker_.lost()) {
        host::Call release;
        release.context = context_;
        const host::DriverFunctions functions = driver_;
        // Captures copies, as the deletion may itself overrun and go on after this object is
        // destroyed.
        worker_.run([functions, release] { host::find_function("delete_CamContext")->call(functions, release); });
    }
}

bool CameraSession::run(std::function<void()> task) { return worker_.run(std::move(task)); }

bool CameraSession::open(std::string& why) {
    if (driver_.vistrel_get_num_cameras == nullptr || driver_.new_CamContext == nullptr) {
        why = "the driver lacks vistrel_get_num_cameras or new_CamContext";
        return false;
    }
    // Shared with the task, so a late return writes to live memory and not to a stack frame that
    // is gone.
    auto count = std::make_shared<std::int32_t>(0);
    const host::DriverFunctions functions = driver_;
    if (!worker_.run([functions, count] { *count = functions.vistrel_get_num_cameras(); })) {
        blocked_ = "vistrel_get_num_cameras()";
        why = blocked_ + " did not return within " + std::to_string(bound().count()) + " ms";
        return false;
    }
    if (*count <= 0) {
        why = "the driver offers no camera";
        return false;
    }
    host::Call opening;
    const SessionCall opened = call("new_CamContext", opening);
    if (!opened.succeeded() || opened.result.context == nullptr) {
        // A null context with no error raised has no outcome text that would explain it, since
        // outcome() would say it succeeded; each other failure is told by outcome().
        why = opened.returned && opened.code == 0 ? "new_CamContext(0, 0, 0) returned null" : opened.outcome(bound());
        return false;
    }
    context_ = opened.result.context;
    return true;
}

SessionCall CameraSession::call(std::string_view name, const host::Call& call,
                                const std::shared_ptr<FrameBuffer>& frame) {
    SessionCall seen;
    seen.what = std::string(name);
    const FunctionEntry* function = host::find_function(name);
    // Returning here leaves `made` false, which keeps a call that was never tried apart from one
    // that overran.
    if (function == nullptr || !function->exported(driver_) || worker_.lost()) {
        return seen;
    }
    auto record = std::make_shared<SessionRecord>();
    record->driver = driver_;
    record->function = function;
    record->call = call;
    record->frame = frame;
    if (function->takes_context) {
        record->call.context = context_;
    }
    for (std::size_t i = 0; i < function->output_count; ++i) {
        // The frame's slot is recognised by its declared size. With a `frame` given, that slot
        // points at the guarded buffer; the others get the record's 16-byte storage.
        const bool is_frame = function->output_sizes.at(i) == host::frame_buffer_size && frame != nullptr;
        record->call.outputs.at(i) = is_frame ? static_cast<void*>(frame->data()) : record->outputs.at(i).data();
    }
    seen.made = true;
    seen.returned = worker_.run([record] { run_call(*record); });
    // After a timeout the worker may still be writing the record, so none of it is read and `seen`
    // keeps its defaults.
    if (!seen.returned) {
        blocked_ = seen.what;
        return seen;
    }
    // Reading is sound from here on: run() returned true, so the task has ended and its writes are
    // visible through the worker's mutex.
    seen.code = record->code;
    seen.text = record->text;
    seen.result = record->result;
    seen.outputs = record->outputs;
    return seen;
}

}  // namespace vistrel::contract
