// SPDX-License-Identifier: MIT
// The "blank" vistrel driver: the whole family interface with no camera behind
// it. It names itself, offers no cameras, refuses every camera context and
// answers every camera operation "Function not implemented.".
//
// Every failure is recorded in the driver's one error state, which
// vistrel_driver.hpp gives it: RAISE_ERROR(<text>) sets the code -1 and the
// message "<source file> (<line>): <text>\n" of the raising statement.

#include <cstdint>
#include <cstdlib>

#include "vistrel_driver.hpp"

namespace {

using namespace vistrel::driver;  // the family's error texts

constinit ErrorState error_state;

// Raises `text` with the source line of the statement that uses it.
#define RAISE_ERROR(text) VISTREL_RAISE(error_state, text)

// The driver's name, which its build gives (vistrel_add_driver() makes it
// "blank" from the target vistrel_blank): a copy of this file built as
// another target names itself after that target.
constexpr char driver_name[] = VISTREL_DRIVER_NAME;

// The number of cameras this driver offers. A driver with hardware counts its
// cameras here; this one has none, and every check of a camera number below
// relies on that.
constexpr std::int32_t camera_count = 0;
static_assert(camera_count == 0, "the blank driver offers no cameras");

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

// With no cameras no index is valid: nothing is written through `info`.
VISTREL_API void VISTREL_CALL vistrel_get_camera_info(std::int32_t camera_index, VistrelCameraInfo* /*info*/) {
    if (camera_index < 0) {
        RAISE_ERROR(negative_camera_number);
    } else {
        RAISE_ERROR(too_high_camera_number);  // not less than camera_count
    }
}

// ---- Context lifetime -------------------------------------------------------

// The record is allocated before the number is checked, so an exhausted heap
// is reported whatever the number. With no cameras every number is then
// refused, and the record is released before the error is raised.
VISTREL_API CamContext* VISTREL_CALL new_CamContext(std::int32_t device_number, std::int32_t /*num_buffers*/,
                                                    std::int32_t /*mode_number*/) {
    // The record is released unused, and a compiler may drop an unused
    // calloc/free pair together with the null test; volatile keeps both.
    auto* volatile context = static_cast<CamContext*>(std::calloc(1, sizeof(CamContext)));
    if (context == nullptr) {
        RAISE_ERROR(malloc_failed);
        return nullptr;
    }
    std::free(context);
    if (device_number < 0) {
        RAISE_ERROR(negative_camera_number);
    } else {
        RAISE_ERROR(too_high_camera_number);  // not less than camera_count
    }
    return nullptr;
}

VISTREL_API void VISTREL_CALL delete_CamContext(CamContext* context) {
    if (context == nullptr) {
        RAISE_ERROR(no_context);
        return;
    }
    std::free(context);
}

// ---- Camera operations ------------------------------------------------------
//
// None is implemented. Each tests its context first and raises from a line of
// its own, so a host can tell from a message which call failed and why. None
// reads the context or its other parameters.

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
    RAISE_ERROR(not_implemented);
}

VISTREL_API void VISTREL_CALL CamContext_stop_camera(CamContext* context) {
    RETURN_IF_NO_CONTEXT(context);
    RAISE_ERROR(not_implemented);
}

VISTREL_API void VISTREL_CALL CamContext_get_camera_property(CamContext* context, std::int32_t /*property_number*/,
                                                             std::int32_t* /*value*/, std::int32_t* /*is_auto*/) {
    RETURN_IF_NO_CONTEXT(context);
    RAISE_ERROR(not_implemented);
}

VISTREL_API void VISTREL_CALL CamContext_get_camera_property_range(CamContext* context,
                                                                   std::int32_t /*property_number*/,
                                                                   std::int32_t* /*min_value*/,
                                                                   std::int32_t* /*max_value*/) {
    RETURN_IF_NO_CONTEXT(context);
    RAISE_ERROR(not_implemented);
}

VISTREL_API void VISTREL_CALL CamContext_set_camera_property(CamContext* context, std::int32_t /*property_number*/,
                                                             std::int32_t /*value*/, std::int32_t /*is_auto*/) {
    RETURN_IF_NO_CONTEXT(context);
    RAISE_ERROR(not_implemented);
}

VISTREL_API void VISTREL_CALL CamContext_grab_next_frame_blocking_with_stride(CamContext* context,
                                                                              std::uint8_t* /*destination*/,
                                                                              std::int32_t /*stride*/,
                                                                              std::int32_t /*timeout_ms*/) {
    RETURN_IF_NO_CONTEXT(context);
    RAISE_ERROR(not_implemented);
}

