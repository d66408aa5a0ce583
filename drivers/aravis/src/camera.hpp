// SPDX-License-Identifier: MIT
// What the bridge keeps for one opened camera (a CamContext's driver_state),
// and the operations on it that take more than one call of Aravis.
#ifndef VISTREL_ARAVIS_CAMERA_HPP
#define VISTREL_ARAVIS_CAMERA_HPP

#include <arv.h>

#include <cstddef>
#include <cstdint>

namespace vistrel_aravis {

// The frame buffers a context has when its host asks for the default (0),
// and the most it may ask for.
inline constexpr std::int32_t default_buffers = 4;
inline constexpr std::int32_t most_buffers = 1024;

struct Camera {
    ArvCamera* camera = nullptr;
    ArvStream* stream = nullptr;  // while started
    std::int32_t buffers = default_buffers;
    ArvBuffer* pointed = nullptr;  // the buffer lent by point, until unpoint

    // The frame geometry while started, which the grabs hold each frame to.
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bits_per_pixel = 0;
    std::size_t row_bytes = 0;

    // The last frame delivered: its number (the camera's frame id, carried
    // past the id's wrap so that it keeps increasing) and its arrival time.
    std::int64_t frame_number = 0;
    std::int64_t frame_epoch = 0;  // added to the camera's id after its wraps
    std::uint64_t last_id = 0;
    bool any_frame = false;
    double timestamp = 0.0;
};

// The bytes of a row of `width` pixels of `bits_per_pixel`, packed.
constexpr std::size_t packed_row_bytes(std::int64_t width, std::int64_t bits_per_pixel) {
    return static_cast<std::size_t>((width * bits_per_pixel + 7) / 8);
}

// ---- Streaming (frames.cpp); each raises and returns false on failure ----
bool start(Camera& camera);
void stop(Camera& camera);
// Waits up to timeout_ms (VISTREL_WAIT_FOREVER: for ever) for the next
// complete frame and gives its buffer, which the caller pushes back; an
// incomplete one is given back to the stream and raised.
ArvBuffer* next_frame(Camera& camera, std::int32_t timeout_ms);
// Copies the frame of `buffer` into `destination`, rows `stride` apart.
void copy_frame(const Camera& camera, ArvBuffer* buffer, std::uint8_t* destination, std::size_t stride);

// ---- Properties (properties.cpp) ----------------------------------------
void get_property(Camera& camera, std::int32_t number, std::int32_t* value, std::int32_t* is_auto);
void get_property_range(Camera& camera, std::int32_t number, std::int32_t* min_value, std::int32_t* max_value);
void set_property(Camera& camera, std::int32_t number, std::int32_t value, std::int32_t is_auto);

}  // namespace vistrel_aravis

#endif
