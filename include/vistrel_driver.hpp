// SPDX-License-Identifier: MIT
/**
 * @file vistrel_driver.hpp
 * @brief What a driver of the vistrel family builds on: its error state (C++20).
 *
 * Hosts do not include this header; a driver's source does, in place of
 * vistrel.h, which it includes. It gives the driver the family's error state
 * (see the error model of vistrel.h) and the family's fixed error texts, and
 * checks at compile time what hosts rely on: that each function of
 * vistrel.h has the pointer type a host looks it up with, and the layout of
 * CamContext.
 *
 * A driver keeps one ErrorState and raises through VISTREL_RAISE():
 * @code
 * #include "vistrel_driver.hpp"
 *
 * namespace {
 * constinit vistrel::driver::ErrorState error_state;
 * }
 *
 * VISTREL_API void VISTREL_CALL vistrel_clear_error(void) { error_state.clear(); }
 * VISTREL_API int32_t VISTREL_CALL vistrel_have_error(void) { return error_state.code(); }
 * VISTREL_API const char* VISTREL_CALL vistrel_get_error_string(void) { return error_state.text(); }
 *
 * VISTREL_API void VISTREL_CALL CamContext_start_camera(CamContext* context) {
 *     if (context == nullptr) {
 *         VISTREL_RAISE(error_state, vistrel::driver::no_context);
 *         return;
 *     }
 *     VISTREL_RAISE(error_state, vistrel::driver::not_implemented);
 * }
 * @endcode
 *
 * A raise is cheap: the message "<source file> (<line>): <text>\n" of each
 * raising statement is composed while the driver is compiled, so that at run
 * time a raise sets the code -1 and copies that message, of a size fixed
 * for the statement. It allocates nothing and calls nothing.
 *
 * The source file is the driver's __FILE__ relative to the driver's project:
 * vistrel_add_driver() (from <tt>find_package(vistrel)</tt>) maps the
 * project's source directory off it with <tt>-fmacro-prefix-map</tt>, and a
 * message with an absolute path fails to compile. On Windows the path's
 * separators are backslashes.
 */
#ifndef VISTREL_DRIVER_HPP
#define VISTREL_DRIVER_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "vistrel.h"

/** The driver's own declarations: what a driver builds on. */
namespace vistrel::driver {

/**
 * A text known at compile time, as a template argument: a string literal
 * converts to it.
 * @tparam Size the bytes of the text, its NUL included.
 */
template <std::size_t Size>
struct FixedText {
    /** The text and its NUL. */
    char chars[Size]{};

    /**
     * Copies a string literal.
     * @param text the literal.
     */
    // A string literal converts to it, as a template argument.
    // cppcheck-suppress noExplicitConstructor
    consteval FixedText(const char (&text)[Size]) {  // NOLINT(google-explicit-constructor)
        for (std::size_t i = 0; i < Size; ++i) {
            chars[i] = text[i];
        }
    }

