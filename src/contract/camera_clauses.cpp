// SPDX-License-Identifier: MIT
#include "camera_clauses.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "camera_session.hpp"
#include "leak_count.hpp"

namespace vistrel::contract {
namespace {

// The most bytes a frame buffer is given, whatever size the camera reports.
constexpr std::int64_t largest_frame = std::int64_t{256} << 20U;

std::string decimal(std::int64_t number) { return std::to_string(number); }

// Camera 0 could not be opened: nothing to judge, unless a call overran.
CameraJudgement unopened(ClauseBuilder& clause, const CameraSession& session, const std::string& why) {
    if (!session.blocked().empty()) {
        clause.fail(why);
    } else {
        clause.skip("no camera to judge: " + why);
    }
    return {session.blocked()};
}

// The wait a grab is given: well within the bound on the call.
std::int32_t grab_timeout(std::chrono::milliseconds bound) {
    return static_cast<std::int32_t>(std::max<std::int64_t>(1, bound.count() / 2));
}

// The frame as a host sizes it: the frame size, the bits per pixel of the
// context, and the buffer size when the camera tells it.
struct FrameGeometry {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t bits = 0;
    std::int64_t row = 0;     // ceil(width x bits / 8)
    std::int64_t packed = 0;  // height x row
    std::optional<std::int64_t> buffer_size;
};

// Reads the geometry; nothing, with `why`, when the frame size is not told.
std::optional<FrameGeometry> read_geometry(CameraSession& session, std::string& why) {
    const SessionCall size = session.call("CamContext_get_frame_size");
    if (!size.succeeded()) {
        why = size.outcome(session.bound());
        return std::nullopt;
    }
    FrameGeometry frame;
    frame.width = size.output<std::int32_t>(0);
    frame.height = size.output<std::int32_t>(1);
    frame.bits = session.context()->bits_per_pixel;
    frame.row = (frame.width * frame.bits + 7) / 8;
    frame.packed = frame.row * frame.height;
    if (const SessionCall buffer = session.call("CamContext_get_buffer_size"); buffer.succeeded()) {
        frame.buffer_size = buffer.output<std::int32_t>(0);
    } else if (buffer.overran()) {
        why = buffer.outcome(session.bound());
        return std::nullopt;
    }
    return frame;
}

std::string geometry_text(const FrameGeometry& frame) {
    return decimal(frame.height) + " x ceil(" + decimal(frame.width) + " x " + decimal(frame.bits) + " / 8)";
}

// One grab into a buffer of exactly `size` bytes with guard pages behind it
// that reach past a whole packed frame: fails `clause` for a write or read
// past its end. True when the grab succeeded.
bool grab_into(ClauseBuilder& clause, CameraSession& session, std::string_view name, const host::Call& call,
               std::int64_t size, std::int64_t reach) {
    auto frame = std::make_shared<FrameBuffer>(static_cast<std::size_t>(size), static_cast<std::size_t>(reach));
    if (frame->data() == nullptr) {
        clause.fail("not checked: no " + decimal(size) + "-byte buffer with guard pages could be mapped");
        return false;
    }
    const SessionCall grabbed = session.call(name, call, frame);
    if (grabbed.overran()) {
        clause.fail(grabbed.outcome(session.bound()));
        return false;
    }
    if (frame->overwritten()) {
        clause.fail(std::string(name) + " wrote past the end of the " + decimal(size) + "-byte buffer");
    } else if (frame->overrun()) {
        clause.fail(std::string(name) + " read past the end of the " + decimal(size) + "-byte buffer");
    }
    return grabbed.succeeded();
}

// Sets property `number` to `other`, a value of its range, and reads it
// back; then gives it back the value and the mode it had.
// What a property reads: its value, and whether the camera sets it itself.
struct PropertyReading {
    std::int32_t value = 0;
    std::int32_t is_auto = 0;
};

void set_and_read_back(ClauseBuilder& clause, CameraSession& session, const host::Call& read,
                       const PropertyReading& before, std::int32_t other) {
    const std::string property = "property " + decimal(read.arguments.integers[0]);
    host::Call set = read;
    set.arguments.integers[1] = other;
    set.arguments.integers[2] = 0;
    const SessionCall setting = session.call("CamContext_set_camera_property", set);
    if (!setting.succeeded()) {
        if (setting.overran()) {
            clause.fail(setting.outcome(session.bound()));
        }
        return;  // a set may be refused
    }
    const SessionCall back = session.call("CamContext_get_camera_property", read);
    if (!back.succeeded()) {
        clause.fail(property + ": set to " + decimal(other) + ", then " + back.outcome(session.bound()));
    } else if (back.output<std::int32_t>(0) != other) {
        clause.fail(property + ": set to " + decimal(other) + ", it reads back " +
                    decimal(back.output<std::int32_t>(0)));
    }
    set.arguments.integers[1] = before.value;
    set.arguments.integers[2] = before.is_auto;
    session.call("CamContext_set_camera_property", set);
}

// Judges property `number`: its value within its answered range, and a set
// that is accepted read back. True when it answered a read or a range.
bool judge_property(ClauseBuilder& clause, CameraSession& session, std::int32_t number) {
    const std::string property = "property " + decimal(number);
    host::Call call;
    call.arguments.integers[0] = number;
    const SessionCall value = session.call("CamContext_get_camera_property", call);
    const SessionCall range = session.call("CamContext_get_camera_property_range", call);
    if (value.overran() || range.overran()) {
        clause.fail((value.overran() ? value : range).outcome(session.bound()));
        return false;
    }
    if (!range.succeeded()) {
        return value.succeeded();
    }
    const auto low = range.output<std::int32_t>(0);
    const auto high = range.output<std::int32_t>(1);
    if (low > high) {
        clause.fail(property + ": its range [" + decimal(low) + ", " + decimal(high) +
                    "] has its smallest value above its largest");
        return true;
    }
    if (!value.succeeded()) {
        return true;
    }
    const auto now = value.output<std::int32_t>(0);
    if (now < low || now > high) {
        clause.fail(property + ": its value " + decimal(now) + " lies outside its range [" + decimal(low) + ", " +
                    decimal(high) + "]");
        return true;
    }
    // Another value of the range, which a set that is accepted must give back.
    set_and_read_back(clause, session, call, {now, value.output<std::int32_t>(1)}, now != low ? low : high);
    return true;
}

// The grabs of the streaming clause, in the first way to grab that the
// camera implements, and what the frames told so far.
class Stream {
  public:
    // The buffer the frames are grabbed into, and the stride given.
    struct Shape {
        std::int64_t bytes = 0;
        std::int64_t row = 0;
    };

