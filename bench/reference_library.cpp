// SPDX-License-Identifier: MIT
// The reference library of vistrel-bench: the least a library of the driver's
// shape can be, built the way the driver is. It exports every function of
// the interface, and reference_raise(), the least a null-context raise must
// do. vistrel-bench times each call of the driver against the same call here,
// and loading the driver and resolving its names against the same for this
// library.
//
// Most functions are empty: their definitions are written from the header at
// build time, by reference_definitions.cmake. The others do the least the
// interface asks of every driver: the error state's functions set, read and
// show a code and a text in static storage, the driver's name is static
// text, new_CamContext() allocates its record and frees it, and
// delete_CamContext() frees the record it is handed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "vistrel.h"

namespace {

std::int32_t error_code = 0;
char error_text[VISTREL_ERROR_TEXT_SIZE] = {};

// A message of the length of the driver's null-context message (vistrel-bench
// checks that the two agree), its newline and its NUL.
constexpr std::size_t message_size = 70;
constexpr auto message = [] {
    struct {
        char bytes[message_size];  // cppcheck-suppress unusedStructMember ; copied whole by reference_raise()
    } text{};
    for (std::size_t i = 0; i + 2 < message_size; ++i) {
        text.bytes[i] = 'm';
    }
    text.bytes[message_size - 2] = '\n';
    return text;
}();

}  // namespace

extern "C" {

VISTREL_API void VISTREL_CALL reference_raise(CamContext* context);

// What any raise for a missing context does: test the context, set the code
// and copy the message into the text.
// cppcheck-suppress constParameter ; the type of a null-context raise of the interface
VISTREL_API void VISTREL_CALL reference_raise(CamContext* context) {
    if (context == nullptr) {
        error_code = -1;
        std::memcpy(error_text, message.bytes, sizeof message.bytes);
    }
}

VISTREL_API void VISTREL_CALL vistrel_clear_error(void) { error_code = 0; }

VISTREL_API int32_t VISTREL_CALL vistrel_have_error(void) { return error_code; }

VISTREL_API const char* VISTREL_CALL vistrel_get_error_string(void) { return error_text; }

VISTREL_API const char* VISTREL_CALL vistrel_get_driver_name(void) { return "reference"; }

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the header's signature
VISTREL_API CamContext* VISTREL_CALL new_CamContext([[maybe_unused]] int32_t device_number,
                                                    [[maybe_unused]] int32_t num_buffers,
                                                    [[maybe_unused]] int32_t mode_number) {
    // volatile: a compiler may drop an unused calloc and free together.
    auto* volatile context = static_cast<CamContext*>(std::calloc(1, sizeof(CamContext)));
    std::free(context);
    return nullptr;
}

VISTREL_API void VISTREL_CALL delete_CamContext(CamContext* context) {
    if (context != nullptr) {
        std::free(context);
    }
}

#include "reference_definitions.inc"

}  // extern "C"

// Every function of the interface is defined once, with its pointer type.
#define REFERENCE_CHECK_TYPE(name) \
    static_assert(std::is_same_v<decltype(&(name)), VISTREL_FN_##name>, #name " does not match VISTREL_FN_" #name);
VISTREL_FOR_EACH_FUNCTION(REFERENCE_CHECK_TYPE)
#undef REFERENCE_CHECK_TYPE

#define REFERENCE_NAME(name) #name,
static_assert(reference_empty_definitions + reference_hand_written ==
                  std::size({VISTREL_FOR_EACH_FUNCTION(REFERENCE_NAME)}),
              "the header declares a function that reference_definitions.cmake did not read");
#undef REFERENCE_NAME
