/*
 * vistrel.h: the interface every driver of the vistrel camera family exports.
 *
 * A host loads a driver (a shared library or DLL) into its own process and
 * calls the functions below, either by linking against the driver or by
 * looking each one up by name (the VISTREL_FN_* pointer types and the
 * VISTREL_FOR_EACH_FUNCTION list are for that). The interface is plain C.
 *
 * Error model. No function returns a status. A call that fails records -1
 * and a message in one process-wide error state and returns nothing (or a
 * null handle). The state is sticky: only vistrel_clear_error() sets the code
 * back to 0. A host clears it, makes a call, tests it with
 * vistrel_have_error() and reads the message with vistrel_get_error_string().
 * The state is unguarded; a host that calls from several threads serializes
 * its calls itself.
 *
 * Every message has the form "<source file> (<line>): <text>\n" and fits in
 * VISTREL_ERROR_TEXT_SIZE bytes with its NUL.
 *
 * Ownership. Strings returned by the driver live in the driver's static
 * storage: the host reads them, never writes or frees them. A CamContext
 * returned by new_CamContext() belongs to the host until it hands it back to
 * delete_CamContext().
 *
 * The "blank" driver implements this interface with no camera behind it: it
 * offers no cameras, refuses every camera context and answers every camera
 * operation "Function not implemented.".
 */
#ifndef VISTREL_H
#define VISTREL_H

#include <stdint.h>

/*
 * VISTREL_CALL: the calling convention of every exported function and of
 * every pointer to one. cdecl on Windows, so that the names are exported
 * undecorated; the platform's default elsewhere.
 */
#if defined(_WIN32)
#define VISTREL_CALL __cdecl
#else
#define VISTREL_CALL
#endif

/*
 * VISTREL_API: marks the exported functions. A driver's own build defines
 * VISTREL_BUILDING_DRIVER; hosts leave it undefined.
 */
#if defined(_WIN32)
#if defined(VISTREL_BUILDING_DRIVER)
#define VISTREL_API __declspec(dllexport)
#else
#define VISTREL_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) && defined(VISTREL_BUILDING_DRIVER)
#define VISTREL_API __attribute__((visibility("default")))
#else
#define VISTREL_API
#endif

/** Size in bytes of the driver's error text buffer, its NUL included. */
#define VISTREL_ERROR_TEXT_SIZE 255

/** Size in bytes of each text field of VistrelCameraInfo, its NUL included. */
#define VISTREL_INFO_TEXT_SIZE 64

/** A "wait for ever" value for the timeout_ms of the blocking operations. */
#define VISTREL_WAIT_FOREVER (-1)

