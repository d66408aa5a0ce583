/* SPDX-License-Identifier: MIT */
/*
 * A C host of the blank driver, linked against it through an import library.
 * The same source is built by the project's MinGW gcc, by clang for the MSVC
 * ABI (linked by lld-link against vistrel_blank.lib, with no C runtime but
 * msvcrt.dll's printf) and by clang for MinGW (against
 * libvistrel_blank.dll.a). It checks what every host relies on first and
 * exits 0 only when all of it holds, printing one line per check.
 *
 * It includes no C library header: the MSVC-ABI build has none (no Windows
 * SDK), so printf is declared here, as msvcrt.dll exports it, and the string
 * comparisons are the host's own.
 */
#include <vistrel.h>

int printf(const char* format, ...);

/* Whether `text` ends with `suffix`. */
static int ends_with(const char* text, const char* suffix) {
    const char* end = text;
    const char* suffix_end = suffix;
    while (*end != '\0') {
        ++end;
    }
    while (*suffix_end != '\0') {
        ++suffix_end;
    }
    while (suffix_end != suffix) {
        if (end == text || *--end != *--suffix_end) {
            return 0;
        }
    }
    return 1;
}

/* Whether two texts are the same. */
static int same_text(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

static int failures = 0;

/* Prints the outcome of one check; on failure also what was seen instead. */
static void check(int holds, const char* what, const char* seen) {
    printf("%s: %s\n", holds ? "ok" : "FAILED", what);
    if (!holds) {
        printf("    saw: %s\n", seen);
        ++failures;
    }
}

/* Checks that the last call failed with `text`: the driver's error code is -1
 * and its message is "<source file> (<line>): <text>\n". */
static void check_failure(const char* what, const char* text) {
    const char* message = vistrel_get_error_string();
    check(vistrel_have_error() == -1 && ends_with(message, text), what, message);
}

int main(void) {
    const char* name = vistrel_get_driver_name();
    CamContext* camera;

    check(same_text(name, "blank"), "the driver is named \"blank\"", name);

    vistrel_clear_error();
    camera = new_CamContext(0, 0, 0);
    check(camera == 0, "new_CamContext(0, 0, 0) is refused", camera == 0 ? "no context" : "a context");
    check_failure("its message says the camera number is too high", "): " VISTREL_TEXT_TOO_HIGH_CAMERA_NUMBER "\n");
    if (camera != 0) {
        delete_CamContext(camera);
    }

    vistrel_clear_error();
    CamContext_start_camera(0);
    check_failure("CamContext_start_camera(NULL) reports the missing context", "): " VISTREL_TEXT_NO_CONTEXT "\n");

    printf("%s\n", failures == 0 ? "all checks passed" : "some checks failed");
    return failures == 0 ? 0 : 1;
}
