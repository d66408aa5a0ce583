// SPDX-License-Identifier: MIT
// The "one_camera" vistrel driver: a model of a driver with one camera
// behind it, written on the driver kit (vistrel_driver.hpp). The camera is
// virtual: it delivers 640x480 frames of 8 bits a pixel, a test pattern that
// moves by one pixel a frame, at a rate the host sets (100 frames a second
// at first), and has two properties, exposure and gain.
//
// A driver for real hardware starts as a copy of this file: the camera's
// state is the Camera record a context holds, and each operation below
// becomes a call of the device's own library. Every failure is recorded in
// the driver's one error state; texts the family does not name (a timeout,
// an unknown property) are declared here the way the kit declares its own.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "vistrel_driver.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <ctime>
#endif

namespace {

using namespace vistrel::driver;  // the family's error texts

constinit ErrorState error_state;

// Raises `text` with the source line of the statement that uses it.
#define RAISE_ERROR(text) VISTREL_RAISE(error_state, text)

// This driver's own texts, for failures the family does not name.
constexpr ErrorText<"the camera is not started"> not_started{};
constexpr ErrorText<"no frame came within the timeout"> timed_out{};
constexpr ErrorText<"unknown camera property"> unknown_property{};
constexpr ErrorText<"the property is outside its range"> out_of_range{};
constexpr ErrorText<"the camera does not set this property itself"> no_auto{};
constexpr ErrorText<"the stride is shorter than a row"> short_stride{};
constexpr ErrorText<"no frame has been grabbed yet"> no_frame_yet{};
constexpr ErrorText<"no frame is pointed at"> nothing_pointed{};
constexpr ErrorText<"a frame is pointed at still"> still_pointed{};
constexpr ErrorText<"unknown trigger source"> unknown_trigger{};
constexpr ErrorText<"the camera delivers 640x480 frames from the sensor's corner only"> fixed_frame{};
constexpr ErrorText<"the frame rate is outside 1 to 100 frames a second"> rate_out_of_range{};
constexpr ErrorText<"the number of frame buffers is outside 1 to 16"> buffers_out_of_range{};

// The driver's name, which its build gives (vistrel_add_driver() makes it
// "one_camera" from the target vistrel_one_camera): a copy of this file
// built as another target names itself after that target.
constexpr char driver_name[] = VISTREL_DRIVER_NAME;
constexpr std::int32_t camera_count = 1;

constexpr std::int32_t frame_width = 640;
constexpr std::int32_t frame_height = 480;
constexpr std::int32_t bits_per_pixel = 8;
constexpr std::int32_t frame_bytes = frame_height * ((frame_width * bits_per_pixel + 7) / 8);
constexpr std::int32_t pixel_format_mono8 = 1;

// The camera's properties, by number.
struct Property {
    std::int32_t min_value;
    std::int32_t max_value;
    std::int32_t initial;
};
constexpr std::int32_t exposure_property = 0;  // microseconds
constexpr std::int32_t gain_property = 1;      // tenths of a decibel
constexpr Property properties[] = {{10, 100000, 10000}, {0, 480, 0}};
constexpr std::int32_t property_count = sizeof properties / sizeof properties[0];
static_assert(exposure_property < property_count && gain_property < property_count);

// Seconds on a clock that never goes back.
double monotonic_seconds() {
#if defined(_WIN32)
    LARGE_INTEGER count;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
#else
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
#endif
}

void sleep_seconds(double seconds) {
    if (seconds <= 0) {
        return;
    }
#if defined(_WIN32)
    Sleep(static_cast<DWORD>(seconds * 1000.0 + 0.5));
#else
    timespec wait{};
    wait.tv_sec = static_cast<time_t>(seconds);
    wait.tv_nsec = static_cast<long>((seconds - static_cast<double>(wait.tv_sec)) * 1e9);
    nanosleep(&wait, nullptr);
#endif
}

// What a context holds of its camera: the driver_state of its CamContext.
struct Camera {
    bool started = false;
    bool pointed = false;  // the host reads `frame` through the pointer it was given
    double rate = 100.0;   // frames a second
    double started_at = 0;
    std::int64_t delivered = 0;  // frames since the camera was started
    std::int64_t frame_number = -1;
    double timestamp = 0;
    std::int32_t values[property_count] = {};
    std::int32_t buffers = 2;
    std::uint8_t frame[frame_bytes] = {};
};

Camera* camera_of(CamContext* context) { return static_cast<Camera*>(context->driver_state); }

// Waits for the next frame, at most `timeout_ms` (VISTREL_WAIT_FOREVER: as
// long as it takes), and makes it: false, with the error raised, when
// none came.
bool next_frame(Camera& camera, std::int32_t timeout_ms) {
    if (!camera.started) {
        RAISE_ERROR(not_started);
        return false;
    }
    const double due = camera.started_at + static_cast<double>(camera.delivered + 1) / camera.rate;
    const double now = monotonic_seconds();
    if (timeout_ms != VISTREL_WAIT_FOREVER && due - now > timeout_ms / 1000.0) {
        sleep_seconds(timeout_ms / 1000.0);
        RAISE_ERROR(timed_out);
        return false;
    }
    sleep_seconds(due - now);
    ++camera.delivered;
    ++camera.frame_number;
    camera.timestamp = monotonic_seconds();
    // The test pattern: a diagonal ramp that moves one pixel a frame.
    for (std::int32_t y = 0; y < frame_height; ++y) {
        for (std::int32_t x = 0; x < frame_width; ++x) {
            camera.frame[y * frame_width + x] = static_cast<std::uint8_t>(x + y + camera.frame_number);
        }
    }
    return true;
}

}  // namespace