    Stream(CameraSession& session, const Shape& shape)
        : session_(session),
          frame_(std::make_shared<FrameBuffer>(static_cast<std::size_t>(shape.bytes), 1)),
          row_(shape.row) {}

    // Makes grab `number` and judges what it told; false when the stream
    // ends there (no way to grab, or a grab that failed).
    bool grab(ClauseBuilder& clause, int number) {
        SessionCall grabbed;
        for (const Form& candidate : forms) {
            if (form_ != nullptr && form_ != &candidate) {
                continue;
            }
            grabbed = call(candidate);
            if (form_ != nullptr || (grabbed.made && !grabbed.not_implemented())) {
                form_ = &candidate;
                break;
            }
        }
        if (form_ == nullptr) {
            clause.skip("nothing to judge: no way to grab a frame is implemented");
            return false;
        }
        const std::string which = "grab " + decimal(number) + " of " + decimal(stream_grabs);
        if (!grabbed.succeeded()) {
            clause.fail(which + ": " + grabbed.outcome(session_.bound()));
            return false;
        }
        judge_frame(clause, which);
        if (form_->name == "CamContext_point_next_frame_blocking") {
            session_.call("CamContext_unpoint_frame");
        }
        return true;
    }

  private:
    struct Form {
        std::string_view name;
        std::size_t timeout_at;  // the timeout's place among the integers
    };
    static constexpr Form forms[] = {{"CamContext_grab_next_frame_blocking", 0},
                                     {"CamContext_grab_next_frame_blocking_with_stride", 1},
                                     {"CamContext_point_next_frame_blocking", 0}};

    SessionCall call(const Form& form) {
        host::Call call;
        call.arguments.integers[0] = static_cast<std::int32_t>(row_);
        call.arguments.integers.at(form.timeout_at) = grab_timeout(session_.bound());
        return session_.call(form.name, call, frame_);
    }

