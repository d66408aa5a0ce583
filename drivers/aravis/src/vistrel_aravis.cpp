// SPDX-License-Identifier: MIT
// vistrel_aravis: a driver of the vistrel family that makes every GenICam
// camera Aravis finds (GigE Vision, USB3 Vision) a camera of the family.
//
// Cameras are the devices of Aravis's device list, in its order. A context
// opens one as an ArvCamera; starting it makes the stream and its buffers,
// and stopping it frees them. The family's texts are raised for what the
// family names; every failure of Aravis is raised as one of the bridge's own
// texts (bridge_errors.hpp) followed by Aravis's message.
//
// VISTREL_ARAVIS_FAKE=1 in the environment puts Aravis's in-process Fake
// camera in the list, alone: the bridge's tests run on it.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "aravis_failure.hpp"
#include "camera.hpp"

namespace vistrel_aravis {
// Implements the family's C interface on top of Aravis: each exported call on a context checks the
// context, then its outputs, then does its work through Aravis or the operations of camera.hpp.
// Nothing is returned as a status; a failure is recorded in this one error state, which the host
// reads and clears between calls. Device list, camera count and number of open contexts are shared
// by the whole process and decide when Aravis may be shut down. A context goes from new_CamContext
// through start, grabs and stop to delete_CamContext, and size, offset and buffer count can change
// only while it is stopped.
constinit BridgeErrorState error_state;
}  // namespace vistrel_aravis

namespace {

using namespace vistrel::driver;  // the family's error texts
using namespace vistrel_aravis;   // the bridge's

constexpr char driver_name[] = "aravis";

// Aravis's device list, read once it is needed and again at each start-up.
bool listed = false;
// Means something only while listed is true; read it through cameras(), which fills the list
// first.
std::int32_t camera_count = 0;
// Contexts open, and whether a shut-down waits for the last to be deleted:
// Aravis is shut down only when none of its cameras is open.
std::int32_t open_contexts = 0;
// list_devices clears it, so a start-up that follows a postponed shut-down cancels that shut-down.
bool shutdown_pending = false;

// Reads the list anew and marks it as read. Only the exact value "1" of the variable selects the
// Fake camera, and the interfaces have to be switched before the update, which asks the enabled
// ones for their devices.
void list_devices() {
    const char* fake = std::getenv("VISTREL_ARAVIS_FAKE");
    if (fake != nullptr && std::strcmp(fake, "1") == 0) {
        arv_enable_interface("Fake");
        arv_disable_interface("GigEVision");
        arv_disable_interface("USB3Vision");
    }
    arv_update_device_list();
    const unsigned int count = arv_get_n_devices();
    camera_count = count > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(count);
    listed = true;
    shutdown_pending = false;
}

// Lists the devices on first need, so a host that never called vistrel_startup, or that goes on
// after a shut-down, still gets a count. Aravis's calls that take a device index rely on the list,
// so code that uses an index compares it with cameras() first.
std::int32_t cameras() {
    if (!listed) {
        list_devices();
    }
    return camera_count;
}

// Ends Aravis: its interfaces, their threads and its device list.
void shut_aravis_down() {
    arv_shutdown();
    // Makes the next cameras() read the list again, since the old one is gone with Aravis.
    listed = false;
    camera_count = 0;
    shutdown_pending = false;
}

// Copies `text` (null: nothing known) into a field of VistrelCameraInfo.
void copy_info(char (&field)[VISTREL_INFO_TEXT_SIZE], const char* text) {
    // snprintf cuts a long text to the field and still ends it with a NUL. The "%s" keeps a
    // percent sign in a device's text from being read as a format, and the array reference keeps
    // sizeof the size of the field, not of a pointer.
    std::snprintf(field, sizeof field, "%s", text != nullptr ? text : "");
}

// Valid from the end of new_CamContext until delete_CamContext. It reads through the context, so
// the null check has to come before it.
Camera* camera_of(CamContext* context) { return static_cast<Camera*>(context->driver_state); }

// Returns without a value, so it fits only functions that return void; it comes first in them
// because the later steps read the context.
#define RETURN_IF_NO_CONTEXT(context)               \
    do {                                            \
        if ((context) == nullptr) {                 \
            VISTREL_RAISE(error_state, no_context); \
            return;                                 \
        }                                           \
    } while (false)

// Raises and returns when any of the outputs is null.
#define RETURN_IF_NULL(...)                          \
    do {                                             \
        const void* const outputs[] = {__VA_ARGS__}; \
        for (const void* output : outputs) {         \
            if (output == nullptr) {                 \
                RAISE(null_output);                  \
                return;                              \
            }                                        \
        }                                            \
    } while (false)

// Raises and returns while the camera streams: its geometry and buffers
// are fixed then.
#define RETURN_IF_STARTED(camera)         \
    do {                                  \
        if ((camera).stream != nullptr) { \
            RAISE(started);               \
            return;                       \
        }                                 \
    } while (false)

// Checks `value` against the integer feature's bounds and increment.
bool in_bounds(ArvCamera* camera, const char* feature, std::int32_t value) {
    gint64 low = 0;
    gint64 high = 0;
    CHECKED(arv_camera_get_integer_bounds(camera, feature, &low, &high, &error), false);
    gint64 step = 1;
    CHECKED(step = arv_camera_get_integer_increment(camera, feature, &error), false);
    // A step of 0 would make the remainder below a division by zero, so anything under 1 counts as
    // 1.
    if (step < 1) {
        step = 1;
    }
    // Steps are counted from the lower bound, not from 0: with low 16 and step 8, 24 passes, since
    // (24 - 16) % 8 is 0, and 28 is refused with remainder 4.
    if (value < low || value > high || (value - low) % step != 0) {
        char detail[128];
        std::snprintf(detail, sizeof detail, "%s %d outside %lld to %lld in steps of %lld", feature, value,
                      static_cast<long long>(low), static_cast<long long>(high), static_cast<long long>(step));
        RAISE(out_of_range, detail);
        return false;
    }
    return true;
}

// Sets the pair of integer features (Width and Height, OffsetX and OffsetY)
// after checking both.
void set_pair(Camera& camera, const char* first, std::int32_t first_value, const char* second,
              std::int32_t second_value) {
    RETURN_IF_STARTED(camera);
    // Both values are checked before either is written, so a bad second value does not leave the
    // first one changed.
    if (!in_bounds(camera.camera, first, first_value) || !in_bounds(camera.camera, second, second_value)) {
        return;
    }
    CHECKED(arv_camera_set_integer(camera.camera, first, first_value, &error));
    CHECKED(arv_camera_set_integer(camera.camera, second, second_value, &error));
}

}  // namespace

