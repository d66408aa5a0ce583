/* SPDX-License-Identifier: MIT */
/* Compiled as C99 and as every C++ standard from C++11 on, with all warnings
 * as errors: the family header must stay clean for every host language. */
#include "vistrel.h"
#include "vistrel.h" /* the include guard holds */ /* NOLINT(readability-duplicate-include) */

/* The family's texts are string literals (the "" before each concatenates
 * only with a literal), each short enough for a message to hold it with a
 * path and a line. */
/* NOLINTNEXTLINE(bugprone-macro-parentheses): a literal in parentheses concatenates with nothing */
#define CHECK_TEXT_FITS(name, text) typedef char name[sizeof("" text) + 64 <= VISTREL_ERROR_TEXT_SIZE ? 1 : -1]
CHECK_TEXT_FITS(not_implemented_fits, VISTREL_TEXT_NOT_IMPLEMENTED);
CHECK_TEXT_FITS(no_context_fits, VISTREL_TEXT_NO_CONTEXT);
CHECK_TEXT_FITS(malloc_failed_fits, VISTREL_TEXT_MALLOC_FAILED);
CHECK_TEXT_FITS(too_high_fits, VISTREL_TEXT_TOO_HIGH_CAMERA_NUMBER);
CHECK_TEXT_FITS(negative_fits, VISTREL_TEXT_NEGATIVE_CAMERA_NUMBER);
#undef CHECK_TEXT_FITS

#if defined(__cplusplus) && __cplusplus >= 201402L
/* In C++ the texts are constants too: no text is the end of another, which
 * is what lets a host tell them apart by a message's end, checked while this
 * compiles. */
constexpr bool constant_ends_with(const char* message, const char* text) {
    int m = 0;
    int t = 0;
    while (message[m] != '\0') {
        ++m;
    }
    while (text[t] != '\0') {
        ++t;
    }
    while (t > 0 && m > 0 && message[m - 1] == text[t - 1]) {
        --m;
        --t;
    }
    return t == 0;
}
constexpr const char* constant_texts[] = {VISTREL_TEXT_NOT_IMPLEMENTED, VISTREL_TEXT_NO_CONTEXT,
                                          VISTREL_TEXT_MALLOC_FAILED, VISTREL_TEXT_TOO_HIGH_CAMERA_NUMBER,
                                          VISTREL_TEXT_NEGATIVE_CAMERA_NUMBER};
constexpr bool texts_apart() {
    const int count = static_cast<int>(sizeof constant_texts / sizeof constant_texts[0]);
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < count; ++j) {
            if (i != j && constant_ends_with(constant_texts[i], constant_texts[j])) {
                return false;
            }
        }
    }
    return true;
}
static_assert(texts_apart(), "no family text may be the end of another");
#endif

int header_check(void);
int header_check(void) {
    CamContext context = {0, 0, 0, 0, 0};
    VistrelCameraInfo info = {{0}, {0}, {0}};
    int resolved = 0;

    /* Every function has a pointer type that its declaration matches. */
#define CHECK_POINTER_TYPE(name)                 \
    {                                            \
        VISTREL_FN_##name name##_pointer = name; \
        resolved += name##_pointer != 0;         \
    }
    VISTREL_FOR_EACH_FUNCTION(CHECK_POINTER_TYPE)
#undef CHECK_POINTER_TYPE

    return (int)(sizeof context + sizeof info) + VISTREL_ERROR_TEXT_SIZE + VISTREL_INFO_TEXT_SIZE +
           VISTREL_WAIT_FOREVER + resolved;
}