    // The frame's number follows the last one's, and its time does not
    // come before it.
    void judge_frame(ClauseBuilder& clause, const std::string& which) {
        if (const SessionCall number = session_.call("CamContext_get_last_framenumber"); number.succeeded()) {
            const auto now = number.output<std::int64_t>(0);
            if (last_number_ && now <= *last_number_) {
                clause.fail(which + ": the frame number " + decimal(now) + " follows " + decimal(*last_number_));
            }
            last_number_ = now;
        }
        if (const SessionCall time = session_.call("CamContext_get_last_timestamp"); time.succeeded()) {
            const auto now = time.output<double>(0);
            if (last_time_ && now < *last_time_) {
                clause.fail(which + ": the timestamp " + std::to_string(now) + " s comes before the last one, " +
                            std::to_string(*last_time_) + " s");
            }
            last_time_ = now;
        }
    }

    CameraSession& session_;
    std::shared_ptr<FrameBuffer> frame_;
    std::int64_t row_;
    const Form* form_ = nullptr;
    std::optional<std::int64_t> last_number_;
    std::optional<double> last_time_;
};

// Opens camera `number` and deletes the context it gets: once uncounted,
// since what a driver allocates once and keeps is no leak, then leak_rounds
// times with the blocks the calls allocate noted. Each round is counted from
// an empty table, within a call bound of its own: a driver of real size (a
// camera library's) allocates and frees thousands of blocks a round, which a
// table of all rounds at once would not hold. The blocks the rounds left
// alive, summed, or nothing when a round overran or the count overflowed.
std::optional<std::size_t> blocks_left_by_openings(CameraSession& session, std::int32_t number) {
    const host::DriverFunctions driver = session.driver();
    std::size_t left = 0;
    for (int i = 0; i <= leak_rounds; ++i) {
        const bool counted = i > 0;
        forget_blocks();
        const bool returned = session.run([driver, number, counted] {
            std::optional<CountingBlocks> counting;
            if (counted) {
                counting.emplace();
            }
            driver.vistrel_clear_error();
            if (CamContext* context = driver.new_CamContext(number, 0, 0); context != nullptr) {
                driver.delete_CamContext(context);
            }
        });
        const std::optional<std::size_t> live = live_blocks();
        if (!returned || !live) {
            return std::nullopt;
        }
        left += *live;
    }
    return left;
}

}  // namespace

CameraJudgement judge_frame_buffers(ClauseBuilder& clause, const host::DriverFunctions& driver,
                                    std::chrono::milliseconds bound) {
    CameraSession session(driver, bound);
    std::string why;
    if (!session.open(why)) {
        return unopened(clause, session, why);
    }
    const std::optional<FrameGeometry> frame = read_geometry(session, why);
    if (!frame) {
        if (session.lost()) {
            clause.fail(why);
        } else {
            clause.skip("nothing to judge: " + why);
        }
        return {session.blocked()};
    }
    if (frame->width <= 0 || frame->height <= 0 || frame->bits <= 0 || frame->bits > 64) {
        clause.fail("camera 0's frames are " + decimal(frame->width) + " x " + decimal(frame->height) + " pixels of " +
                    decimal(frame->bits) + " bits: no frame a host can allocate");
        return {};
    }
    if (frame->packed > largest_frame || frame->buffer_size.value_or(0) > largest_frame) {
        clause.skip("not judged: a frame of more than " + decimal(largest_frame) +
                    " bytes, which the check does not "
                    "allocate");
        return {};
    }
    bool judged = false;
    std::int64_t host_size = frame->packed;
    if (frame->buffer_size) {
        judged = true;
        if (*frame->buffer_size < frame->packed) {
            clause.fail("CamContext_get_buffer_size gives " + decimal(*frame->buffer_size) +
                        " bytes, less than the packed frame's " + decimal(frame->packed) + " (" +
                        geometry_text(*frame) + ")");
        }
        host_size = std::max<std::int64_t>(1, *frame->buffer_size);
    }
    const std::int64_t reach = std::max(frame->packed, host_size) + 1;
    session.call("CamContext_start_camera");
    host::Call packed;
    packed.arguments.integers[0] = grab_timeout(bound);
    judged = grab_into(clause, session, "CamContext_grab_next_frame_blocking", packed, host_size, reach) || judged;
    host::Call strided;
    strided.arguments.integers[0] = static_cast<std::int32_t>(frame->row);
    strided.arguments.integers[1] = grab_timeout(bound);
    judged = grab_into(clause, session, "CamContext_grab_next_frame_blocking_with_stride", strided,
                       frame->row * frame->height, reach) ||
             judged;
    session.call("CamContext_stop_camera");
    if (!judged) {
        clause.skip("nothing to judge: neither the buffer size nor a grab succeeded");
    }
    return {session.blocked()};
}

CameraJudgement judge_properties(ClauseBuilder& clause, const host::DriverFunctions& driver,
                                 std::chrono::milliseconds bound) {
    CameraSession session(driver, bound);
    std::string why;
    if (!session.open(why)) {
        return unopened(clause, session, why);
    }
    std::vector<std::int32_t> answered;
    for (std::int32_t number = 0; number < property_bound && !session.lost(); ++number) {
        if (judge_property(clause, session, number)) {
            answered.push_back(number);
        }
    }
    std::string numbers;
    for (std::size_t i = 0; i < answered.size(); ++i) {
        numbers += (i == 0 ? "" : i + 1 == answered.size() ? " and " : ", ") + decimal(answered[i]);
    }
    if (!answered.empty()) {
        clause.amend_statement("; answered: " + numbers);
    } else {
        clause.skip("nothing to judge: no property number from 0 to " + decimal(property_bound - 1) +
                    " answered a read or a range");
    }
    return {session.blocked()};
}

CameraJudgement judge_streaming(ClauseBuilder& clause, const host::DriverFunctions& driver,
                                std::chrono::milliseconds bound) {
    CameraSession session(driver, bound);
    std::string why;
    if (!session.open(why)) {
        return unopened(clause, session, why);
    }
    // A buffer that holds the frame however the camera sizes it: its size
    // is the frame-buffers clause's to judge.
    auto bytes = static_cast<std::int64_t>(host::frame_buffer_size);
    std::int64_t row = 0;
    if (const std::optional<FrameGeometry> frame = read_geometry(session, why)) {
        bytes = std::max({bytes, frame->packed, frame->buffer_size.value_or(0)});
        row = frame->row;
    }
    const SessionCall start = session.call("CamContext_start_camera");
    if (!start.succeeded()) {
        if (start.overran()) {
            clause.fail(start.outcome(bound));
        } else {
            clause.skip("nothing to judge: " + start.outcome(bound));
        }
        return {session.blocked()};
    }
    Stream stream(session, {std::min(bytes, largest_frame), row});
    for (int grab = 1; grab <= stream_grabs && stream.grab(clause, grab); ++grab) {
    }
    session.call("CamContext_stop_camera");
    return {session.blocked()};
}

CameraJudgement judge_leaks(ClauseBuilder& clause, const host::DriverFunctions& driver,
                            std::chrono::milliseconds bound) {
    if (const std::optional<std::string> why = why_blocks_are_not_counted()) {
        clause.skip("not judged: " + *why);
        return {};
    }
    if (driver.vistrel_get_num_cameras == nullptr || driver.new_CamContext == nullptr ||
        driver.delete_CamContext == nullptr) {
        clause.skip("nothing to judge: the driver lacks vistrel_get_num_cameras, new_CamContext or delete_CamContext");
        return {};
    }
    CameraSession session(driver, bound);
    auto count = std::make_shared<std::int32_t>(0);
    if (!session.run([driver, count] { *count = driver.vistrel_get_num_cameras(); })) {
        clause.fail("vistrel_get_num_cameras() did not return within " + decimal(bound.count()) + " ms");
        return {"vistrel_get_num_cameras()"};
    }
    struct Round {
        std::int32_t number;
        std::string pair;
    };
    std::vector<Round> rounds = {{-1, "new_CamContext with camera number -1, refused,"},
                                 {*count, "new_CamContext with camera number " + decimal(*count) + ", refused,"}};
    if (*count > 0) {
        rounds.push_back({0, "new_CamContext(0, 0, 0) and delete_CamContext"});
    } else {
        clause.amend_statement("; with no camera, the refused openings alone");
    }
    for (const Round& round : rounds) {
        const std::optional<std::size_t> live = blocks_left_by_openings(session, round.number);
        if (session.lost()) {
            clause.fail(round.pair + " did not return within " + decimal(bound.count()) + " ms");
            return {"new_CamContext"};
        }
        if (!live) {
            clause.fail("not checked: " + round.pair + " allocated more blocks than the count holds");
        } else if (*live > 0) {
            clause.fail(round.pair + " " + decimal(leak_rounds) + " times, left " +
                        decimal(static_cast<std::int64_t>(*live)) + (*live == 1 ? " block" : " blocks") +
                        " of the driver's alive");
        }
    }
    forget_blocks();
    return {};
}

}  // namespace vistrel::contract