// ---- Error state ------------------------------------------------------------

VISTREL_API void VISTREL_CALL vistrel_clear_error(void) { error_state.clear(); }

VISTREL_API std::int32_t VISTREL_CALL vistrel_have_error(void) { return error_state.code(); }

VISTREL_API const char* VISTREL_CALL vistrel_get_error_string(void) { return error_state.text(); }

// ---- Driver identity and enumeration ----------------------------------------

VISTREL_API const char* VISTREL_CALL vistrel_get_driver_name(void) { return driver_name; }

VISTREL_API void VISTREL_CALL vistrel_startup(void) {}

VISTREL_API void VISTREL_CALL vistrel_shutdown(void) {}

VISTREL_API std::int32_t VISTREL_CALL vistrel_get_num_cameras(void) { return camera_count; }

VISTREL_API void VISTREL_CALL vistrel_get_camera_info(std::int32_t camera_index, VistrelCameraInfo* info) {
    if (camera_index < 0) {
        RAISE_ERROR(negative_camera_number);
        return;
    }
    if (camera_index >= camera_count) {
        RAISE_ERROR(too_high_camera_number);
        return;
    }
    std::memset(info, 0, sizeof *info);
    std::strcpy(info->vendor, "vistrel");          // NOLINT(clang-analyzer-security.insecureAPI.strcpy): fits
    std::strcpy(info->model, "one-camera model");  // NOLINT(clang-analyzer-security.insecureAPI.strcpy): fits
    std::strcpy(info->serial, "0001");             // NOLINT(clang-analyzer-security.insecureAPI.strcpy): fits
}

// The functions below have the header's signatures, whose parameters of
// one type stand side by side.
// NOLINTBEGIN(bugprone-easily-swappable-parameters)

// ---- Context lifetime -------------------------------------------------------

VISTREL_API CamContext* VISTREL_CALL new_CamContext(std::int32_t device_number, std::int32_t num_buffers,
                                                    std::int32_t /*mode_number*/) {
    if (device_number < 0) {
        RAISE_ERROR(negative_camera_number);
        return nullptr;
    }
    if (device_number >= camera_count) {
        RAISE_ERROR(too_high_camera_number);
        return nullptr;
    }
    auto* context = static_cast<CamContext*>(std::calloc(1, sizeof(CamContext)));
    auto* camera = static_cast<Camera*>(std::calloc(1, sizeof(Camera)));
    if (context == nullptr || camera == nullptr) {
        std::free(context);
        std::free(camera);
        RAISE_ERROR(malloc_failed);
        return nullptr;
    }
    *camera = Camera{};
    for (std::int32_t i = 0; i < property_count; ++i) {
        camera->values[i] = properties[i].initial;
    }
    if (num_buffers > 0) {
        camera->buffers = num_buffers;
    }
    context->driver_state = camera;
    context->device_number = device_number;
    context->pixel_format = pixel_format_mono8;
    context->bits_per_pixel = bits_per_pixel;
    return context;
}

VISTREL_API void VISTREL_CALL delete_CamContext(CamContext* context) {
    if (context == nullptr) {
        RAISE_ERROR(no_context);
        return;
    }
    std::free(context->driver_state);
    std::free(context);
}

// ---- Camera operations ------------------------------------------------------
//
// Each tests its context first, then its arguments, and writes its outputs
// only when it succeeds.