// ---- Error state ------------------------------------------------------------

VISTREL_API void VISTREL_CALL vistrel_clear_error(void) { error_state.clear(); }

// 0 when nothing was raised since the last clear, otherwise -1. A call that succeeds does not
// reset it, so the host clears it before a call whose outcome it wants to know.
VISTREL_API std::int32_t VISTREL_CALL vistrel_have_error(void) { return error_state.code(); }

// Points into the error state itself: the next raise overwrites the text, while a clear resets the
// code alone and leaves the text.
VISTREL_API const char* VISTREL_CALL vistrel_get_error_string(void) { return error_state.text(); }

// ---- The driver as a whole --------------------------------------------------

VISTREL_API const char* VISTREL_CALL vistrel_get_driver_name(void) { return driver_name; }

// Reads the device list again even when it was read before, which is how cameras connected since
// then come into the count.
VISTREL_API void VISTREL_CALL vistrel_startup(void) { list_devices(); }

// With no camera open, Aravis is shut down at once, and no thread of its is
// left when this returns; otherwise when the last context is deleted.
VISTREL_API void VISTREL_CALL vistrel_shutdown(void) {
    if (open_contexts == 0) {
        shut_aravis_down();
    } else {
        shutdown_pending = true;
    }
}

// The count is kept from the last listing, so it does not follow cameras that come and go until
// the next start-up.
VISTREL_API std::int32_t VISTREL_CALL vistrel_get_num_cameras(void) { return cameras(); }

