// SPDX-License-Identifier: MIT
// The child's half of the camera map: it opens camera 0, calls each
// operation and sends the verdicts.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <string_view>

#include "bounded_text.hpp"
#include "family_texts.hpp"
#include "guard_pages.hpp"
#include "interface_table.hpp"
#include "message_form.hpp"
#include "tasks/camera_map.hpp"

namespace vistrel::probe::tasks {

using contract::FencedOutput;
using host::FunctionEntry;
using sandbox::CameraOpening;
using sandbox::ChannelWriter;
using sandbox::OperationVerdict;
using sandbox::Verdict;

namespace {

// How long an operation that waits for a frame is asked to wait.
constexpr std::int32_t short_timeout_ms = 100;
// The most bytes a frame buffer is given, whatever size the camera reports.
constexpr std::size_t largest_frame = std::size_t{64} << 20U;
// What the second call of an operation that succeeded finds in its outputs
// (the first finds the fenced output's pattern): an output that holds its
// fill after both was not written.
constexpr unsigned char second_fill = 0x5A;

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// What the getters read, by the name of the setter that takes it back.
struct Readings {
    std::map<std::string, std::vector<std::int32_t>, std::less<>> integers;
    std::map<std::string, double, std::less<>> reals;
};

std::int32_t read_int32(const unsigned char* bytes) {
    std::int32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// The arguments of one operation: a setter takes back what its getter read
// (with the getter's own arguments first), a waiting one a short timeout.
host::Call arguments_for(const FunctionEntry& entry, const Readings& readings, std::int32_t stride) {
    host::Call call;
    if (entry.name.find("_set_") != std::string_view::npos) {
        if (const auto found = readings.integers.find(entry.name); found != readings.integers.end()) {
            for (std::size_t i = 0; i < std::min(found->second.size(), host::max_integers); ++i) {
                call.arguments.integers.at(i) = found->second[i];
            }
        }
        if (const auto found = readings.reals.find(entry.name); found != readings.reals.end()) {
            call.arguments.real = found->second;
        }
    }
    if (entry.name.find("with_stride") != std::string_view::npos) {
        call.arguments.integers[0] = stride;
    }
    if (entry.timeout_argument >= 0) {
        call.arguments.integers.at(static_cast<std::size_t>(entry.timeout_argument)) = short_timeout_ms;
    }
    return call;
}

// Keeps what a getter that returned with no error read, for its setter.
void keep_readings(const FunctionEntry& entry, const host::Call& call,
                   const std::vector<std::unique_ptr<FencedOutput>>& outputs, Readings& readings) {
    const std::size_t at = entry.name.find("_get_");
    if (at == std::string_view::npos) {
        return;
    }
    std::string setter(entry.name);
    setter.replace(at, 5, "_set_");
    const FunctionEntry* set = host::find_function(setter);
    if (set == nullptr) {
        // The frame's size and the buffer's: kept for the frames.
        setter = std::string(entry.name);
    }
    if (set != nullptr && set->takes_real && entry.output_count == 1 && entry.output_sizes[0] == sizeof(double)) {
        double value = 0;
        std::memcpy(&value, outputs[0]->data(), sizeof value);
        readings.reals[setter] = value;
        return;
    }
    std::vector<std::int32_t> values(
        call.arguments.integers.begin(),
        call.arguments.integers.begin() + static_cast<std::ptrdiff_t>(entry.integer_count));
    for (std::size_t i = 0; i < entry.output_count; ++i) {
        if (entry.output_sizes.at(i) == sizeof(std::int32_t)) {
            values.push_back(read_int32(outputs[i]->data()));
        }
    }
    readings.integers[setter] = values;
}

// The bytes of one frame and of one of its rows, from what the camera told.
std::pair<std::size_t, std::int32_t> frame_bytes(const Readings& readings, const CamContext* context) {
    const std::int32_t bits =
        context->bits_per_pixel > 0 && context->bits_per_pixel <= 64 ? context->bits_per_pixel : 8;
    const std::int64_t pixel_bytes = (bits + 7) / 8;
    std::int64_t width = 0;
    std::int64_t height = 0;
    if (const auto found = readings.integers.find("CamContext_set_frame_size");
        found != readings.integers.end() && found->second.size() >= 2) {
        width = std::max<std::int64_t>(0, found->second[0]);
        height = std::max<std::int64_t>(0, found->second[1]);
    }
    std::int64_t bytes = width * height * pixel_bytes;
    if (const auto found = readings.integers.find("CamContext_get_buffer_size");
        found != readings.integers.end() && !found->second.empty()) {
        bytes = std::max<std::int64_t>(bytes, found->second[0]);
    }
    bytes = std::clamp<std::int64_t>(bytes, host::frame_buffer_size, static_cast<std::int64_t>(largest_frame));
    const std::int64_t stride = std::min<std::int64_t>(width * pixel_bytes, INT32_MAX);
    return {static_cast<std::size_t>(bytes), static_cast<std::int32_t>(stride)};
}

using Outputs = std::vector<std::unique_ptr<FencedOutput>>;

// The fenced outputs of one call of `entry`, filled with `with`, a frame
// buffer `frame_size` bytes; `call` is given them.
Outputs outputs_for(const FunctionEntry& entry, std::size_t frame_size, unsigned char with, host::Call& call) {
    Outputs outputs;
    for (std::size_t i = 0; i < entry.output_count; ++i) {
        const bool frame = entry.output_sizes.at(i) == host::frame_buffer_size;
        outputs.push_back(std::make_unique<FencedOutput>(frame ? frame_size : entry.output_sizes.at(i), with));
        call.outputs.at(i) = outputs.back()->data();
    }
    return outputs;
}

// The operations a second call would change the camera's state with.
bool called_once(const FunctionEntry& entry) {
    constexpr std::array<std::string_view, 5> once = {"CamContext_start_camera", "CamContext_stop_camera",
                                                      "delete_CamContext", "CamContext_point_next_frame_blocking",
                                                      "CamContext_unpoint_frame"};
    return std::ranges::any_of(once, [&entry](std::string_view name) { return entry.name == name; });
}

std::string message_shown(const std::string& message) {
    return quoted(message.ends_with('\n') ? message.substr(0, message.size() - 1) : message);
}

std::string error_text(const host::DriverFunctions& driver) {
    bool cut = false;
    return std::string(contract::error_text_view(driver.vistrel_get_error_string(), cut));
}

// Calls an operation that has just succeeded once more, right after a
// failure, with its outputs filled with another byte: the error state is
// sticky, so a call that succeeds leaves the failure's code and message as
// they were; and one that succeeds writes its outputs, so an output that
// holds its fill after both calls was not written. What it did wrong, or ""
// (also when the second call raised: then it did not succeed twice).
std::string judge_success(const host::DriverFunctions& driver, const FunctionEntry& entry, host::Call call,
                          const Outputs& first, std::size_t frame_size) {
    if (called_once(entry)) {
        return "";
    }
    VistrelCameraInfo info{};
    driver.vistrel_clear_error();
    driver.vistrel_get_camera_info(-1, &info);
    if (driver.vistrel_have_error() != -1) {
        return "";  // no failure to keep: the camera-info clause's to judge
    }
    const std::string failure = error_text(driver);
    const Outputs second = outputs_for(entry, frame_size, second_fill, call);
    entry.call(driver, call);
    const std::int32_t code = driver.vistrel_have_error();
    const std::string after = error_text(driver);
    if (code != -1) {
        return "called again after vistrel_get_camera_info(-1) raised " + message_shown(failure) +
               ", it succeeded and set the error code to " + std::to_string(code) + ": the error state is sticky";
    }
    if (after != failure) {
        return "";
    }
    for (std::size_t i = 0; i < first.size(); ++i) {
        if (first[i]->untouched() && second[i]->untouched()) {
            return "it succeeded twice and wrote nothing to its output " + std::to_string(i + 1) + " of " +
                   std::to_string(first.size());
        }
    }
    return "";
}

void send(ChannelWriter& channel, const FunctionEntry& entry, Verdict verdict, const std::string& detail) {
    channel.send(OperationVerdict{std::string(entry.name), verdict, detail});
}

}  // namespace

// The camera operations in the order the map calls them: start first, then
// each other one in the header's order, those that deliver frames last (by
// then the frame's size is known), and stop at the end; then the context's
// release.
std::vector<const FunctionEntry*> call_order() {
    const auto is = [](const FunctionEntry* entry, std::string_view name) { return entry->name == name; };
    std::vector<const FunctionEntry*> first;
    std::vector<const FunctionEntry*> frames;
    for (const FunctionEntry* entry : host::camera_operations) {
        if (is(entry, "CamContext_start_camera") || is(entry, "CamContext_stop_camera")) {
            continue;
        }
        const bool delivers = entry->timeout_argument >= 0 || is(entry, "CamContext_unpoint_frame");
        (delivers ? frames : first).push_back(entry);
    }
    std::vector<const FunctionEntry*> order = {host::find_function("CamContext_start_camera")};
    order.insert(order.end(), first.begin(), first.end());
    order.insert(order.end(), frames.begin(), frames.end());
    order.push_back(host::find_function("CamContext_stop_camera"));
    order.push_back(host::find_function("delete_CamContext"));
    return order;
}

void map_camera(const host::DriverLibrary& library, ChannelWriter& channel) {
    const host::DriverFunctions& driver = library.functions();
    if (!library.missing().empty()) {
        channel.send(CameraOpening{false, "the driver lacks functions of the interface"});
        return;
    }
    const std::int32_t count = driver.vistrel_get_num_cameras();
    if (count <= 0) {
        channel.send(CameraOpening{false, "the driver offers none"});
        return;
    }
    driver.vistrel_clear_error();
    CamContext* context = driver.new_CamContext(0, 0, 0);
    if (context == nullptr) {
        const std::string message = driver.vistrel_have_error() != 0 ? error_text(driver) : "";
        channel.send(CameraOpening{false, "new_CamContext(0, 0, 0) refused: " +
                                              (message.empty() ? std::string("no error recorded") : quoted(message))});
        return;
    }
    channel.send(CameraOpening{true, ""});

    Readings readings;
    for (const FunctionEntry* entry : call_order()) {
        const auto [frame_size, stride] = frame_bytes(readings, context);
        host::Call call = arguments_for(*entry, readings, stride);
        call.context = context;
        const Outputs outputs = outputs_for(*entry, frame_size, FencedOutput::pattern, call);
        driver.vistrel_clear_error();
        entry->call(driver, call);
        const std::int32_t code = driver.vistrel_have_error();
        const bool wrote = std::any_of(outputs.begin(), outputs.end(), [](const std::unique_ptr<FencedOutput>& output) {
            return !output->untouched();
        });
        if (code == 0) {
            keep_readings(*entry, call, outputs, readings);
            const std::string wrong = judge_success(driver, *entry, call, outputs, frame_size);
            send(channel, *entry, wrong.empty() ? Verdict::implemented : Verdict::violation, wrong);
            continue;
        }
        if (code != -1) {
            send(channel, *entry, Verdict::violation, "the error code is " + std::to_string(code) + ", not 0 or -1");
            continue;
        }
        const std::string message = error_text(driver);
        const std::optional<contract::MessageParts> parts = contract::parse_message(message);
        const std::string text = parts ? std::string(parts->text) : std::string();
        // A violation's detail quotes the driver's message whole, with its
        // file and line.
        const std::string raised = "it raised " + message_shown(message);
        if (!parts) {
            send(channel, *entry, Verdict::violation, "it raised a malformed message: " + quoted(message));
        } else if (entry->name == "delete_CamContext") {
            send(channel, *entry, Verdict::violation, raised + " for the context it made");
        } else if (wrote) {
            send(channel, *entry, Verdict::violation, raised + " and wrote through its outputs");
        } else if (const std::optional<contract::DriverText> nearly = contract::nearly_family_text(text)) {
            send(channel, *entry, Verdict::violation,
                 raised + ", nearly the family's " + quoted(nearly->text) + " but not it");
        } else if (text == contract::not_implemented.text) {
            send(channel, *entry, Verdict::not_implemented, "");
        } else {
            send(channel, *entry, Verdict::refused, text);
        }
    }
}

}  // namespace vistrel::probe::tasks