// Raises the missing-context error and returns when `context` is null.
#define RETURN_IF_NO_CONTEXT(context) \
    do {                              \
        if ((context) == nullptr) {   \
            RAISE_ERROR(no_context);  \
            return;                   \
        }                             \
    } while (false)

VISTREL_API void VISTREL_CALL CamContext_start_camera(CamContext* context) {
    RETURN_IF_NO_CONTEXT(context);
    Camera& camera = *camera_of(context);
    if (!camera.started) {
        camera.started = true;
        camera.started_at = monotonic_seconds();
        camera.delivered = 0;
    }
}

VISTREL_API void VISTREL_CALL CamContext_stop_camera(CamContext* context) {
    RETURN_IF_NO_CONTEXT(context);
    camera_of(context)->started = false;
}

VISTREL_API void VISTREL_CALL CamContext_get_camera_property(CamContext* context, std::int32_t property_number,
                                                             std::int32_t* value, std::int32_t* is_auto) {
    RETURN_IF_NO_CONTEXT(context);
    if (property_number < 0 || property_number >= property_count) {
        RAISE_ERROR(unknown_property);
        return;
    }
    *value = camera_of(context)->values[property_number];
    *is_auto = 0;
}

VISTREL_API void VISTREL_CALL CamContext_get_camera_property_range(CamContext* context, std::int32_t property_number,
                                                                   std::int32_t* min_value, std::int32_t* max_value) {
    RETURN_IF_NO_CONTEXT(context);
    if (property_number < 0 || property_number >= property_count) {
        RAISE_ERROR(unknown_property);
        return;
    }
    *min_value = properties[property_number].min_value;
    *max_value = properties[property_number].max_value;
}

VISTREL_API void VISTREL_CALL CamContext_set_camera_property(CamContext* context, std::int32_t property_number,
                                                             std::int32_t value, std::int32_t is_auto) {
    RETURN_IF_NO_CONTEXT(context);
    if (property_number < 0 || property_number >= property_count) {
        RAISE_ERROR(unknown_property);
        return;
    }
    if (is_auto != 0) {
        RAISE_ERROR(no_auto);
        return;
    }
    if (value < properties[property_number].min_value || value > properties[property_number].max_value) {
        RAISE_ERROR(out_of_range);
        return;
    }
    camera_of(context)->values[property_number] = value;
}

VISTREL_API void VISTREL_CALL CamContext_grab_next_frame_blocking_with_stride(CamContext* context,
                                                                              std::uint8_t* destination,
                                                                              std::int32_t stride,
                                                                              std::int32_t timeout_ms) {
    RETURN_IF_NO_CONTEXT(context);
    Camera& camera = *camera_of(context);
    if (stride < frame_width) {
        RAISE_ERROR(short_stride);
        return;
    }
    if (camera.pointed) {
        RAISE_ERROR(still_pointed);
        return;
    }
    if (!next_frame(camera, timeout_ms)) {
        return;
    }
    const std::span<std::uint8_t> rows(destination, static_cast<std::size_t>(stride) * frame_height);
    const std::span<const std::uint8_t> frame(camera.frame);
    for (std::size_t y = 0; y < frame_height; ++y) {
        std::memcpy(rows.subspan(y * static_cast<std::size_t>(stride)).data(), frame.subspan(y * frame_width).data(),
                    frame_width);
    }
}

VISTREL_API void VISTREL_CALL CamContext_grab_next_frame_blocking(CamContext* context, std::uint8_t* destination,
                                                                  std::int32_t timeout_ms) {
    RETURN_IF_NO_CONTEXT(context);
    Camera& camera = *camera_of(context);
    if (camera.pointed) {
        RAISE_ERROR(still_pointed);
        return;
    }
    if (next_frame(camera, timeout_ms)) {
        std::memcpy(destination, camera.frame, frame_bytes);
    }
}

VISTREL_API void VISTREL_CALL CamContext_point_next_frame_blocking(CamContext* context, std::uint8_t** frame,
                                                                   std::int32_t timeout_ms) {
    RETURN_IF_NO_CONTEXT(context);
    Camera& camera = *camera_of(context);
    if (camera.pointed) {
        RAISE_ERROR(still_pointed);
        return;
    }
    if (next_frame(camera, timeout_ms)) {
        camera.pointed = true;
        *frame = camera.frame;
    }
}