// The index is checked before the output, so a bad index is reported even when info is null.
// Calling cameras() also makes sure that the list exists before the texts are read from it.
VISTREL_API void VISTREL_CALL vistrel_get_camera_info(std::int32_t camera_index, VistrelCameraInfo* info) {
    if (camera_index < 0) {
        VISTREL_RAISE(error_state, negative_camera_number);
        return;
    }
    if (camera_index >= cameras()) {
        VISTREL_RAISE(error_state, too_high_camera_number);
        return;
    }
    RETURN_IF_NULL(info);
    const auto index = static_cast<unsigned int>(camera_index);
    copy_info(info->vendor, arv_get_device_vendor(index));
    copy_info(info->model, arv_get_device_model(index));
    copy_info(info->serial, arv_get_device_serial_nbr(index));
}

// ---- Camera contexts ---------------------------------------------------------

VISTREL_API CamContext* VISTREL_CALL new_CamContext(std::int32_t device_number, std::int32_t num_buffers,
                                                    std::int32_t mode_number) {
    // calloc leaves the context's other fields at zero; delete_CamContext and refuse release both
    // blocks with free, so neither may come from new.
    auto* context = static_cast<CamContext*>(std::calloc(1, sizeof(CamContext)));
    // The zeros are not yet a usable Camera: its member defaults are assigned once the arguments
    // have passed.
    auto* camera = static_cast<Camera*>(std::calloc(1, sizeof(Camera)));
    // Frees both blocks, either of which may be null, as free ignores null. It does not release an
    // opened ArvCamera, so a failure after the opening has to do that first.
    const auto refuse = [&]() -> CamContext* {
        std::free(camera);
        std::free(context);
        return nullptr;
    };
    if (context == nullptr || camera == nullptr) {
        VISTREL_RAISE(error_state, malloc_failed);
        return refuse();
    }
    if (device_number < 0) {
        VISTREL_RAISE(error_state, negative_camera_number);
        return refuse();
    }
    // Besides the comparison, cameras() fills the device list that arv_get_device_id reads below.
    if (device_number >= cameras()) {
        VISTREL_RAISE(error_state, too_high_camera_number);
        return refuse();
    }
    // 0 passes here and becomes default_buffers below; CamContext_set_num_framebuffers, in
    // contrast, refuses 0.
    if (num_buffers < 0 || num_buffers > most_buffers) {
        RAISE(out_of_range, "the number of frame buffers");
        return refuse();
    }
    if (mode_number != 0) {
        RAISE(unknown_mode, "the bridge offers video mode 0 alone");
        return refuse();
    }
    *camera = Camera{};
    camera->buffers = num_buffers == 0 ? default_buffers : num_buffers;
    GError* error = nullptr;
    camera->camera = arv_camera_new(arv_get_device_id(static_cast<unsigned int>(device_number)), &error);
    // raise_failure copies the message into the error state and frees the GError, so nothing is
    // left to release but the two blocks.
    if (camera->camera == nullptr) {
        RAISE_FAILURE(error);
        return refuse();
    }
    ArvPixelFormat format = arv_camera_get_pixel_format(camera->camera, &error);
    if (error != nullptr) {
        // The camera is released here because refuse knows only the two blocks; the error is a
        // separate object, and its message can still be raised afterwards.
        g_clear_object(&camera->camera);
        RAISE_FAILURE(error);
        return refuse();
    }
    // The Camera owns the ArvCamera. device_handle is the same pointer without a reference of its
    // own, so it ends with delete_CamContext.
    context->driver_state = camera;
    context->device_handle = camera->camera;
    context->device_number = device_number;
    context->pixel_format = static_cast<std::int32_t>(format);
    context->bits_per_pixel = static_cast<std::int32_t>(ARV_PIXEL_FORMAT_BIT_PER_PIXEL(format));
    // Counted only once nothing can fail any more, so that each count is matched by one
    // delete_CamContext.
    ++open_contexts;
    return context;
}

