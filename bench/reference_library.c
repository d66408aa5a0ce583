/*
 * The reference library of vistrel-bench: the least a library of the driver's
 * shape can be. It exports the 33 functions of the interface, built like the
 * driver, and reference_empty(), an exported function that does nothing.
 *
 * The benchmark measures the driver's calls against reference_empty(), and
 * loading the driver and resolving its 33 names against doing the same with
 * this library. Only the context functions do work, the work the interface
 * asks of every driver: new_CamContext() allocates its record and frees it,
 * delete_CamContext() frees the record it is handed; they are the baselines of
 * the driver's own.
 */
#include <stdlib.h>

#include "vistrel.h"

/* A prototype ahead of the definition gives this external function a prior declaration. The void
   in the parameter list matters in C: before C23, empty parentheses would leave the arguments
   unchecked. */
VISTREL_API void VISTREL_CALL reference_empty(void);

VISTREL_API void VISTREL_CALL reference_empty(void) {}

/* There is no error state to reset: vistrel_have_error() returns a constant. */
VISTREL_API void VISTREL_CALL vistrel_clear_error(void) {}

/* Stays 0 even after new_CamContext() has returned NULL, so a caller of this library learns of
   that refusal from the NULL alone. */
VISTREL_API int32_t VISTREL_CALL vistrel_have_error(void) { return 0; }

/* A string literal has static storage: the caller must neither free nor write it, and the pointer
   is good only while the library stays loaded. */
VISTREL_API const char* VISTREL_CALL vistrel_get_error_string(void) { return ""; }

VISTREL_API const char* VISTREL_CALL vistrel_get_driver_name(void) { return "reference"; }

VISTREL_API void VISTREL_CALL vistrel_startup(void) {}

VISTREL_API void VISTREL_CALL vistrel_shutdown(void) {}

/* With a count of 0, a loop over the camera indexes makes no pass. */
VISTREL_API int32_t VISTREL_CALL vistrel_get_num_cameras(void) { return 0; }

/* The casts to void mark the parameters as deliberately unused. Nothing is written through info,
   so the caller's structure keeps what it held before the call. */
VISTREL_API void VISTREL_CALL vistrel_get_camera_info(int32_t camera_index, VistrelCameraInfo* info) {
    (void)camera_index;
    (void)info;
}

/* The three arguments are not examined: negative, zero and large numbers all take the same path
   and end in NULL. */
VISTREL_API CamContext* VISTREL_CALL new_CamContext(int32_t device_number, int32_t num_buffers, int32_t mode_number) {
    (void)device_number;
    (void)num_buffers;
    (void)mode_number;
    /* calloc() hands back one zeroed record, which goes straight to free(). If the allocation
       fails, free(NULL) does nothing, so the result needs no test. */
    free(calloc(1, sizeof(CamContext)));
    /* The record is already freed, so its address must not leave the function; the caller gets
       nothing to delete. */
    return NULL;
}

/* Takes ownership of the record, which must come from the allocator that this library's free()
   belongs to. The pointer is dead afterwards, and passing it again would free it twice. */
VISTREL_API void VISTREL_CALL delete_CamContext(CamContext* context) {
    /* free() accepts NULL by itself; the test spares the NULL path that call. */
    if (context != NULL) {
        free(context);
    }
}

VISTREL_API void VISTREL_CALL CamContext_start_camera(CamContext* context) { (void)context; }

VISTREL_API void VISTREL_CALL CamContext_stop_camera(CamContext* context) { (void)context; }

/* Neither output is written, so a caller that reads them must have initialised them. */
VISTREL_API void VISTREL_CALL CamContext_get_camera_property(CamContext* context, int32_t property_number,
                                                             int32_t* value, int32_t* is_auto) {
    (void)context;
    (void)property_number;
    (void)value;
    (void)is_auto;
}

VISTREL_API void VISTREL_CALL CamContext_get_camera_property_range(CamContext* context, int32_t property_number,
                                                                   int32_t* min_value, int32_t* max_value) {
    (void)context;
    (void)property_number;
    (void)min_value;
    (void)max_value;
}