VISTREL_API void VISTREL_CALL CamContext_unpoint_frame(CamContext* context) {
    RETURN_IF_NO_CONTEXT(context);
    Camera& camera = *camera_of(context);
    if (!camera.pointed) {
        RAISE_ERROR(nothing_pointed);
        return;
    }
    camera.pointed = false;
}

VISTREL_API void VISTREL_CALL CamContext_get_last_timestamp(CamContext* context, double* timestamp) {
    RETURN_IF_NO_CONTEXT(context);
    const Camera& camera = *camera_of(context);
    if (camera.frame_number < 0) {
        RAISE_ERROR(no_frame_yet);
        return;
    }
    *timestamp = camera.timestamp;
}

VISTREL_API void VISTREL_CALL CamContext_get_last_framenumber(CamContext* context, std::int64_t* framenumber) {
    RETURN_IF_NO_CONTEXT(context);
    const Camera& camera = *camera_of(context);
    if (camera.frame_number < 0) {
        RAISE_ERROR(no_frame_yet);
        return;
    }
    *framenumber = camera.frame_number;
}

// One trigger source: 0, the camera's own clock.
VISTREL_API void VISTREL_CALL CamContext_get_trigger_source(CamContext* context, std::int32_t* source) {
    RETURN_IF_NO_CONTEXT(context);
    *source = 0;
}

VISTREL_API void VISTREL_CALL CamContext_set_trigger_source(CamContext* context, std::int32_t source) {
    RETURN_IF_NO_CONTEXT(context);
    if (source != 0) {
        RAISE_ERROR(unknown_trigger);
    }
}

// The frame is the whole sensor: offset 0, 0 and the full size.
VISTREL_API void VISTREL_CALL CamContext_get_frame_offset(CamContext* context, std::int32_t* left, std::int32_t* top) {
    RETURN_IF_NO_CONTEXT(context);
    *left = 0;
    *top = 0;
}

VISTREL_API void VISTREL_CALL CamContext_set_frame_offset(CamContext* context, std::int32_t left, std::int32_t top) {
    RETURN_IF_NO_CONTEXT(context);
    if (left != 0 || top != 0) {
        RAISE_ERROR(fixed_frame);
    }
}

VISTREL_API void VISTREL_CALL CamContext_get_frame_size(CamContext* context, std::int32_t* width,
                                                        std::int32_t* height) {
    RETURN_IF_NO_CONTEXT(context);
    *width = frame_width;
    *height = frame_height;
}

VISTREL_API void VISTREL_CALL CamContext_set_frame_size(CamContext* context, std::int32_t width, std::int32_t height) {
    RETURN_IF_NO_CONTEXT(context);
    if (width != frame_width || height != frame_height) {
        RAISE_ERROR(fixed_frame);
    }
}

VISTREL_API void VISTREL_CALL CamContext_get_buffer_size(CamContext* context, std::int32_t* size) {
    RETURN_IF_NO_CONTEXT(context);
    *size = frame_bytes;
}

VISTREL_API void VISTREL_CALL CamContext_get_framerate(CamContext* context, double* framerate) {
    RETURN_IF_NO_CONTEXT(context);
    *framerate = camera_of(context)->rate;
}

VISTREL_API void VISTREL_CALL CamContext_set_framerate(CamContext* context, double framerate) {
    RETURN_IF_NO_CONTEXT(context);
    if (!(framerate >= 1.0 && framerate <= 100.0)) {
        RAISE_ERROR(rate_out_of_range);
        return;
    }
    Camera& camera = *camera_of(context);
    // The frames from now on come at the new rate.
    camera.started_at = monotonic_seconds() - static_cast<double>(camera.delivered) / framerate;
    camera.rate = framerate;
}

VISTREL_API void VISTREL_CALL CamContext_get_max_frame_size(CamContext* context, std::int32_t* width,
                                                            std::int32_t* height) {
    RETURN_IF_NO_CONTEXT(context);
    *width = frame_width;
    *height = frame_height;
}

VISTREL_API void VISTREL_CALL CamContext_get_num_framebuffers(CamContext* context, std::int32_t* count) {
    RETURN_IF_NO_CONTEXT(context);
    *count = camera_of(context)->buffers;
}

VISTREL_API void VISTREL_CALL CamContext_set_num_framebuffers(CamContext* context, std::int32_t count) {
    RETURN_IF_NO_CONTEXT(context);
    if (count < 1 || count > 16) {
        RAISE_ERROR(buffers_out_of_range);
        return;
    }
    camera_of(context)->buffers = count;
}

// NOLINTEND(bugprone-easily-swappable-parameters)
