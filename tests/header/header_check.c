/* SPDX-License-Identifier: MIT */
/* Compiled as C99 and as every C++ standard from C++11 on, with all warnings
 * as errors: the family header must stay clean for every host language. */
#include "vistrel.h"
#include "vistrel.h" /* the include guard holds */ /* NOLINT(readability-duplicate-include) */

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