// Takes down in the reverse order of opening: acquisition, lent buffer, stream, camera, memory. A
// context that still streams may be deleted; no error of the camera keeps it alive, and a frame
// the host still points at is lost with it.
VISTREL_API void VISTREL_CALL delete_CamContext(CamContext* context) {
    RETURN_IF_NO_CONTEXT(context);
    Camera* camera = camera_of(context);
    if (camera->stream != nullptr) {
        GError* error = nullptr;
        arv_camera_stop_acquisition(camera->camera, &error);
        g_clear_error(&error);  // the context goes whether the camera answers or not
        if (camera->pointed != nullptr) {
            arv_stream_push_buffer(camera->stream, camera->pointed);
        }
        g_clear_object(&camera->stream);
    }
    g_clear_object(&camera->camera);
    std::free(camera);
    std::free(context);
    // The decrement stands first so that it happens on each deletion, pending or not. With two
    // contexts open and a shut-down pending, the first deletion takes 2 to 1 and does nothing
    // more; the second reaches 0 and ends Aravis.
    if (--open_contexts == 0 && shutdown_pending) {
        shut_aravis_down();
    }
}

// ---- Camera operations ------------------------------------------------------

VISTREL_API void VISTREL_CALL CamContext_start_camera(CamContext* context) {
    RETURN_IF_NO_CONTEXT(context);
    // The result can be dropped, since start has raised any failure already. Starting a started
    // camera changes nothing and raises nothing.
    start(*camera_of(context));
}

VISTREL_API void VISTREL_CALL CamContext_stop_camera(CamContext* context) {
    RETURN_IF_NO_CONTEXT(context);
    // A frame still pointed at is taken back with the stream, so the host must not read it
    // afterwards; unpointing it then raises nothing_pointed.
    stop(*camera_of(context));
}

VISTREL_API void VISTREL_CALL CamContext_get_camera_property(CamContext* context, std::int32_t property_number,
                                                             std::int32_t* value, std::int32_t* is_auto) {
    RETURN_IF_NO_CONTEXT(context);
    RETURN_IF_NULL(value, is_auto);
    // Both outputs are written at the end, after the last call of Aravis has succeeded, so a
    // failure leaves them as they were.
    get_property(*camera_of(context), property_number, value, is_auto);
}

VISTREL_API void VISTREL_CALL CamContext_get_camera_property_range(CamContext* context, std::int32_t property_number,
                                                                   std::int32_t* min_value, std::int32_t* max_value) {
    RETURN_IF_NO_CONTEXT(context);
    RETURN_IF_NULL(min_value, max_value);
    // Bounds are rounded inwards so that each whole number between them is accepted: 10.5 to 99.7
    // is given as 11 to 99.
    get_property_range(*camera_of(context), property_number, min_value, max_value);
}

VISTREL_API void VISTREL_CALL CamContext_set_camera_property(CamContext* context, std::int32_t property_number,
                                                             std::int32_t value, std::int32_t is_auto) {
    RETURN_IF_NO_CONTEXT(context);
    // With is_auto not 0 the automatic mode is switched on and value is ignored, not even checked.
    // With 0 the value is checked first, then the automatic mode is switched off where there is
    // one, and the value set last.
    set_property(*camera_of(context), property_number, value, is_auto);
}

VISTREL_API void VISTREL_CALL CamContext_grab_next_frame_blocking_with_stride(CamContext* context,
                                                                              std::uint8_t* destination,
                                                                              std::int32_t stride,
                                                                              std::int32_t timeout_ms) {
    RETURN_IF_NO_CONTEXT(context);
    RETURN_IF_NULL(destination);
    Camera& camera = *camera_of(context);
    // row_bytes holds only while started, so a stopped camera skips this check and next_frame
    // raises not_started. A negative stride is caught before the cast, which would turn it into a
    // huge number that passes. Checking before the grab means that a bad stride does not use up a
    // frame.
    if (camera.stream != nullptr && (stride < 0 || static_cast<std::size_t>(stride) < camera.row_bytes)) {
        RAISE(out_of_range, "the stride is shorter than a row of the frame");
        return;
    }
    ArvBuffer* buffer = next_frame(camera, timeout_ms);
    if (buffer != nullptr) {
        copy_frame(camera, buffer, destination, static_cast<std::size_t>(stride));
        // Only after the copy: once pushed, the buffer may be filled with a new frame.
        arv_stream_push_buffer(camera.stream, buffer);
    }
}

