// SPDX-License-Identifier: MIT
// The bridge's error state and its own texts.
//
// The kit's ErrorState records messages composed while the driver is
// compiled. The bridge's failures carry what Aravis said, known only at run
// time, so its error state takes the kit's composed message of the raising
// statement, "<source file> (<line>): <text>\n", and puts ": <Aravis's
// message>" before the newline, cut to fit VISTREL_ERROR_TEXT_SIZE.
#ifndef VISTREL_ARAVIS_BRIDGE_ERRORS_HPP
#define VISTREL_ARAVIS_BRIDGE_ERRORS_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vistrel_driver.hpp"

namespace vistrel_aravis {

using vistrel::driver::ErrorText;
using vistrel::driver::FixedText;

// ---- The bridge's own texts (docs/aravis.md lists them) ----------------------
inline constexpr ErrorText<"Aravis failed"> aravis_failed{};
inline constexpr ErrorText<"the camera is lost"> camera_lost{};
inline constexpr ErrorText<"no frame within the timeout"> frame_timeout{};
inline constexpr ErrorText<"the frame arrived incomplete"> incomplete_frame{};
inline constexpr ErrorText<"value out of range"> out_of_range{};
inline constexpr ErrorText<"the camera lacks this feature"> missing_feature{};
inline constexpr ErrorText<"unknown camera property"> unknown_property{};
inline constexpr ErrorText<"the camera has no automatic mode for this property"> no_auto_mode{};
inline constexpr ErrorText<"the camera is not started"> not_started{};
inline constexpr ErrorText<"the camera is started"> started{};
inline constexpr ErrorText<"a frame is pointed at already"> already_pointed{};
inline constexpr ErrorText<"no frame is pointed at"> nothing_pointed{};
inline constexpr ErrorText<"null output pointer"> null_output{};
inline constexpr ErrorText<"unknown video mode"> unknown_mode{};

class BridgeErrorState {
  public:
    void clear() { code_ = 0; }
    [[nodiscard]] std::int32_t code() const { return code_; }
    [[nodiscard]] const char* text() const { return text_; }

    // Records the message of the statement at Path:Line with `text` and,
    // when `detail` is given and not empty, ": <detail>" after it.
    template <FixedText Path, int Line, FixedText Text>
    void raise(ErrorText<Text> /*text*/, const char* detail = nullptr) {
        const auto& message = vistrel::driver::detail::message<Path, Line, Text>;
        constexpr std::size_t length = sizeof message.chars - 2;  // without its newline and NUL
        code_ = -1;
        std::memcpy(text_, message.chars, length);
        std::size_t at = length;
        if (detail != nullptr && *detail != '\0') {
            append(at, ": ");
            append(at, detail);
        }
        text_[at++] = '\n';
        text_[at] = '\0';
    }

  private:
    // Appends `part` within the room left for the newline and the NUL; a
    // control byte (a newline within Aravis's text) becomes a space, so that
    // the message stays one line.
    void append(std::size_t& at, const char* part) {
        for (; *part != '\0' && at + 2 < sizeof text_; ++part) {
            const auto byte = static_cast<unsigned char>(*part);
            text_[at++] = byte < 0x20 || byte == 0x7F ? ' ' : *part;
        }
    }

    std::int32_t code_ = 0;
    char text_[VISTREL_ERROR_TEXT_SIZE] = {};
};

// The driver's one error state (vistrel_aravis.cpp).
extern constinit BridgeErrorState error_state;

}  // namespace vistrel_aravis

// Raises `text` from the statement that expands it, with an optional
// detail: RAISE(out_of_range) or RAISE(aravis_failed, error->message).
#define RAISE(...) ::vistrel_aravis::error_state.raise<__FILE__, __LINE__>(__VA_ARGS__)

#endif
