// SPDX-License-Identifier: MIT
// Streaming: the stream and its buffers, and the frames taken from it.
#include <cstring>

#include "aravis_failure.hpp"
#include "camera.hpp"

namespace vistrel_aravis {
namespace {

// Runs a camera's stream from start to stop and takes checked frames out of it. start notes the
// frame geometry, queues empty buffers and begins acquisition; next_frame pops a filled buffer and
// holds it to that geometry; copy_frame relies on those checks and makes none. A popped buffer is
// out of the stream until it is pushed back, by next_frame itself when it refuses the frame,
// otherwise by the caller. A non-null camera.stream means started, and release_stream ends that
// state both for stop and for a start that failed.
const char* status_text(ArvBufferStatus status) {
    switch (status) {
        case ARV_BUFFER_STATUS_TIMEOUT:
            return "the frame's packets did not all arrive in time";
        case ARV_BUFFER_STATUS_MISSING_PACKETS:
            return "packets of the frame are missing";
        case ARV_BUFFER_STATUS_WRONG_PACKET_ID:
            return "a packet of another frame arrived";
        case ARV_BUFFER_STATUS_SIZE_MISMATCH:
            return "the frame does not fit the buffer";
        case ARV_BUFFER_STATUS_ABORTED:
            return "the frame was aborted";
        default:
            return "the stream gave a frame that is not complete";
    }
}

// A lent buffer is pushed back first, so that it goes with the stream's other buffers.
// g_clear_object also nulls the pointer, which marks the camera as stopped; a frame pointer the
// host still holds is dead from here.
void release_stream(Camera& camera) {
    if (camera.pointed != nullptr) {
        arv_stream_push_buffer(camera.stream, camera.pointed);
        camera.pointed = nullptr;
    }
    // Unreferencing the stream ends its thread and frees its buffers.
    g_clear_object(&camera.stream);
}

// The camera's id, carried past its wraps: GigE Vision's ids are 16 bits
// (0 is never used), extended ones 64.
std::int64_t frame_number_of(Camera& camera, std::uint64_t id) {
    // An id not above the last one means that the ids began again, by a wrap or by a new start,
    // which does not reset last_id: 1 after 65535 adds 65536 and gives 65537. The comparison has
    // to come before last_id is replaced below.
    if (camera.any_frame && id <= camera.last_id) {
        camera.frame_epoch += camera.last_id <= 0xFFFFU ? 0x10000 : static_cast<std::int64_t>(0x100000000U);
    }
    camera.last_id = id;
    camera.any_frame = true;
    return camera.frame_epoch + static_cast<std::int64_t>(id);
}

}  // namespace

bool start(Camera& camera) {
    if (camera.stream != nullptr) {
        return true;
    }
    gint width = 0;
    gint height = 0;
    CHECKED(arv_camera_get_region(camera.camera, nullptr, nullptr, &width, &height, &error), false);
    ArvPixelFormat format = 0;
    CHECKED(format = arv_camera_get_pixel_format(camera.camera, &error), false);
    guint payload = 0;
    CHECKED(payload = arv_camera_get_payload(camera.camera, &error), false);
    camera.width = width;
    camera.height = height;
    camera.bits_per_pixel = static_cast<std::int32_t>(ARV_PIXEL_FORMAT_BIT_PER_PIXEL(format));
    // Rounded up to whole bytes: 5 pixels of 12 bits make (60 + 7) / 8 = 8 bytes.
    camera.row_bytes = packed_row_bytes(width, camera.bits_per_pixel);

    CHECKED(camera.stream = arv_camera_create_stream(camera.camera, nullptr, nullptr, &error), false);
    for (std::int32_t i = 0; i < camera.buffers; ++i) {
        arv_stream_push_buffer(camera.stream, arv_buffer_new(payload, nullptr));
    }
    // CHECKED would return with the stream still set, and the camera would then pass for started;
    // from here on a failure has to release the stream first.
    GError* error = nullptr;
    if (arv_camera_is_feature_available(camera.camera, "AcquisitionMode", nullptr)) {
        arv_camera_set_acquisition_mode(camera.camera, ARV_ACQUISITION_MODE_CONTINUOUS, &error);
    }
    if (error == nullptr) {
        arv_camera_start_acquisition(camera.camera, &error);
    }
    if (error != nullptr) {
        release_stream(camera);
        RAISE_FAILURE(error);
        return false;
    }
    return true;
}

void stop(Camera& camera) {
    if (camera.stream == nullptr) {
        return;
    }
    GError* error = nullptr;
    // The stream is released even when the camera reports a failure, which is raised afterwards.
    arv_camera_stop_acquisition(camera.camera, &error);
    release_stream(camera);
    if (error != nullptr) {
        RAISE_FAILURE(error);
    }
}

ArvBuffer* next_frame(Camera& camera, std::int32_t timeout_ms) {
    if (camera.stream == nullptr) {
        RAISE(not_started);
        return nullptr;
    }
    if (timeout_ms < VISTREL_WAIT_FOREVER) {
        RAISE(out_of_range, "a timeout below -1");
        return nullptr;
    }
    ArvBuffer* buffer = nullptr;
    if (timeout_ms == VISTREL_WAIT_FOREVER) {
        buffer = arv_stream_pop_buffer(camera.stream);
    } else if (timeout_ms == 0) {
        buffer = arv_stream_try_pop_buffer(camera.stream);
    } else {
        // Milliseconds become microseconds, widened first so that the largest timeout does not
        // overflow.
        buffer = arv_stream_timeout_pop_buffer(camera.stream, static_cast<guint64>(timeout_ms) * 1000U);
    }
    if (buffer == nullptr) {
        RAISE(frame_timeout);
        return nullptr;
    }
    const ArvBufferStatus status = arv_buffer_get_status(buffer);
    if (status != ARV_BUFFER_STATUS_SUCCESS) {
        // Each refusal gives the buffer back; otherwise the stream would lose one with every bad
        // frame.
        arv_stream_push_buffer(camera.stream, buffer);
        RAISE(incomplete_frame, status_text(status));
        return nullptr;
    }
    // Aravis reads an image's geometry only from a frame that holds one.
    const ArvBufferPayloadType payload = arv_buffer_get_payload_type(buffer);
    if (payload != ARV_BUFFER_PAYLOAD_TYPE_IMAGE && payload != ARV_BUFFER_PAYLOAD_TYPE_EXTENDED_CHUNK_DATA) {
        arv_stream_push_buffer(camera.stream, buffer);
        RAISE(incomplete_frame, "the frame holds no image");
        return nullptr;
    }
    std::size_t size = 0;
    const void* data = arv_buffer_get_image_data(buffer, &size);
    // copy_frame reads row_bytes * height bytes, so a shorter image must not pass; for 512x512 at
    // 8 bits that is 262144.
    if (data == nullptr || arv_buffer_get_image_width(buffer) != camera.width ||
        arv_buffer_get_image_height(buffer) != camera.height ||
        size < camera.row_bytes * static_cast<std::size_t>(camera.height)) {
        arv_stream_push_buffer(camera.stream, buffer);
        RAISE(incomplete_frame, "the frame's image is not of the camera's size");
        return nullptr;
    }
    // Reached by accepted frames alone, so a refused one leaves the last number and time as they
    // were.
    camera.frame_number = frame_number_of(camera, arv_buffer_get_frame_id(buffer));
    camera.timestamp = static_cast<double>(arv_buffer_get_system_timestamp(buffer)) * 1e-9;
    return buffer;
}

void copy_frame(const Camera& camera, ArvBuffer* buffer, std::uint8_t* destination, std::size_t stride) {
    std::size_t size = 0;
    const auto* source = static_cast<const std::uint8_t*>(arv_buffer_get_image_data(buffer, &size));
    const auto rows = static_cast<std::size_t>(camera.height);
    // Without gaps between the rows one copy does; otherwise the bytes between rows in the
    // destination stay untouched.
    if (stride == camera.row_bytes) {
        std::memcpy(destination, source, rows * stride);
        return;
    }
    for (std::size_t row = 0; row < rows; ++row) {
        std::memcpy(destination + row * stride, source + row * camera.row_bytes, camera.row_bytes);
    }
}

}  // namespace vistrel_aravis