VISTREL_API void VISTREL_CALL CamContext_grab_next_frame_blocking(CamContext* context, std::uint8_t* destination,
                                                                  std::int32_t timeout_ms) {
    RETURN_IF_NO_CONTEXT(context);
    RETURN_IF_NULL(destination);
    Camera& camera = *camera_of(context);
    ArvBuffer* buffer = next_frame(camera, timeout_ms);
    if (buffer != nullptr) {
        // Rows are packed without gaps, so destination must hold row_bytes * height bytes, the
        // number CamContext_get_buffer_size gives. The size of the host's buffer is not known here
        // and cannot be checked.
        copy_frame(camera, buffer, destination, camera.row_bytes);
        arv_stream_push_buffer(camera.stream, buffer);
    }
}

VISTREL_API void VISTREL_CALL CamContext_point_next_frame_blocking(CamContext* context, std::uint8_t** frame,
                                                                   std::int32_t timeout_ms) {
    RETURN_IF_NO_CONTEXT(context);
    RETURN_IF_NULL(frame);
    Camera& camera = *camera_of(context);
    // Only one buffer can be lent at a time, as pointed remembers a single one; a second would
    // overwrite it, and the first could not be given back.
    if (camera.pointed != nullptr) {
        RAISE(already_pointed);
        return;
    }
    ArvBuffer* buffer = next_frame(camera, timeout_ms);
    if (buffer != nullptr) {
        std::size_t size = 0;
        // Unlike the copying grabs, the buffer is not pushed back here: the stream works with one
        // buffer fewer until the frame is unpointed. In a context with a single buffer, no further
        // frame can arrive meanwhile.
        camera.pointed = buffer;
        // The host reads the frame and never writes it.
        *frame = static_cast<std::uint8_t*>(const_cast<void*>(arv_buffer_get_image_data(buffer, &size)));
    }
}

VISTREL_API void VISTREL_CALL CamContext_unpoint_frame(CamContext* context) {
    RETURN_IF_NO_CONTEXT(context);
    Camera& camera = *camera_of(context);
    if (camera.pointed == nullptr) {
        RAISE(nothing_pointed);
        return;
    }
    // The stream is certain to exist here, since stopping the camera clears pointed along with it.
    // After the push Aravis may fill the buffer again, so the host's pointer is no longer valid.
    arv_stream_push_buffer(camera.stream, camera.pointed);
    camera.pointed = nullptr;
}

// Before the first frame the number and the time are 0.
VISTREL_API void VISTREL_CALL CamContext_get_last_timestamp(CamContext* context, double* timestamp) {
    // Seconds, converted from the nanoseconds of Aravis's system timestamp when the frame was
    // accepted. A failed grab leaves the time of the frame before it.
    RETURN_IF_NO_CONTEXT(context);
    RETURN_IF_NULL(timestamp);
    *timestamp = camera_of(context)->timestamp;
}

// Numbers belong to the context, not to one run: they go on rising when the camera is stopped and
// started again. Frames that were refused or lost show as gaps.
VISTREL_API void VISTREL_CALL CamContext_get_last_framenumber(CamContext* context, std::int64_t* framenumber) {
    RETURN_IF_NO_CONTEXT(context);
    RETURN_IF_NULL(framenumber);
    *framenumber = camera_of(context)->frame_number;
}

