// SPDX-License-Identifier: MIT
// What the probe and its children (isolated_child.hpp) tell each other: the
// task a child is started with, on its command line, and the messages it
// sends back on the channel (channel.hpp), each a typed struct. This is the
// one place that knows how they are laid out as bytes.
//
// A record on the channel is one tag byte, the sending process's id (4
// bytes), the length of the payload (4 bytes) and the payload. The tag tells
// which message the payload holds. A payload is the message's fields in
// order: a number as 4 bytes, a flag or a verdict as 1, a text as its length
// (4 bytes) and its bytes, so that any bytes a driver gives pass through
// unchanged, and a list as its length and its items. Every number is
// little-endian. The process id tells the child's own records from those of
// a copy of it that a driver forked.
//
// A driver shares the child's process, and can write to the channel by
// mistake. So a record has a cap on its length, a run's channel a cap on the
// bytes the probe keeps, and a record that does not parse is told as what it
// is: the probe reads nothing of the channel past it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "driver_file/driver_loading.hpp"
#include "guarded_call.hpp"

namespace vistrel::probe::sandbox {

// The task of a child: which run it is, its argument (a clause's id), how
// long each call of a clause may take, and the driver's path, or none for
// the blank driver where the probe finds it.
struct ChildTask {
    enum class Kind {
        report,      // gathers the report (reports/report.hpp)
        clause,      // runs the contract's clause `argument`
        camera_map,  // maps camera 0 (tasks/camera_map.hpp)
    };
    Kind kind = Kind::report;
    std::string argument;
    std::optional<std::string> driver;
    std::chrono::milliseconds call_bound = contract::call_bound;

    bool operator==(const ChildTask&) const = default;
};

// The task as a child's arguments (after the channel's handle), and back;
// nothing for arguments no parent of this version would give.
std::vector<std::string> encode_task(const ChildTask& task);
std::optional<ChildTask> decode_task(std::span<char* const> arguments);

// The messages a child sends, in the order it sends them.
struct Loading {  // the library is about to load
    bool operator==(const Loading&) const = default;
};
struct Loaded {  // it loaded
    std::string path;
    std::vector<std::string> missing;  // the functions of the interface it lacks
    bool operator==(const Loaded&) const = default;
};
struct NotLoaded {                               // it did not
    std::vector<driver_file::Attempt> attempts;  // each place tried, with the loader's reason
};
bool operator==(const NotLoaded& left, const NotLoaded& right);
struct Entering {  // a call of the driver's function `function`
    std::string function;
    bool operator==(const Entering&) const = default;
};
struct Returned {  // the call announced last returned
    bool operator==(const Returned&) const = default;
};

// A clause of the contract, as a run judged it.
struct ClauseVerdict {
    std::string id;
    std::string statement;
    bool passed = true;
    std::string detail;                 // on failure, what the driver did instead; skipped, why
    std::vector<std::string> failures;  // on failure, every instance
    bool skipped = false;               // it had nothing to judge
    bool operator==(const ClauseVerdict&) const = default;
};

// The facts of the report (reports/report.hpp), each sent once, as it is
// learnt, so that a driver that crashes half-way leaves those before.
struct DriverName {
    std::string name;  // at most name_bound bytes
    bool cut = false;  // no NUL within them
    bool operator==(const DriverName&) const = default;
};
struct CameraCount {
    std::int32_t count = 0;
    bool operator==(const CameraCount&) const = default;
};
// The outcome of one call into the driver: whether it raised an error, and
// the message it left (read within VISTREL_ERROR_TEXT_SIZE bytes).
struct Outcome {
    bool failed = false;
    std::string message;
    bool cut = false;  // no NUL within its bytes
    bool operator==(const Outcome&) const = default;
};
struct CameraInfo {
    std::int32_t index = 0;
    bool described = false;  // the driver filled in the texts below
    std::string vendor, model, serial;
    Outcome outcome;
    bool operator==(const CameraInfo&) const = default;
};
struct OpenAttempt {
    std::int32_t device_number = 0;
    bool opened = false;
    Outcome outcome;
    bool operator==(const OpenAttempt&) const = default;
};

// The camera map (tasks/camera_map.hpp): whether camera 0 opened, and then each
// operation's verdict.
struct CameraOpening {
    bool opened = false;
    std::string detail;  // why it did not
    bool operator==(const CameraOpening&) const = default;
};
enum class Verdict : std::uint8_t { implemented, not_implemented, refused, violation, not_called };
struct OperationVerdict {
    std::string name;
    Verdict verdict = Verdict::not_called;
    std::string detail;  // the message raised, or what the violation was; "" for none
    bool operator==(const OperationVerdict&) const = default;
};

struct Done {  // the child did its task
    bool operator==(const Done&) const = default;
};
// Then the library is unloaded, which runs its destructors and its atexit
// handlers: a step of its own, whose end the parent judges apart from the
// task's results.
struct Unloading {  // the library is about to be unloaded
    bool operator==(const Unloading&) const = default;
};
struct Unloaded {  // it was, or was kept loaded because a call never returned
    bool operator==(const Unloaded&) const = default;
};

using Message = std::variant<Loading, Loaded, NotLoaded, Entering, Returned, ClauseVerdict, DriverName, CameraCount,
                             CameraInfo, OpenAttempt, CameraOpening, OperationVerdict, Done, Unloading, Unloaded>;

// The payload of a record of `message`, and its tag.
std::string encode(const Message& message);
char tag_of(const Message& message);

// The message a record with `tag` and `payload` holds; nothing, with
// `problem` telling what was found, when it holds none.
std::optional<Message> decode(char tag, std::string_view payload, std::string& problem);

// The statuses a child ends with, at once, when the descriptor of its
// channel no longer holds the channel: the driver closed it, or put a file
// of its own in its place. No record goes anywhere but to the channel.
inline constexpr int channel_closed_status = 121;
inline constexpr int channel_replaced_status = 122;

// The most bytes of payload one record may have, and the most bytes of one
// run's channel the probe keeps.
inline constexpr std::size_t record_cap = std::size_t{1} << 20U;
inline constexpr std::size_t channel_cap = std::size_t{16} << 20U;

// A whole record of `message` from the process `process`: header and payload.
std::string framed_record(const Message& message, std::uint32_t process);

struct Record {
    char tag = 0;
    std::uint32_t process = 0;
    std::string_view payload;  // within the bytes read
    std::size_t offset = 0;    // where the record starts in them
};

// The records in `bytes`, in order, up to the first that is not a record:
// an unknown tag, a length past record_cap, or one cut short (its writer
// ended in the middle of it). `problem` then tells what was found there and
// where, and `cut_short` whether it was only the last record's end missing.
struct Records {
    std::vector<Record> records;
    std::optional<std::string> problem;
    bool cut_short = false;
};
Records unframe(std::string_view bytes);

}  // namespace vistrel::probe::sandbox