#ifdef __cplusplus
extern "C" {
#endif

/**
 * What a driver tells about one of its cameras: NUL-terminated 8-bit texts,
 * filled in by vistrel_get_camera_info().
 */
typedef struct VistrelCameraInfo {
    char vendor[VISTREL_INFO_TEXT_SIZE]; /**< maker of the camera */
    char model[VISTREL_INFO_TEXT_SIZE];  /**< model name */
    char serial[VISTREL_INFO_TEXT_SIZE]; /**< serial number or other unique id */
} VistrelCameraInfo;

/**
 * The record through which a host addresses one camera. Created by
 * new_CamContext(), released by delete_CamContext(); a null pointer stands
 * for no context. Two pointer-sized fields, then three 32-bit words: five
 * words, 20 bytes, on a 32-bit target. Hosts read the last three fields;
 * drivers own all five.
 */
typedef struct CamContext {
    void* driver_state;     /**< the driver's own per-camera state; opaque to hosts */
    void* device_handle;    /**< the driver's handle on the open device; opaque to hosts */
    int32_t device_number;  /**< 0-based index of the camera the context was opened for */
    int32_t pixel_format;   /**< pixel format of the frames the camera delivers */
    int32_t bits_per_pixel; /**< bits per pixel of those frames */
} CamContext;

/* ---- The driver as a whole ---------------------------------------------- */

/**
 * Sets the error code back to 0. The error text is left as it is.
 * Raises nothing.
 */
VISTREL_API void VISTREL_CALL vistrel_clear_error(void);

/**
 * Returns the error code: 0 when no failure was recorded since the last
 * vistrel_clear_error(), -1 when one was. Changes nothing.
 */
VISTREL_API int32_t VISTREL_CALL vistrel_have_error(void);

/**
 * Returns the message of the most recent failure ("" before the first one),
 * NUL-terminated. The pointer is the same on every call and stays valid while
 * the driver is loaded; the driver owns it, the host never writes or frees it.
 * The next failure overwrites its contents. Changes nothing.
 */
VISTREL_API const char* VISTREL_CALL vistrel_get_error_string(void);

/**
 * Returns the driver's name, "blank" for this driver. The string is the
 * driver's static storage, the same on every call and valid while the driver
 * is loaded; the host never writes or frees it. Raises nothing.
 */
VISTREL_API const char* VISTREL_CALL vistrel_get_driver_name(void);

/**
 * Starts the driver. The blank driver has nothing to start: the call has no
 * effect, may be made any number of times or not at all, and raises nothing.
 */
VISTREL_API void VISTREL_CALL vistrel_startup(void);

/**
 * Shuts the driver down. The blank driver has nothing to stop: the call has
 * no effect, every function keeps working after it, and it raises nothing.
 */
VISTREL_API void VISTREL_CALL vistrel_shutdown(void);

/** Returns the number of cameras the driver offers: 0 for the blank driver. */
VISTREL_API int32_t VISTREL_CALL vistrel_get_num_cameras(void);

/**
 * Fills *info with what the driver knows of camera camera_index (0-based).
 * The blank driver has no cameras, so it refuses every index and writes
 * nothing through info: "requested negative camera number" for an index
 * below 0, "requested too high camera number" for any other.
 */
VISTREL_API void VISTREL_CALL vistrel_get_camera_info(int32_t camera_index, VistrelCameraInfo* info);

/* ---- Camera contexts ----------------------------------------------------- */

/**
 * Opens a context for camera device_number (0-based), with num_buffers frame
 * buffers (0 for the driver's default) in video mode mode_number. Returns the
 * new context, which the host owns until it passes it to delete_CamContext(),
 * or null on failure. The blank driver has no cameras and returns null for
 * every number: "requested negative camera number" below 0,
 * "requested too high camera number" otherwise, or "malloc failed" when the
 * record cannot be allocated.
 */
VISTREL_API CamContext* VISTREL_CALL new_CamContext(int32_t device_number, int32_t num_buffers, int32_t mode_number);

/**
 * Releases a context made by new_CamContext(). A null context raises
 * "no CamContext specified (NULL argument)"; otherwise it raises nothing.
 */
VISTREL_API void VISTREL_CALL delete_CamContext(CamContext* context);

/*
 * The camera operations. In the blank driver each of them raises
 * "no CamContext specified (NULL argument)" when context is null and
 * "Function not implemented." otherwise; none of them reads the context,
 * writes through an output pointer or waits.
 */

/** Starts the camera delivering frames. Not implemented by the blank driver. */
VISTREL_API void VISTREL_CALL CamContext_start_camera(CamContext* context);

/** Stops the camera delivering frames. Not implemented by the blank driver. */
VISTREL_API void VISTREL_CALL CamContext_stop_camera(CamContext* context);

/**
 * Reads camera property property_number into *value, and into *is_auto
 * whether the camera sets it itself (1) or not (0). Not implemented by the
 * blank driver.
 */
VISTREL_API void VISTREL_CALL CamContext_get_camera_property(CamContext* context, int32_t property_number,
                                                             int32_t* value, int32_t* is_auto);

/**
 * Reads the smallest and largest value of camera property property_number.
 * Not implemented by the blank driver.
 */
VISTREL_API void VISTREL_CALL CamContext_get_camera_property_range(CamContext* context, int32_t property_number,
                                                                   int32_t* min_value, int32_t* max_value);

/**
 * Sets camera property property_number to value, or hands it to the camera
 * when is_auto is 1. Not implemented by the blank driver.
 */
VISTREL_API void VISTREL_CALL CamContext_set_camera_property(CamContext* context, int32_t property_number,
                                                             int32_t value, int32_t is_auto);

/**
 * Waits up to timeout_ms milliseconds (VISTREL_WAIT_FOREVER: no limit) for
 * the next frame and copies it into destination, stride bytes per row.
 * Not implemented by the blank driver, which returns at once.
 */
VISTREL_API void VISTREL_CALL CamContext_grab_next_frame_blocking_with_stride(CamContext* context, uint8_t* destination,
                                                                              int32_t stride, int32_t timeout_ms);

/**
 * Waits up to timeout_ms milliseconds for the next frame and copies it into
 * destination, rows packed. Not implemented by the blank driver, which
 * returns at once.
 */
VISTREL_API void VISTREL_CALL CamContext_grab_next_frame_blocking(CamContext* context, uint8_t* destination,
                                                                  int32_t timeout_ms);

/**
 * Waits up to timeout_ms milliseconds for the next frame and sets *frame to
 * it in the driver's buffer, where it stays until CamContext_unpoint_frame().
 * Not implemented by the blank driver, which returns at once.
 */
VISTREL_API void VISTREL_CALL CamContext_point_next_frame_blocking(CamContext* context, uint8_t** frame,
                                                                   int32_t timeout_ms);

/** Gives back the frame that CamContext_point_next_frame_blocking() pointed at. Not implemented by the blank driver. */
VISTREL_API void VISTREL_CALL CamContext_unpoint_frame(CamContext* context);

/** Reads the timestamp of the last frame, in seconds. Not implemented by the blank driver. */
VISTREL_API void VISTREL_CALL CamContext_get_last_timestamp(CamContext* context, double* timestamp);

/** Reads the number of the last frame. Not implemented by the blank driver. */
VISTREL_API void VISTREL_CALL CamContext_get_last_framenumber(CamContext* context, int64_t* framenumber);

/** Reads the number of the trigger source in use. Not implemented by the blank driver. */
VISTREL_API void VISTREL_CALL CamContext_get_trigger_source(CamContext* context, int32_t* source);

/** Selects trigger source number source. Not implemented by the blank driver. */
VISTREL_API void VISTREL_CALL CamContext_set_trigger_source(CamContext* context, int32_t source);

/** Reads the offset of the frame within the sensor, in pixels. Not implemented by the blank driver. */
VISTREL_API void VISTREL_CALL CamContext_get_frame_offset(CamContext* context, int32_t* left, int32_t* top);

/** Sets the offset of the frame within the sensor, in pixels. Not implemented by the blank driver. */
VISTREL_API void VISTREL_CALL CamContext_set_frame_offset(CamContext* context, int32_t left, int32_t top);

/** Reads the frame size, in pixels. Not implemented by the blank driver. */
VISTREL_API void VISTREL_CALL CamContext_get_frame_size(CamContext* context, int32_t* width, int32_t* height);

/** Sets the frame size, in pixels. Not implemented by the blank driver. */
VISTREL_API void VISTREL_CALL CamContext_set_frame_size(CamContext* context, int32_t width, int32_t height);

/** Reads the size in bytes of one frame buffer. Not implemented by the blank driver. */
VISTREL_API void VISTREL_CALL CamContext_get_buffer_size(CamContext* context, int32_t* size);

/** Reads the frame rate, in frames per second. Not implemented by the blank driver. */
VISTREL_API void VISTREL_CALL CamContext_get_framerate(CamContext* context, double* framerate);

/** Sets the frame rate, in frames per second. Not implemented by the blank driver. */
VISTREL_API void VISTREL_CALL CamContext_set_framerate(CamContext* context, double framerate);

/** Reads the largest frame size the camera delivers, in pixels. Not implemented by the blank driver. */
VISTREL_API void VISTREL_CALL CamContext_get_max_frame_size(CamContext* context, int32_t* width, int32_t* height);

/** Reads the number of frame buffers. Not implemented by the blank driver. */
VISTREL_API void VISTREL_CALL CamContext_get_num_framebuffers(CamContext* context, int32_t* count);

/** Sets the number of frame buffers. Not implemented by the blank driver. */
VISTREL_API void VISTREL_CALL CamContext_set_num_framebuffers(CamContext* context, int32_t count);

/* ---- For hosts that look the functions up by name ------------------------ */

typedef void(VISTREL_CALL* VISTREL_FN_vistrel_clear_error)(void);
typedef int32_t(VISTREL_CALL* VISTREL_FN_vistrel_have_error)(void);
typedef const char*(VISTREL_CALL* VISTREL_FN_vistrel_get_error_string)(void);
typedef const char*(VISTREL_CALL* VISTREL_FN_vistrel_get_driver_name)(void);
typedef void(VISTREL_CALL* VISTREL_FN_vistrel_startup)(void);
typedef void(VISTREL_CALL* VISTREL_FN_vistrel_shutdown)(void);
typedef int32_t(VISTREL_CALL* VISTREL_FN_vistrel_get_num_cameras)(void);
typedef void(VISTREL_CALL* VISTREL_FN_vistrel_get_camera_info)(int32_t, VistrelCameraInfo*);
typedef CamContext*(VISTREL_CALL* VISTREL_FN_new_CamContext)(int32_t, int32_t, int32_t);
typedef void(VISTREL_CALL* VISTREL_FN_delete_CamContext)(CamContext*);
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_start_camera)(CamContext*);
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_stop_camera)(CamContext*);
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_get_camera_property)(CamContext*, int32_t, int32_t*, int32_t*);
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_get_camera_property_range)(CamContext*, int32_t, int32_t*, int32_t*);
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_set_camera_property)(CamContext*, int32_t, int32_t, int32_t);
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_grab_next_frame_blocking_with_stride)(CamContext*, uint8_t*, int32_t,
                                                                                       int32_t);
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_grab_next_frame_blocking)(CamContext*, uint8_t*, int32_t);
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_point_next_frame_blocking)(CamContext*, uint8_t**, int32_t);
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_unpoint_frame)(CamContext*);
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_get_last_timestamp)(CamContext*, double*);
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_get_last_framenumber)(CamContext*, int64_t*);
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_get_trigger_source)(CamContext*, int32_t*);
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_set_trigger_source)(CamContext*, int32_t);
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_get_frame_offset)(CamContext*, int32_t*, int32_t*);
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_set_frame_offset)(CamContext*, int32_t, int32_t);
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_get_frame_size)(CamContext*, int32_t*, int32_t*);
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_set_frame_size)(CamContext*, int32_t, int32_t);
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_get_buffer_size)(CamContext*, int32_t*);
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_get_framerate)(CamContext*, double*);
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_set_framerate)(CamContext*, double);
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_get_max_frame_size)(CamContext*, int32_t*, int32_t*);
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_get_num_framebuffers)(CamContext*, int32_t*);
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_set_num_framebuffers)(CamContext*, int32_t);

