// SPDX-License-Identifier: MIT
// The "blank" vistrel driver: the whole family interface with no camera behind
// it. It names itself, offers no cameras, refuses every camera context and
// answers every camera operation "Function not implemented.".
//
// Every failure goes through raise_error(), which sets the process-wide error
// state. The message a host reads, "<source file> (<line>): <text>\n", is
// composed while this file is compiled, one constant per raising statement,
// together with the code it sets, so a failure at run time is one fixed-size
// copy.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "vistrel.h"

// ---- What hosts rely on -----------------------------------------------------

// Each export matches the pointer type that hosts use to look it up by name.
#define VISTREL_CHECK_POINTER_TYPE(name) \
    static_assert(std::is_same_v<decltype(&(name)), VISTREL_FN_##name>, #name " does not match VISTREL_FN_" #name);
VISTREL_FOR_EACH_FUNCTION(VISTREL_CHECK_POINTER_TYPE)
#undef VISTREL_CHECK_POINTER_TYPE

// Hosts built by other compilers share the record's layout: two
// pointer-sized fields, then three 32-bit words. On a 32-bit target that is
// five words, 20 bytes, as the header promises.
static_assert(offsetof(CamContext, device_handle) == sizeof(void*) &&
                  offsetof(CamContext, device_number) == 2 * sizeof(void*),
              "a CamContext starts with two pointer-sized fields");
static_assert(sizeof(void*) != 4 || sizeof(CamContext) == 20, "on a 32-bit target a CamContext is 20 bytes");

// ---- Error state ------------------------------------------------------------

namespace {

constexpr std::size_t ERROR_TEXT_SIZE = VISTREL_ERROR_TEXT_SIZE;

// The code and the text side by side, so that a raise writes both with one
// run of aligned 16-byte stores, the code in the first.
struct ErrorState {
    // 0: no failure since the last vistrel_clear_error(); -1: one was recorded.
    std::int32_t code;
    // The latest failure's message; only raise_error() writes it.
    char text[ERROR_TEXT_SIZE];
};
static_assert(offsetof(ErrorState, text) == sizeof(std::int32_t), "the text follows the code");
alignas(16) constinit ErrorState error_state = {};

// The bytes of the code a raise sets, -1, as it lies in memory on any byte order.
constexpr char raised_code_byte = '\xff';

// The module's fixed error texts.
enum class Text {
    malloc_failed,
    too_high_camera_number,
    negative_camera_number,
    no_context,
    not_implemented,
};

consteval std::string_view text_of(Text text) {
    switch (text) {  // cppcheck-suppress missingReturn ; every enumerator returns
        case Text::malloc_failed:
            return "malloc failed";
        case Text::too_high_camera_number:
            return "requested too high camera number";
        case Text::negative_camera_number:
            return "requested negative camera number";
        case Text::no_context:
            return "no CamContext specified (NULL argument)";
        case Text::not_implemented:
            return "Function not implemented.";
    }
}

// This file's path as messages show it: relative to the project's top
// directory (the build maps the directory prefix away), with the platform's
// separator.
template <std::size_t Size>
struct SourcePath {
    char chars[Size]{};

    consteval explicit SourcePath(const char (&file)[Size]) {
        for (std::size_t i = 0; i < Size; ++i) {
#if defined(_WIN32)
            chars[i] = file[i] == '/' ? '\\' : file[i];
#else
            chars[i] = file[i];
#endif
        }
    }

    [[nodiscard]] consteval std::string_view view() const { return {chars, Size - 1}; }
};

constexpr SourcePath source_path{__FILE__};
static_assert(source_path.view().starts_with("src"),
              "the build must map the source directory off __FILE__ (-fmacro-prefix-map)");

consteval std::size_t decimal_digits(int number) {
    std::size_t digits = 1;
    for (; number >= 10; number /= 10) {
        ++digits;
    }
    return digits;
}

// Bytes of "<path> (<line>): <text>\n" with its NUL.
consteval std::size_t message_size(Text text, int line) {
    return source_path.view().size() + 2 + decimal_digits(line) + 3 + text_of(text).size() + 2;
}

// The code and a message of `size` bytes, stored as whole 16-byte blocks so
// that a raise is a run of aligned 16-byte stores; never more than the error
// state holds.
consteval std::size_t padded_size(std::size_t size) {
    const std::size_t blocks = (sizeof(std::int32_t) + size + 15) / 16 * 16;
    return blocks <= sizeof(ErrorState) ? blocks : sizeof(ErrorState);
}

// The error state a raise leaves: the code, then one finished message and
// its NUL, zero-padded after the NUL.
template <std::size_t Size>
struct Message {
    static_assert(Size <= ERROR_TEXT_SIZE, "an error message must fit the error text buffer with its NUL");
    alignas(16) char bytes[padded_size(Size)]{};
};

template <Text text, int line>
consteval Message<message_size(text, line)> compose() {
    Message<message_size(text, line)> message;
    std::size_t at = 0;
    for (; at < sizeof(std::int32_t); ++at) {
        message.bytes[at] = raised_code_byte;
    }
    const auto append = [&](std::string_view part) {
        for (const char c : part) {
            message.bytes[at++] = c;
        }
    };
    append(source_path.view());
    append(" (");
    char digits[decimal_digits(line)]{};
    for (int rest = line, i = static_cast<int>(sizeof digits) - 1; i >= 0; rest /= 10, --i) {
        digits[i] = static_cast<char>('0' + rest % 10);
    }
    append({digits, sizeof digits});
    append("): ");
    append(text_of(text));
    append("\n");
    message.bytes[at] = '\0';
    return message;
}

// The message raised by the statement at `line`, in read-only static storage.
template <Text text, int line>
constexpr Message message = compose<text, line>();

// Records a failure: the code becomes -1 and the message replaces the text.
template <std::size_t Size>
void raise_error(const Message<Size>& message) {
    std::memcpy(&error_state, message.bytes, sizeof message.bytes);
}

// Raises `text` with the source line of the statement that uses it.
#define RAISE_ERROR(text) raise_error(message<Text::text, __LINE__>)

}  // namespace

VISTREL_API void VISTREL_CALL vistrel_clear_error(void) { error_state.code = 0; }

VISTREL_API std::int32_t VISTREL_CALL vistrel_have_error(void) { return error_state.code; }

VISTREL_API const char* VISTREL_CALL vistrel_get_error_string(void) { return error_state.text; }

// ---- Driver identity and enumeration ----------------------------------------

namespace {

constexpr char driver_name[] = "blank";

// The number of cameras this driver offers. A driver with hardware counts its
// cameras here; this one has none, and every check of a camera number below
// relies on that.
constexpr std::int32_t camera_count = 0;
static_assert(camera_count == 0, "the blank driver offers no cameras");

}  // namespace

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