// Trigger source 0 is free running (TriggerMode Off); source n, from 1, is
// the n-th of the camera's available TriggerSource entries, with
// TriggerMode On.
VISTREL_API void VISTREL_CALL CamContext_get_trigger_source(CamContext* context, std::int32_t* source) {
    RETURN_IF_NO_CONTEXT(context);
    RETURN_IF_NULL(source);
    ArvCamera* camera = camera_of(context)->camera;
    const char* mode = nullptr;
    CHECKED(mode = arv_camera_get_string(camera, "TriggerMode", &error));
    // A null mode and any value other than "On" count as free running.
    if (mode == nullptr || std::strcmp(mode, "On") != 0) {
        *source = 0;
        return;
    }
    const char* current = nullptr;
    CHECKED(current = arv_camera_get_trigger_source(camera, &error));
    guint count = 0;
    const char** names = nullptr;
    CHECKED(names = arv_camera_dup_available_trigger_sources(camera, &count, &error));
    // Stays -1 when no name matches or the camera gives no current source. With the names
    // "Software" and "Line1" and "Line1" current, the match at index 1 gives source 2.
    std::int32_t found = -1;
    for (guint i = 0; i < count && current != nullptr; ++i) {
        if (std::strcmp(names[i], current) == 0) {
            found = static_cast<std::int32_t>(i) + 1;
        }
    }
    // Frees the array alone, before the check, so that both ways out have released it.
    g_free(static_cast<gpointer>(names));
    if (found < 0) {
        RAISE(aravis_failed, "the camera's trigger source is not one of its available sources");
        return;
    }
    *source = found;
}

VISTREL_API void VISTREL_CALL CamContext_set_trigger_source(CamContext* context, std::int32_t source) {
    RETURN_IF_NO_CONTEXT(context);
    ArvCamera* camera = camera_of(context)->camera;
    // Handled before the names are fetched, so a camera can be set free running without listing
    // any sources.
    if (source == 0) {
        CHECKED(arv_camera_clear_triggers(camera, &error));
        return;
    }
    guint count = 0;
    const char** names = nullptr;
    CHECKED(names = arv_camera_dup_available_trigger_sources(camera, &count, &error));
    // A negative source is caught before the cast to unsigned. source may equal count, because
    // sources are numbered from 1.
    if (source < 0 || static_cast<guint>(source) > count) {
        g_free(static_cast<gpointer>(names));
        RAISE(out_of_range, "no such trigger source");
        return;
    }
    // Written out rather than with CHECKED, which would return before the names are freed. The
    // names have to outlive the call, which reads one of them: source 2 is names[1].
    GError* error = nullptr;
    arv_camera_set_trigger(camera, names[source - 1], &error);
    g_free(static_cast<gpointer>(names));
    if (error != nullptr) {
        RAISE_FAILURE(error);
    }
}

VISTREL_API void VISTREL_CALL CamContext_get_frame_offset(CamContext* context, std::int32_t* left, std::int32_t* top) {
    RETURN_IF_NO_CONTEXT(context);
    RETURN_IF_NULL(left, top);
    // Read into locals, so that a failing call leaves the host's outputs untouched; the other
    // getters here do the same.
    gint x = 0;
    gint y = 0;
    CHECKED(arv_camera_get_region(camera_of(context)->camera, &x, &y, nullptr, nullptr, &error));
    *left = x;
    *top = y;
}

VISTREL_API void VISTREL_CALL CamContext_set_frame_offset(CamContext* context, std::int32_t left, std::int32_t top) {
    RETURN_IF_NO_CONTEXT(context);
    // Refused while started, and checked against the bounds the camera gives at that moment.
    set_pair(*camera_of(context), "OffsetX", left, "OffsetY", top);
}

VISTREL_API void VISTREL_CALL CamContext_get_frame_size(CamContext* context, std::int32_t* width,
                                                        std::int32_t* height) {
    RETURN_IF_NO_CONTEXT(context);
    RETURN_IF_NULL(width, height);
    gint w = 0;
    gint h = 0;
    CHECKED(arv_camera_get_region(camera_of(context)->camera, nullptr, nullptr, &w, &h, &error));
    *width = w;
    *height = h;
}

VISTREL_API void VISTREL_CALL CamContext_set_frame_size(CamContext* context, std::int32_t width, std::int32_t height) {
    RETURN_IF_NO_CONTEXT(context);
    // Frames are held to the size noted at the start, so the size must not change while the stream
    // runs; the buffers, too, were made for it.
    set_pair(*camera_of(context), "Width", width, "Height", height);
}