    /** @return the text, without its NUL. */
    [[nodiscard]] consteval std::string_view view() const { return {chars, Size - 1}; }
};

/**
 * One error text. A raise names the text by an object of this type, so that
 * the text is known while the raising statement is compiled.
 * @tparam Text the text, without the message's path, line and newline.
 */
template <FixedText Text>
struct ErrorText {};

/**
 * @name The family's error texts
 * The texts of vistrel.h (VISTREL_TEXT_...), as a raise names them. Each
 * function of vistrel.h raises the texts its "Raises" names. A driver may
 * declare texts of its own the same way.
 * @{
 */
/** An allocation failed. */
inline constexpr ErrorText<VISTREL_TEXT_MALLOC_FAILED> malloc_failed{};
/** A camera number at or above the number of cameras the driver offers. */
inline constexpr ErrorText<VISTREL_TEXT_TOO_HIGH_CAMERA_NUMBER> too_high_camera_number{};
/** A camera number below 0. */
inline constexpr ErrorText<VISTREL_TEXT_NEGATIVE_CAMERA_NUMBER> negative_camera_number{};
/** A null CamContext. */
inline constexpr ErrorText<VISTREL_TEXT_NO_CONTEXT> no_context{};
/** An operation the driver does not implement. */
inline constexpr ErrorText<VISTREL_TEXT_NOT_IMPLEMENTED> not_implemented{};
/** @} */

/// @cond
// The internals of the compile-time messages.
namespace detail {

consteval std::size_t decimal_digits(int number) {
    std::size_t digits = 1;
    for (; number >= 10; number /= 10) {
        ++digits;
    }
    return digits;
}

// Bytes of "<path> (<line>): <text>\n" with its NUL.
consteval std::size_t message_size(std::string_view path, int line, std::string_view text) {
    return path.size() + 2 + decimal_digits(line) + 3 + text.size() + 2;
}

// A message and its NUL.
template <std::size_t Size>
struct Message {
    static_assert(Size <= VISTREL_ERROR_TEXT_SIZE, "an error message must fit VISTREL_ERROR_TEXT_SIZE with its NUL");
    char chars[Size]{};
};

template <FixedText Path, int Line, FixedText Text>
consteval auto compose() {
    constexpr std::string_view path = Path.view();
    static_assert(!path.empty() && path[0] != '/' && path[0] != '\\' && path.find(':') == std::string_view::npos,
                  "a message names its source relative to the driver's project: build the driver with "
                  "vistrel_add_driver(), which maps the source directory off __FILE__ (-fmacro-prefix-map)");
    Message<message_size(path, Line, Text.view())> message;
    std::size_t at = 0;
    const auto append = [&](std::string_view part) {
        for (const char c : part) {
            message.chars[at++] = c;
        }
    };
    for (const char c : path) {
#if defined(_WIN32)
        message.chars[at++] = c == '/' ? '\\' : c;
#else
        message.chars[at++] = c;
#endif
    }
    append(" (");
    char digits[decimal_digits(Line)]{};
    for (int rest = Line, i = static_cast<int>(sizeof digits) - 1; i >= 0; rest /= 10, --i) {
        digits[i] = static_cast<char>('0' + rest % 10);
    }
    append({digits, sizeof digits});
    append("): ");
    append(Text.view());
    append("\n");
    message.chars[at] = '\0';
    return message;
}

// The message of the statement at `Line` of `Path`, in read-only static storage.
template <FixedText Path, int Line, FixedText Text>
inline constexpr auto message = compose<Path, Line, Text>();

}  // namespace detail
/// @endcond

/**
 * The driver's error state: the code, 0 or -1, and the latest message. A
 * driver keeps one, with static storage, and starts it zeroed (constinit):
 * the code 0 and the text "".
 */
class ErrorState {
  public:
    /** Sets the code back to 0; the text stays (vistrel_clear_error()). */
    void clear() { code_ = 0; }

    /** @return the code: 0, or -1 after a raise (vistrel_have_error()). */
    [[nodiscard]] std::int32_t code() const { return code_; }

    /** @return the latest message, "" before the first (vistrel_get_error_string()). */
    [[nodiscard]] const char* text() const { return text_; }

    /**
     * Records a failure: the code becomes -1 and the message composed for
     * this statement replaces the text. Called through VISTREL_RAISE(), which
     * gives the statement's file and line.
     * @tparam Path the source file, as messages name it.
     * @tparam Line the raising statement's line.
     * @tparam Text the text.
     */
    template <FixedText Path, int Line, FixedText Text>
    void raise(ErrorText<Text> /*text*/) {
        const auto& message = detail::message<Path, Line, Text>;
        code_ = -1;
        std::memcpy(text_, message.chars, sizeof message.chars);
    }

  private:
    std::int32_t code_ = 0;
    char text_[VISTREL_ERROR_TEXT_SIZE] = {};
};

}  // namespace vistrel::driver

/**
 * Records a failure in @p state: the code -1 and the message
 * "<source file> (<line>): <text>\n" of the statement that expands it.
 * @param state the driver's ErrorState.
 * @param text an ErrorText, vistrel::driver::not_implemented for example.
 */
#define VISTREL_RAISE(state, text) (state).raise<__FILE__, __LINE__>(text)

/// @cond
// ---- What hosts rely on -----------------------------------------------------

// Each export matches the pointer type that hosts use to look it up by name.
#define VISTREL_CHECK_POINTER_TYPE(name) \
    static_assert(std::is_same_v<decltype(&(name)), VISTREL_FN_##name>, #name " does not match VISTREL_FN_" #name);
VISTREL_FOR_EACH_FUNCTION(VISTREL_CHECK_POINTER_TYPE)
#undef VISTREL_CHECK_POINTER_TYPE

// Hosts built by other compilers share the record's layout: two
// pointer-sized fields, then three 32-bit words. On a 32-bit target that is
// five words, 20 bytes, as vistrel.h promises.
static_assert(offsetof(CamContext, device_handle) == sizeof(void*) &&
                  offsetof(CamContext, device_number) == 2 * sizeof(void*),
              "a CamContext starts with two pointer-sized fields");
static_assert(sizeof(void*) != 4 || sizeof(CamContext) == 20, "on a 32-bit target a CamContext is 20 bytes");

/// @endcond

#endif /* VISTREL_DRIVER_HPP */