VISTREL_API void VISTREL_CALL CamContext_set_camera_property(CamContext* context, int32_t property_number,
                                                             int32_t value, int32_t is_auto) {
    (void)context;
    (void)property_number;
    (void)value;
    (void)is_auto;
}

/* Returns at once whatever timeout_ms says, and leaves destination untouched; stride is not
   checked, even when it is 0 or negative. */
VISTREL_API void VISTREL_CALL CamContext_grab_next_frame_blocking_with_stride(CamContext* context, uint8_t* destination,
                                                                              int32_t stride, int32_t timeout_ms) {
    (void)context;
    (void)destination;
    (void)stride;
    (void)timeout_ms;
}

VISTREL_API void VISTREL_CALL CamContext_grab_next_frame_blocking(CamContext* context, uint8_t* destination,
                                                                  int32_t timeout_ms) {
    (void)context;
    (void)destination;
    (void)timeout_ms;
}

/* *frame is not set: a pointer the caller started as NULL is still NULL afterwards, and
   CamContext_unpoint_frame() has nothing to release. */
VISTREL_API void VISTREL_CALL CamContext_point_next_frame_blocking(CamContext* context, uint8_t** frame,
                                                                   int32_t timeout_ms) {
    (void)context;
    (void)frame;
    (void)timeout_ms;
}

VISTREL_API void VISTREL_CALL CamContext_unpoint_frame(CamContext* context) { (void)context; }

VISTREL_API void VISTREL_CALL CamContext_get_last_timestamp(CamContext* context, double* timestamp) {
    (void)context;
    (void)timestamp;
}

VISTREL_API void VISTREL_CALL CamContext_get_last_framenumber(CamContext* context, int64_t* framenumber) {
    (void)context;
    (void)framenumber;
}

VISTREL_API void VISTREL_CALL CamContext_get_trigger_source(CamContext* context, int32_t* source) {
    (void)context;
    (void)source;
}

/* The setters drop their values, and the record is not changed. */
VISTREL_API void VISTREL_CALL CamContext_set_trigger_source(CamContext* context, int32_t source) {
    (void)context;
    (void)source;
}

VISTREL_API void VISTREL_CALL CamContext_get_frame_offset(CamContext* context, int32_t* left, int32_t* top) {
    (void)context;
    (void)left;
    (void)top;
}

VISTREL_API void VISTREL_CALL CamContext_set_frame_offset(CamContext* context, int32_t left, int32_t top) {
    (void)context;
    (void)left;
    (void)top;
}

VISTREL_API void VISTREL_CALL CamContext_get_frame_size(CamContext* context, int32_t* width, int32_t* height) {
    (void)context;
    (void)width;
    (void)height;
}

/* After a call with 640 and 480, CamContext_get_frame_size() still leaves its outputs as they
   were, since nothing is stored between the two. */
VISTREL_API void VISTREL_CALL CamContext_set_frame_size(CamContext* context, int32_t width, int32_t height) {
    (void)context;
    (void)width;
    (void)height;
}

VISTREL_API void VISTREL_CALL CamContext_get_buffer_size(CamContext* context, int32_t* size) {
    (void)context;
    (void)size;
}

VISTREL_API void VISTREL_CALL CamContext_get_framerate(CamContext* context, double* framerate) {
    (void)context;
    (void)framerate;
}

VISTREL_API void VISTREL_CALL CamContext_set_framerate(CamContext* context, double framerate) {
    (void)context;
    (void)framerate;
}

VISTREL_API void VISTREL_CALL CamContext_get_max_frame_size(CamContext* context, int32_t* width, int32_t* height) {
    (void)context;
    (void)width;
    (void)height;
}

VISTREL_API void VISTREL_CALL CamContext_get_num_framebuffers(CamContext* context, int32_t* count) {
    (void)context;
    (void)count;
}

/* The count is not kept, and no buffers are allocated for it, whether it is 0, negative or large. */
VISTREL_API void VISTREL_CALL CamContext_set_num_framebuffers(CamContext* context, int32_t count) {
    (void)context;
    (void)count;
}