// The packed frame of the camera's present size and pixel format.
VISTREL_API void VISTREL_CALL CamContext_get_buffer_size(CamContext* context, std::int32_t* size) {
    RETURN_IF_NO_CONTEXT(context);
    RETURN_IF_NULL(size);
    ArvCamera* camera = camera_of(context)->camera;
    gint width = 0;
    gint height = 0;
    CHECKED(arv_camera_get_region(camera, nullptr, nullptr, &width, &height, &error));
    ArvPixelFormat format = 0;
    CHECKED(format = arv_camera_get_pixel_format(camera, &error));
    // Computed in std::size_t so that the product can pass the 32-bit range and be caught below.
    // 512x512 at 8 bits gives 512 * 512 = 262144 bytes.
    const std::size_t bytes = packed_row_bytes(width, ARV_PIXEL_FORMAT_BIT_PER_PIXEL(format)) *
                              static_cast<std::size_t>(height < 0 ? 0 : height);
    // 65536 x 32768 pixels of 8 bits make 2147483648 bytes, one more than the output can hold, and
    // are refused.
    if (bytes > INT32_MAX) {
        RAISE(out_of_range, "a frame of more than 2 GiB");
        return;
    }
    *size = static_cast<std::int32_t>(bytes);
}

VISTREL_API void VISTREL_CALL CamContext_get_framerate(CamContext* context, double* framerate) {
    RETURN_IF_NO_CONTEXT(context);
    RETURN_IF_NULL(framerate);
    double rate = 0.0;
    CHECKED(rate = arv_camera_get_frame_rate(camera_of(context)->camera, &error));
    *framerate = rate;
}

VISTREL_API void VISTREL_CALL CamContext_set_framerate(CamContext* context, double framerate) {
    RETURN_IF_NO_CONTEXT(context);
    ArvCamera* camera = camera_of(context)->camera;
    double low = 0.0;
    double high = 0.0;
    CHECKED(arv_camera_get_frame_rate_bounds(camera, &low, &high, &error));
    // Written as a negated range so that NaN is refused too: each comparison with it is false, and
    // the two plain tests for outside would let it through.
    if (!(framerate >= low && framerate <= high)) {
        char detail[96];
        std::snprintf(detail, sizeof detail, "frame rate %g outside %g to %g", framerate, low, high);
        RAISE(out_of_range, detail);
        return;
    }
    CHECKED(arv_camera_set_frame_rate(camera, framerate, &error));
}

// WidthMax and HeightMax where the camera has them, its sensor's size where
// not.
VISTREL_API void VISTREL_CALL CamContext_get_max_frame_size(CamContext* context, std::int32_t* width,
                                                            std::int32_t* height) {
    RETURN_IF_NO_CONTEXT(context);
    RETURN_IF_NULL(width, height);
    ArvCamera* camera = camera_of(context)->camera;
    gint w = 0;
    gint h = 0;
    // Both features are needed; a camera with only one of them is asked for its sensor's size.
    if (arv_camera_is_feature_available(camera, "WidthMax", nullptr) &&
        arv_camera_is_feature_available(camera, "HeightMax", nullptr)) {
        gint64 w64 = 0;
        gint64 h64 = 0;
        CHECKED(w64 = arv_camera_get_integer(camera, "WidthMax", &error));
        CHECKED(h64 = arv_camera_get_integer(camera, "HeightMax", &error));
        w = static_cast<gint>(w64);
        h = static_cast<gint>(h64);
    } else {
        CHECKED(arv_camera_get_sensor_size(camera, &w, &h, &error));
    }
    *width = w;
    *height = h;
}

VISTREL_API void VISTREL_CALL CamContext_get_num_framebuffers(CamContext* context, std::int32_t* count) {
    RETURN_IF_NO_CONTEXT(context);
    RETURN_IF_NULL(count);
    *count = camera_of(context)->buffers;
}

VISTREL_API void VISTREL_CALL CamContext_set_num_framebuffers(CamContext* context, std::int32_t count) {
    RETURN_IF_NO_CONTEXT(context);
    Camera& camera = *camera_of(context);
    // The count is used when the stream is made, so a new one takes effect at the next start.
    RETURN_IF_STARTED(camera);
    // 0 does not stand for the default here, as it does in new_CamContext.
    if (count < 1 || count > most_buffers) {
        RAISE(out_of_range, "the number of frame buffers");
        return;
    }
    camera.buffers = count;
}