VISTREL_API void VISTREL_CALL CamContext_grab_next_frame_blocking(CamContext* context, std::uint8_t* /*destination*/,
                                                                  std::int32_t /*timeout_ms*/) {
    RETURN_IF_NO_CONTEXT(context);
    RAISE_ERROR(not_implemented);
}

VISTREL_API void VISTREL_CALL CamContext_point_next_frame_blocking(CamContext* context, std::uint8_t** /*frame*/,
                                                                   std::int32_t /*timeout_ms*/) {
    RETURN_IF_NO_CONTEXT(context);
    RAISE_ERROR(not_implemented);
}

VISTREL_API void VISTREL_CALL CamContext_unpoint_frame(CamContext* context) {
    RETURN_IF_NO_CONTEXT(context);
    RAISE_ERROR(not_implemented);
}

VISTREL_API void VISTREL_CALL CamContext_get_last_timestamp(CamContext* context, double* /*timestamp*/) {
    RETURN_IF_NO_CONTEXT(context);
    RAISE_ERROR(not_implemented);
}

VISTREL_API void VISTREL_CALL CamContext_get_last_framenumber(CamContext* context, std::int64_t* /*framenumber*/) {
    RETURN_IF_NO_CONTEXT(context);
    RAISE_ERROR(not_implemented);
}

VISTREL_API void VISTREL_CALL CamContext_get_trigger_source(CamContext* context, std::int32_t* /*source*/) {
    RETURN_IF_NO_CONTEXT(context);
    RAISE_ERROR(not_implemented);
}

VISTREL_API void VISTREL_CALL CamContext_set_trigger_source(CamContext* context, std::int32_t /*source*/) {
    RETURN_IF_NO_CONTEXT(context);
    RAISE_ERROR(not_implemented);
}

VISTREL_API void VISTREL_CALL CamContext_get_frame_offset(CamContext* context, std::int32_t* /*left*/,
                                                          std::int32_t* /*top*/) {
    RETURN_IF_NO_CONTEXT(context);
    RAISE_ERROR(not_implemented);
}

VISTREL_API void VISTREL_CALL CamContext_set_frame_offset(CamContext* context, std::int32_t /*left*/,
                                                          std::int32_t /*top*/) {
    RETURN_IF_NO_CONTEXT(context);
    RAISE_ERROR(not_implemented);
}

VISTREL_API void VISTREL_CALL CamContext_get_frame_size(CamContext* context, std::int32_t* /*width*/,
                                                        std::int32_t* /*height*/) {
    RETURN_IF_NO_CONTEXT(context);
    RAISE_ERROR(not_implemented);
}

VISTREL_API void VISTREL_CALL CamContext_set_frame_size(CamContext* context, std::int32_t /*width*/,
                                                        std::int32_t /*height*/) {
    RETURN_IF_NO_CONTEXT(context);
    RAISE_ERROR(not_implemented);
}

VISTREL_API void VISTREL_CALL CamContext_get_buffer_size(CamContext* context, std::int32_t* /*size*/) {
    RETURN_IF_NO_CONTEXT(context);
    RAISE_ERROR(not_implemented);
}

VISTREL_API void VISTREL_CALL CamContext_get_framerate(CamContext* context, double* /*framerate*/) {
    RETURN_IF_NO_CONTEXT(context);
    RAISE_ERROR(not_implemented);
}

VISTREL_API void VISTREL_CALL CamContext_set_framerate(CamContext* context, double /*framerate*/) {
    RETURN_IF_NO_CONTEXT(context);
    RAISE_ERROR(not_implemented);
}

VISTREL_API void VISTREL_CALL CamContext_get_max_frame_size(CamContext* context, std::int32_t* /*width*/,
                                                            std::int32_t* /*height*/) {
    RETURN_IF_NO_CONTEXT(context);
    RAISE_ERROR(not_implemented);
}

VISTREL_API void VISTREL_CALL CamContext_get_num_framebuffers(CamContext* context, std::int32_t* /*count*/) {
    RETURN_IF_NO_CONTEXT(context);
    RAISE_ERROR(not_implemented);
}

VISTREL_API void VISTREL_CALL CamContext_set_num_framebuffers(CamContext* context, std::int32_t /*count*/) {
    RETURN_IF_NO_CONTEXT(context);
    RAISE_ERROR(not_implemented);
}