/*
 * VISTREL_FOR_EACH_FUNCTION(X) expands X(name) once for each of the 33
 * exported functions, in the order above, so that a host can resolve them
 * all by name:
 *
 *     #define RESOLVE(name) name##_ptr = (VISTREL_FN_##name)lookup(lib, #name);
 *     VISTREL_FOR_EACH_FUNCTION(RESOLVE)
 */
#define VISTREL_FOR_EACH_FUNCTION(X)                   \
    X(vistrel_clear_error)                             \
    X(vistrel_have_error)                              \
    X(vistrel_get_error_string)                        \
    X(vistrel_get_driver_name)                         \
    X(vistrel_startup)                                 \
    X(vistrel_shutdown)                                \
    X(vistrel_get_num_cameras)                         \
    X(vistrel_get_camera_info)                         \
    X(new_CamContext)                                  \
    X(delete_CamContext)                               \
    X(CamContext_start_camera)                         \
    X(CamContext_stop_camera)                          \
    X(CamContext_get_camera_property)                  \
    X(CamContext_get_camera_property_range)            \
    X(CamContext_set_camera_property)                  \
    X(CamContext_grab_next_frame_blocking_with_stride) \
    X(CamContext_grab_next_frame_blocking)             \
    X(CamContext_point_next_frame_blocking)            \
    X(CamContext_unpoint_frame)                        \
    X(CamContext_get_last_timestamp)                   \
    X(CamContext_get_last_framenumber)                 \
    X(CamContext_get_trigger_source)                   \
    X(CamContext_set_trigger_source)                   \
    X(CamContext_get_frame_offset)                     \
    X(CamContext_set_frame_offset)                     \
    X(CamContext_get_frame_size)                       \
    X(CamContext_set_frame_size)                       \
    X(CamContext_get_buffer_size)                      \
    X(CamContext_get_framerate)                        \
    X(CamContext_set_framerate)                        \
    X(CamContext_get_max_frame_size)                   \
    X(CamContext_get_num_framebuffers)                 \
    X(CamContext_set_num_framebuffers)

#ifdef __cplusplus
}
#endif

#endif /* VISTREL_H */
