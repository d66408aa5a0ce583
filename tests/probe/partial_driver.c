/* SPDX-License-Identifier: MIT */
/*
 * A library that the probe must call incomplete: it exports only the
 * functions below (neither start-up nor shut-down, no camera operation),
 * offers one camera and opens it, so the probe also shows a camera's info
 * and an opened context. The model name holds a quote
 * and a backslash, which the probe's JSON must escape.
 */
#include <stdlib.h>
#include <string.h>

#include "vistrel.h"

static int32_t error_code = 0;
static char error_text[VISTREL_ERROR_TEXT_SIZE] = "";

static void raise_error(const char* text) {
    error_code = -1;
    strncpy(error_text, text, sizeof error_text - 1);
}

VISTREL_API void VISTREL_CALL vistrel_clear_error(void) { error_code = 0; }

VISTREL_API int32_t VISTREL_CALL vistrel_have_error(void) { return error_code; }

VISTREL_API const char* VISTREL_CALL vistrel_get_error_string(void) { return error_text; }

VISTREL_API const char* VISTREL_CALL vistrel_get_driver_name(void) { return "partial"; }

#if defined(CALLS_DEPENDENCY)
/* Built to need another library, whose one function this calls. */
int not_a_vistrel_function(void);
VISTREL_API int32_t VISTREL_CALL vistrel_get_num_cameras(void) { return not_a_vistrel_function() > 0 ? 1 : 0; }
#else
VISTREL_API int32_t VISTREL_CALL vistrel_get_num_cameras(void) { return 1; }
#endif

VISTREL_API void VISTREL_CALL vistrel_get_camera_info(int32_t camera_index, VistrelCameraInfo* info) {
    if (camera_index != 0) {
        raise_error("partial_driver.c: no such camera\n");
        return;
    }
    strcpy(info->vendor, "Test Vendor");
    strcpy(info->model, "Model \"8\" \\ wide");
    strcpy(info->serial, "0001");
}

/* NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the header's signature */
VISTREL_API CamContext* VISTREL_CALL new_CamContext(int32_t device_number, int32_t num_buffers, int32_t mode_number) {
    CamContext* context = NULL;
    (void)num_buffers;
    (void)mode_number;
    if (device_number != 0) {
        raise_error("partial_driver.c: no such camera\n");
        return NULL;
    }
    context = (CamContext*)calloc(1, sizeof *context);
    if (context == NULL) {
        raise_error("partial_driver.c: malloc failed\n");
    }
    return context;
}

VISTREL_API void VISTREL_CALL delete_CamContext(CamContext* context) { free(context); }
