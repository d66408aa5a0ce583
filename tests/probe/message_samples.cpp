// SPDX-License-Identifier: MIT
#include "message_samples.hpp"

#include <climits>
#include <string>

namespace vistrel::test {

using namespace std::string_literals;
using namespace vistrel::probe::sandbox;

// Builds the whole list anew on each call, so a caller owns what it gets and may change it.
std::vector<vistrel::probe::sandbox::Message> every_message() {
    // The s suffix keeps all 8 bytes. Made from the plain literal, the string would end at the NUL
    // and hold only "a".
    const std::string awkward = "a\0b\xff\xfe\n\"\\"s;
    // 70000 is more than the 65535 that 16 bits can count, so a length kept in two bytes would
    // lose part of this text.
    const std::string long_text(70000, 'x');
    // A kind whose fields can take different shapes has several rows: a list both empty and
    // filled, with an empty item between two others, and a camera count at zero, below zero and at
    // both ends of int32_t.
    return {
        Loading{},
        Loaded{"/lib/driver.so", {}},
        Loaded{awkward, {"vistrel_startup", "", "vistrel_shutdown"}},
        NotLoaded{{}},
        NotLoaded{{{"/a", "no such file"}, {awkward, long_text}}},
        Entering{"CamContext_get_frame_size"},
        Entering{""},
        Returned{},
        ClauseVerdict{"name", "the name is not empty", true, "", {}},
        ClauseVerdict{"no-blocking", awkward, false, long_text, {long_text, awkward}},
        ClauseVerdict{"streaming", "after start, grabs succeed", true, "nothing to judge", {}, true},
        DriverName{awkward, true},
        DriverName{"", false},
        CameraCount{0},
        CameraCount{-1},
        CameraCount{INT32_MIN},
        CameraCount{INT32_MAX},
        CameraInfo{3, true, "vendor", "model", awkward, {false, "", false}},
        CameraInfo{-7, false, "", "", "", {true, awkward, true}},
        OpenAttempt{0, false, {true, "src/x.cpp (1): requested too high camera number", false}},
        OpenAttempt{INT32_MAX, true, {false, "", true}},
        CameraOpening{true, ""},
        CameraOpening{false, awkward},
        OperationVerdict{"CamContext_start_camera", Verdict::implemented, ""},
        OperationVerdict{"CamContext_stop_camera", Verdict::not_implemented, ""},
        OperationVerdict{"CamContext_get_camera_property", Verdict::refused, awkward},
        OperationVerdict{"delete_CamContext", Verdict::violation, long_text},
        OperationVerdict{"CamContext_set_roi", Verdict::not_called, ""},
        Done{},
        Unloading{},
        Unloaded{},
    };
}

}  // namespace vistrel::test
