// The 23 camera operations of the interface as a table, so that every case
// about them runs over all of them alike.
#pragma once

#include <cstdint>
#include <ostream>

#include "vistrel_host.hpp"
#include "vistrel.h"

namespace vistrel_test {

// Everything an operation could write through its output pointers, were it
// implemented: the tests fill it with a pattern before a call and compare
// after it.
struct OperationOutputs {
    std::int32_t first;
    std::int32_t second;
    double real;
    std::int64_t wide;
    std::uint8_t* frame;
    std::uint8_t pixels[64];
};

struct CameraOperation {
    const char* name;
    // Calls the operation on `context` with outputs in `outputs`; blocking
    // operations are given VISTREL_WAIT_FOREVER.
    void (*call)(const vistrel_host::DriverFunctions& driver, CamContext* context, OperationOutputs& outputs);
};

// Pairs each name with a call of the function of that name, so the two
// cannot disagree.
// clang-format off
#define VISTREL_TEST_OPERATION(name, arguments)                                               \
    CameraOperation{                                                                          \
        #name,                                                                                \
        [](const vistrel_host::DriverFunctions& driver, [[maybe_unused]] CamContext* context, \
           [[maybe_unused]] OperationOutputs& outputs) { driver.name arguments; },            \
    }
// clang-format on

inline constexpr CameraOperation camera_operations[] = {
    VISTREL_TEST_OPERATION(CamContext_start_camera, (context)),
    VISTREL_TEST_OPERATION(CamContext_stop_camera, (context)),
    VISTREL_TEST_OPERATION(CamContext_get_camera_property, (context, 3, &outputs.first, &outputs.second)),
    VISTREL_TEST_OPERATION(CamContext_get_camera_property_range, (context, 3, &outputs.first, &outputs.second)),
    VISTREL_TEST_OPERATION(CamContext_set_camera_property, (context, 3, 100, 1)),
    VISTREL_TEST_OPERATION(CamContext_grab_next_frame_blocking_with_stride,
                           (context, outputs.pixels, 8, VISTREL_WAIT_FOREVER)),
    VISTREL_TEST_OPERATION(CamContext_grab_next_frame_blocking, (context, outputs.pixels, VISTREL_WAIT_FOREVER)),
    VISTREL_TEST_OPERATION(CamContext_point_next_frame_blocking, (context, &outputs.frame, VISTREL_WAIT_FOREVER)),
    VISTREL_TEST_OPERATION(CamContext_unpoint_frame, (context)),
    VISTREL_TEST_OPERATION(CamContext_get_last_timestamp, (context, &outputs.real)),
    VISTREL_TEST_OPERATION(CamContext_get_last_framenumber, (context, &outputs.wide)),
    VISTREL_TEST_OPERATION(CamContext_get_trigger_source, (context, &outputs.first)),
    VISTREL_TEST_OPERATION(CamContext_set_trigger_source, (context, 1)),
    VISTREL_TEST_OPERATION(CamContext_get_frame_offset, (context, &outputs.first, &outputs.second)),
    VISTREL_TEST_OPERATION(CamContext_set_frame_offset, (context, 16, 8)),
    VISTREL_TEST_OPERATION(CamContext_get_frame_size, (context, &outputs.first, &outputs.second)),
    VISTREL_TEST_OPERATION(CamContext_set_frame_size, (context, 640, 480)),
    VISTREL_TEST_OPERATION(CamContext_get_buffer_size, (context, &outputs.first)),
    VISTREL_TEST_OPERATION(CamContext_get_framerate, (context, &outputs.real)),
    VISTREL_TEST_OPERATION(CamContext_set_framerate, (context, 30.0)),
    VISTREL_TEST_OPERATION(CamContext_get_max_frame_size, (context, &outputs.first, &outputs.second)),
    VISTREL_TEST_OPERATION(CamContext_get_num_framebuffers, (context, &outputs.first)),
    VISTREL_TEST_OPERATION(CamContext_set_num_framebuffers, (context, 4)),
};

#undef VISTREL_TEST_OPERATION

inline void PrintTo(const CameraOperation& operation, std::ostream* out) { *out << operation.name; }

}  // namespace vistrel_test
