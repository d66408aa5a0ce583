/* SPDX-License-Identifier: MIT */
/*
 * A driver with no cameras that keeps the family's contract but for one
 * fault, chosen when it is built, which vistrel-probe --check must catch:
 *   BROKEN_NULL_TEST     CamContext_get_frame_size skips its null test: it
 *                        writes through its outputs and raises "Function not
 *                        implemented." for a null context too;
 *   BROKEN_MESSAGE_FORM  the too-high camera number message lacks its line;
 *   BROKEN_ERROR_CODE    new_CamContext refuses a too-high camera number with
 *                        a message but leaves the error code at 0;
 *   BROKEN_BLOCKING      CamContext_grab_next_frame_blocking never returns.
 * With none of them defined it is a whole driver, which passes every clause.
 * Its camera operations are generated from the header (generate_operations.cmake).
 */
#if !defined(_WIN32)
/* NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): a feature-test macro */
#define _POSIX_C_SOURCE 200809L
#endif

#include "broken_driver.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

static int32_t error_code = 0;
static char error_text[VISTREL_ERROR_TEXT_SIZE] = "";

static const char no_context[] = "no CamContext specified (NULL argument)";
static const char not_implemented[] = "Function not implemented.";
static const char negative_number[] = "requested negative camera number";
static const char too_high_number[] = "requested too high camera number";

/* Records a failure with the message "<file> (<line>): <text>\n". */
static void raise_at(int line, const char* text) {
    error_code = -1;
    (void)snprintf(error_text, sizeof error_text, "tests/probe/broken_driver.c (%d): %s\n", line, text);
}

#define RAISE(text) raise_at(__LINE__, text)

/* The too-high camera number refusal of both functions that take a number. */
static void refuse_too_high_number(int sets_code) {
#if defined(BROKEN_MESSAGE_FORM)
    (void)snprintf(error_text, sizeof error_text, "tests/probe/broken_driver.c: %s\n", too_high_number);
    error_code = -1;
    (void)sets_code;
#elif defined(BROKEN_ERROR_CODE)
    RAISE(too_high_number);
    if (!sets_code) {
        error_code = 0;
    }
#else
    (void)sets_code;
    RAISE(too_high_number);
#endif
}

VISTREL_API void VISTREL_CALL vistrel_clear_error(void) { error_code = 0; }

VISTREL_API int32_t VISTREL_CALL vistrel_have_error(void) { return error_code; }

VISTREL_API const char* VISTREL_CALL vistrel_get_error_string(void) { return error_text; }

VISTREL_API const char* VISTREL_CALL vistrel_get_driver_name(void) { return "broken"; }

VISTREL_API void VISTREL_CALL vistrel_startup(void) {}

VISTREL_API void VISTREL_CALL vistrel_shutdown(void) {}

VISTREL_API int32_t VISTREL_CALL vistrel_get_num_cameras(void) { return 0; }

VISTREL_API void VISTREL_CALL vistrel_get_camera_info(int32_t camera_index, VistrelCameraInfo* info) {
    (void)info;
    if (camera_index < 0) {
        RAISE(negative_number);
    } else {
        refuse_too_high_number(1);
    }
}

/* NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the header's signature */
VISTREL_API CamContext* VISTREL_CALL new_CamContext(int32_t device_number, int32_t num_buffers, int32_t mode_number) {
    (void)num_buffers;
    (void)mode_number;
    if (device_number < 0) {
        RAISE(negative_number);
    } else {
        refuse_too_high_number(0);
    }
    return NULL;
}

VISTREL_API void VISTREL_CALL delete_CamContext(CamContext* context) {
    if (context == NULL) {
        RAISE(no_context);
        return;
    }
    free(context);
}

/* cppcheck-suppress constParameter ; the generated operations pass their context on as they got it */
void camera_operation(const char* name, CamContext* context, void* const* outputs) {
#if defined(BROKEN_BLOCKING)
    if (strcmp(name, "CamContext_grab_next_frame_blocking") == 0) {
        for (;;) {
#if defined(_WIN32)
            Sleep(1000);
#else
            sleep(1); /* NOLINT(concurrency-mt-unsafe): one thread waits here, for ever */
#endif
        }
    }
#endif
#if defined(BROKEN_NULL_TEST)
    if (strcmp(name, "CamContext_get_frame_size") == 0) {
        for (size_t i = 0; outputs[i] != NULL; ++i) {
            *(int32_t*)outputs[i] = 0;
        }
        RAISE(not_implemented);
        return;
    }
#endif
    (void)name;
    (void)outputs;
    if (context == NULL) {
        RAISE(no_context);
        return;
    }
    RAISE(not_implemented);
}
