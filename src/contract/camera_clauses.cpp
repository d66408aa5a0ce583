// SPDX-License-Identifier: MIT
#include "camera_clauses.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "camera_session.hpp"
#include "leak_count.hpp"

namespace vistrel_contract {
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
bool grab_into(ClauseBuilder& clause, CameraSession& session, std::string_view name, const vistrel_host::Call& call,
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

}  // namespace

CameraJudgement judge_frame_buffers(ClauseBuilder& clause, const vistrel_host::DriverFunctions& driver,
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
    vistrel_host::Call packed;
    packed.arguments.integers[0] = grab_timeout(bound);
    judged = grab_into(clause, session, "CamContext_grab_next_frame_blocking", packed, host_size, reach) || judged;
    vistrel_host::Call strided;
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

CameraJudgement judge_properties(ClauseBuilder& clause, const vistrel_host::DriverFunctions& driver,
                                 std::chrono::milliseconds bound) {
    CameraSession session(driver, bound);
    std::string why;
    if (!session.open(why)) {
        return unopened(clause, session, why);
    }
    std::vector<std::int32_t> answered;
    for (std::int32_t number = 0; number < property_bound && !session.lost(); ++number) {
        const std::string property = "property " + decimal(number);
        vistrel_host::Call call;
        call.arguments.integers[0] = number;
        const SessionCall value = session.call("CamContext_get_camera_property", call);
        const SessionCall range = session.call("CamContext_get_camera_property_range", call);
        if (value.overran() || range.overran()) {
            clause.fail((value.overran() ? value : range).outcome(bound));
            break;
        }
        if (!value.succeeded() && !range.succeeded()) {
            continue;
        }
        answered.push_back(number);
        if (!range.succeeded()) {
            continue;
        }
        const auto low = range.output<std::int32_t>(0);
        const auto high = range.output<std::int32_t>(1);
        if (low > high) {
            clause.fail(property + ": its range [" + decimal(low) + ", " + decimal(high) +
                        "] has its smallest value above its largest");
            continue;
        }
        if (!value.succeeded()) {
            continue;
        }
        const auto now = value.output<std::int32_t>(0);
        const auto is_auto = value.output<std::int32_t>(1);
        if (now < low || now > high) {
            clause.fail(property + ": its value " + decimal(now) + " lies outside its range [" + decimal(low) + ", " +
                        decimal(high) + "]");
            continue;
        }
        // Another value of the range, which a set that is accepted must give
        // back; then the value it had.
        const std::int32_t other = now != low ? low : high;
        vistrel_host::Call set = call;
        set.arguments.integers[1] = other;
        set.arguments.integers[2] = 0;
        const SessionCall setting = session.call("CamContext_set_camera_property", set);
        if (!setting.succeeded()) {
            if (setting.overran()) {
                clause.fail(setting.outcome(bound));
            }
            continue;
        }
        const SessionCall back = session.call("CamContext_get_camera_property", call);
        if (!back.succeeded()) {
            clause.fail(property + ": set to " + decimal(other) + ", then " + back.outcome(bound));
        } else if (back.output<std::int32_t>(0) != other) {
            clause.fail(property + ": set to " + decimal(other) + ", it reads back " +
                        decimal(back.output<std::int32_t>(0)));
        }
        set.arguments.integers[1] = now;
        set.arguments.integers[2] = is_auto;
        session.call("CamContext_set_camera_property", set);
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

CameraJudgement judge_streaming(ClauseBuilder& clause, const vistrel_host::DriverFunctions& driver,
                                std::chrono::milliseconds bound) {
    CameraSession session(driver, bound);
    std::string why;
    if (!session.open(why)) {
        return unopened(clause, session, why);
    }
    // A buffer that holds the frame however the camera sizes it: its size
    // is the frame-buffers clause's to judge.
    std::int64_t bytes = static_cast<std::int64_t>(vistrel_host::frame_buffer_size);
    std::int64_t row = 0;
    if (const std::optional<FrameGeometry> frame = read_geometry(session, why)) {
        bytes = std::max({bytes, frame->packed, frame->buffer_size.value_or(0)});
        row = frame->row;
    }
    bytes = std::min(bytes, largest_frame);
    const SessionCall start = session.call("CamContext_start_camera");
    if (!start.succeeded()) {
        if (start.overran()) {
            clause.fail(start.outcome(bound));
        } else {
            clause.skip("nothing to judge: " + start.outcome(bound));
        }
        return {session.blocked()};
    }
    struct Form {
        std::string_view name;
        int timeout_at;
    };
    const Form forms[] = {{"CamContext_grab_next_frame_blocking", 0},
                          {"CamContext_grab_next_frame_blocking_with_stride", 1},
                          {"CamContext_point_next_frame_blocking", 0}};
    const Form* form = nullptr;
    std::optional<std::int64_t> last_number;
    std::optional<double> last_time;
    auto frame = std::make_shared<FrameBuffer>(static_cast<std::size_t>(bytes), 1);
    for (int grab = 1; grab <= stream_grabs; ++grab) {
        SessionCall grabbed;
        for (const Form& candidate : forms) {
            if (form != nullptr && form != &candidate) {
                continue;
            }
            vistrel_host::Call call;
            call.arguments.integers[0] = static_cast<std::int32_t>(row);
            call.arguments.integers.at(static_cast<std::size_t>(candidate.timeout_at)) = grab_timeout(bound);
            grabbed = session.call(candidate.name, call, frame);
            if (form != nullptr || (grabbed.made && !grabbed.not_implemented())) {
                form = &candidate;
                break;
            }
        }
        if (form == nullptr) {
            clause.skip("nothing to judge: no way to grab a frame is implemented");
            break;
        }
        const std::string which = "grab " + decimal(grab) + " of " + decimal(stream_grabs);
        if (!grabbed.succeeded()) {
            clause.fail(which + ": " + grabbed.outcome(bound));
            break;
        }
        if (const SessionCall number = session.call("CamContext_get_last_framenumber"); number.succeeded()) {
            const auto now = number.output<std::int64_t>(0);
            if (last_number && now <= *last_number) {
                clause.fail(which + ": the frame number " + decimal(now) + " follows " + decimal(*last_number));
            }
            last_number = now;
        }
        if (const SessionCall time = session.call("CamContext_get_last_timestamp"); time.succeeded()) {
            const auto now = time.output<double>(0);
            if (last_time && now < *last_time) {
                clause.fail(which + ": the timestamp " + std::to_string(now) + " s comes before the last one, " +
                            std::to_string(*last_time) + " s");
            }
            last_time = now;
        }
        if (form->name == "CamContext_point_next_frame_blocking") {
            session.call("CamContext_unpoint_frame");
        }
    }
    session.call("CamContext_stop_camera");
    return {session.blocked()};
}

CameraJudgement judge_leaks(ClauseBuilder& clause, const vistrel_host::DriverFunctions& driver,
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
    // Opens camera `number` `rounds` times, deleting each context it gets;
    // with `counted`, the blocks the calls allocate are noted.
    const auto open_and_delete = [&session, driver](std::int32_t number, int rounds, bool counted) {
        forget_blocks();
        const bool returned = session.run([driver, number, rounds, counted] {
            std::optional<CountingBlocks> counting;
            if (counted) {
                counting.emplace();
            }
            for (int i = 0; i < rounds; ++i) {
                driver.vistrel_clear_error();
                if (CamContext* context = driver.new_CamContext(number, 0, 0); context != nullptr) {
                    driver.delete_CamContext(context);
                }
            }
        });
        return returned ? live_blocks() : std::optional<std::size_t>{};
    };
    struct Round {
        std::int32_t number;
        std::string pair;
    };
    std::vector<Round> rounds = {{-1, "new_CamContext with camera number -1, refused,"},
                                 {*count, "new_CamContext with camera number " + decimal(*count) + ", refused,"}};
    if (*count > 0) {
        rounds.push_back({0, "new_CamContext(0, 0, 0) and delete_CamContext"});
    }
    for (const Round& round : rounds) {
        // Once first, uncounted: what a driver allocates once and keeps is
        // no leak.
        open_and_delete(round.number, 1, false);
        const std::optional<std::size_t> live = open_and_delete(round.number, leak_rounds, true);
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

}  // namespace vistrel_contract
