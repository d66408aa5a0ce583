// SPDX-License-Identifier: MIT
/**
 * @file vistrel.h
 * @brief The interface every driver of the vistrel camera family exports.
 *
 * A host loads a driver (a shared library or DLL) into its own process and
 * calls the functions below, either by linking against the driver or by
 * looking each one up by name (the VISTREL_FN_ pointer types and
 * VISTREL_FOR_EACH_FUNCTION are for that). The interface is plain C99 and
 * C++. What is documented here holds for every driver of the family; what
 * the blank driver answers is told once, in the README (the reference's main
 * page).
 *
 * @par Error model
 * No function returns a status. A call that fails records the code -1 and a
 * message in one process-wide error state and returns nothing (or a null
 * handle). The state is sticky: only vistrel_clear_error() sets the code
 * back to 0. A host clears it, makes a call, tests it with
 * vistrel_have_error() and reads the message with vistrel_get_error_string().
 * @code
 * vistrel_clear_error();
 * CamContext *camera = new_CamContext(0, 0, 0);
 * if (vistrel_have_error()) {
 *     fputs(vistrel_get_error_string(), stderr);
 * }
 * @endcode
 * Every message has the form "<source file> (<line>): <text>\n" and fits in
 * VISTREL_ERROR_TEXT_SIZE bytes with its NUL. Each function's "Raises" names
 * the family's texts (VISTREL_TEXT_...) it records for the failures the
 * family names, each exactly. The list is not closed: a driver may record
 * texts of its own for failures the family does not name (a timeout, an
 * unknown property), and a host tells the family's refusals from those by
 * comparing the end of the message with the VISTREL_TEXT_... macros.
 *
 * @par Ownership
 * Strings returned by a driver live in the driver's static storage: the host
 * reads them, never writes or frees them. A CamContext returned by
 * new_CamContext() belongs to the host until it hands it back to
 * delete_CamContext(). Output parameters point to storage the host owns.
 *
 * @par Threads
 * The error state is one per process and unguarded, and the message is
 * overwritten in place by the next failure. A host that calls from several
 * threads serializes its calls itself, and copies a message it keeps before
 * it lets another thread call in.
 *
 * @par Loading
 * A driver of the family runs none of its own code when it is loaded: its
 * state starts from static initial values. The C runtime linked into it
 * still runs its start-up entries (and, on Windows, its TLS callbacks) as the
 * loader maps it.
 *
 * @par Overridable macros
 * VISTREL_API and VISTREL_CALL are defined here only when they are not
 * defined yet, so that a binding generator or a static build can define
 * them first: for example <tt>-DVISTREL_API=</tt> drops the Windows
 * <tt>__declspec(dllimport)</tt> from every declaration.
 *
 * @par Documentation comments
 * "\@raises" is a custom command of this reference (a Doxygen alias). Hosts
 * that build with clang's <tt>-Wdocumentation-unknown-command</tt> register it
 * with <tt>-fcomment-block-commands=raises</tt>; <tt>-Wdocumentation</tt>
 * alone is clean.
 */
#ifndef VISTREL_H
#define VISTREL_H

#include <stdint.h>

/**
 * @defgroup version Version of the interface
 * The version of the interface this header declares, for a host to test with
 * <tt>\#if</tt>. The major number changes only when the interface breaks (it is
 * the number of the driver's SONAME); the minor one when it grows.
 * @{
 */
/** The major version: a host built for one major version needs a driver of the same. */
#define VISTREL_VERSION_MAJOR 1
/** The minor version: a driver serves hosts built for its minor version or a lower one. */
#define VISTREL_VERSION_MINOR 0
/** The patch level: changes nothing a host sees. */
#define VISTREL_VERSION_PATCH 0
/** @} */

/**
 * @defgroup macros Export and calling-convention macros
 * Each declaration reads <tt>VISTREL_API</tt> <i>type</i> <tt>VISTREL_CALL</tt>
 * <i>name</i>(...). Both macros are defined here only when they are not
 * defined yet: a binding generator, or a host that builds a driver into its
 * own program, defines them first, <tt>-DVISTREL_API=</tt> for example.
 * @{
 */

#ifndef VISTREL_CALL
/**
 * The calling convention of every exported function and of every pointer to
 * one: cdecl on Windows, so that the names are exported undecorated; the
 * platform's default elsewhere.
 */
#if defined(_WIN32)
#define VISTREL_CALL __cdecl
#else
#define VISTREL_CALL
#endif
#endif

#ifndef VISTREL_API
/**
 * Marks the exported functions: imported from the DLL by a Windows host,
 * exported by a driver's own build (which defines VISTREL_BUILDING_DRIVER;
 * hosts leave it undefined).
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
#endif

/** @} */

/**
 * @defgroup texts Error texts
 * The texts of the family's refusals, as the functions' "Raises" name them.
 * A driver records each exactly as given here, never a variant of it, and
 * may record texts of its own besides for failures the family does not
 * name. A message ends in its text and a newline, so a host tells one
 * refusal from another by the end of the message:
 * @code
 * const char *message = vistrel_get_error_string();
 * size_t length = strlen(message), text = strlen(VISTREL_TEXT_NOT_IMPLEMENTED);
 * int not_implemented = length > text &&
 *     strncmp(message + length - text - 1, VISTREL_TEXT_NOT_IMPLEMENTED, text) == 0;
 * @endcode
 * No text is the end of another, so that comparison finds one at the most.
 * @{
 */

/** An operation the driver does not implement. */
#define VISTREL_TEXT_NOT_IMPLEMENTED "Function not implemented."

/** A null CamContext given to a function that takes one. */
#define VISTREL_TEXT_NO_CONTEXT "no CamContext specified (NULL argument)"

/** An allocation failed. */
#define VISTREL_TEXT_MALLOC_FAILED "malloc failed"

/** A camera number at or above the number of cameras the driver offers. */
#define VISTREL_TEXT_TOO_HIGH_CAMERA_NUMBER "requested too high camera number"

/** A camera number below 0. */
#define VISTREL_TEXT_NEGATIVE_CAMERA_NUMBER "requested negative camera number"

/** @} */

/**
 * @defgroup types Types and sizes
 * The records and sizes the functions share.
 * @{
 */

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

/** @} */

/* ---- The driver as a whole ---------------------------------------------- */

/**
 * @defgroup driver The driver as a whole
 * The error state, the driver's name, start-up and shut-down, and the
 * cameras it offers. None of these functions needs vistrel_startup() first.
 * @{
 */

/**
 * Sets the error code back to 0. The error text is left as it is, readable
 * until the next failure replaces it.
 * @raises nothing.
 */
VISTREL_API void VISTREL_CALL vistrel_clear_error(void);

/**
 * Tells whether a call failed since the last vistrel_clear_error().
 * @return the error code: 0 when no failure was recorded since then, -1 when
 *         one was.
 * @raises nothing, and changes nothing.
 */
VISTREL_API int32_t VISTREL_CALL vistrel_have_error(void);

/**
 * Reads the message of the most recent failure.
 * @return the message, NUL-terminated and ending in a newline; "" before the
 *         first failure. The driver owns it: the pointer is the same on every
 *         call and stays valid while the driver is loaded; the host never
 *         writes or frees it. The next failure overwrites it in place, so a
 *         host copies a message it keeps.
 * @raises nothing, and changes nothing.
 */
VISTREL_API const char* VISTREL_CALL vistrel_get_error_string(void);

/**
 * Names the driver.
 * @return the driver's name, in the driver's static storage: the same on
 *         every call and valid while the driver is loaded; the host never
 *         writes or frees it.
 * @raises nothing.
 */
VISTREL_API const char* VISTREL_CALL vistrel_get_driver_name(void);

/**
 * Starts the driver. A host may call it any number of times, in any order
 * with vistrel_shutdown(), or not at all; no function requires it first.
 * @raises nothing.
 */
VISTREL_API void VISTREL_CALL vistrel_startup(void);

/**
 * Shuts the driver down. Every function keeps working after it.
 * @raises nothing.
 */
VISTREL_API void VISTREL_CALL vistrel_shutdown(void);

/**
 * Counts the cameras the driver offers; they are numbered from 0.
 * @return the number of cameras, 0 or more.
 * @raises nothing.
 */
VISTREL_API int32_t VISTREL_CALL vistrel_get_num_cameras(void);

/**
 * Fills *info with what the driver knows of one camera. A refused index
 * leaves *info as it was.
 * @param camera_index the camera, 0-based.
 * @param[out] info the host's record to fill in.
 * @raises "requested negative camera number" for an index below 0,
 *         "requested too high camera number" for an index the driver does not
 *         offer.
 */
VISTREL_API void VISTREL_CALL vistrel_get_camera_info(int32_t camera_index, VistrelCameraInfo* info);

/** @} */

/* ---- Camera contexts ----------------------------------------------------- */

/**
 * @defgroup contexts Camera contexts
 * Opening a camera, which gives the host a CamContext, and releasing it.
 * @{
 */

/**
 * Opens a context for one camera.
 * @param device_number the camera, 0-based.
 * @param num_buffers the number of frame buffers, 0 for the driver's default.
 * @param mode_number the video mode.
 * @return the new context, which the host owns until it passes it to
 *         delete_CamContext(); null on failure.
 * @raises "requested negative camera number" for a number below 0,
 *         "requested too high camera number" for a camera the driver does not
 *         offer, or "malloc failed" when the record cannot be allocated.
 */
VISTREL_API CamContext* VISTREL_CALL new_CamContext(int32_t device_number, int32_t num_buffers, int32_t mode_number);

/**
 * Releases a context made by new_CamContext(); the host must not use it
 * afterwards.
 * @param context the context to release.
 * @raises "no CamContext specified (NULL argument)" for a null context;
 *         nothing otherwise.
 */
VISTREL_API void VISTREL_CALL delete_CamContext(CamContext* context);

/** @} */

/* ---- Camera operations --------------------------------------------------- */

/**
 * @defgroup operations Camera operations
 * The operations on an open camera. Each takes the camera's context
 * first, returns nothing, and reports as every function does.
 *
 * @raises "no CamContext specified (NULL argument)" when the context is null:
 *         the operation then reads none of its other parameters and writes
 *         nothing. A driver answers an operation it does not implement with
 *         "Function not implemented.", writing nothing and returning at once.
 *         After either, the context stays valid and may still be released.
 *         An operation may also raise a text of the driver's own for a
 *         failure the family does not name (a timeout, an unknown property),
 *         writing nothing.
 * @{
 */

/**
 * Starts the camera delivering frames.
 * @param context the camera's context.
 */
VISTREL_API void VISTREL_CALL CamContext_start_camera(CamContext* context);

/**
 * Stops the camera delivering frames.
 * @param context the camera's context.
 */
VISTREL_API void VISTREL_CALL CamContext_stop_camera(CamContext* context);

/**
 * Reads a camera property and whether the camera sets it itself.
 * @param context the camera's context.
 * @param property_number the property.
 * @param[out] value the host's storage for its value.
 * @param[out] is_auto the host's storage for 1 when the camera sets the
 *                     property itself, 0 when not.
 */
VISTREL_API void VISTREL_CALL CamContext_get_camera_property(CamContext* context, int32_t property_number,
                                                             int32_t* value, int32_t* is_auto);

/**
 * Reads the smallest and largest value of a camera property.
 * @param context the camera's context.
 * @param property_number the property.
 * @param[out] min_value the host's storage for the smallest value.
 * @param[out] max_value the host's storage for the largest value.
 */
VISTREL_API void VISTREL_CALL CamContext_get_camera_property_range(CamContext* context, int32_t property_number,
                                                                   int32_t* min_value, int32_t* max_value);

/**
 * Sets a camera property, or hands it to the camera.
 * @param context the camera's context.
 * @param property_number the property.
 * @param value the value to set.
 * @param is_auto 1 to let the camera set the property itself, 0 to set it
 *                to @p value.
 */
VISTREL_API void VISTREL_CALL CamContext_set_camera_property(CamContext* context, int32_t property_number,
                                                             int32_t value, int32_t is_auto);

/**
 * Waits for the next frame and copies it into the host's buffer, row by row.
 * @param context the camera's context.
 * @param[out] destination the host's buffer for the frame.
 * @param stride bytes from the start of one row to the next in @p destination.
 * @param timeout_ms how long to wait, in milliseconds; VISTREL_WAIT_FOREVER
 *                   for no limit.
 */
VISTREL_API void VISTREL_CALL CamContext_grab_next_frame_blocking_with_stride(CamContext* context, uint8_t* destination,
                                                                              int32_t stride, int32_t timeout_ms);

/**
 * Waits for the next frame and copies it into the host's buffer, rows packed.
 * @param context the camera's context.
 * @param[out] destination the host's buffer for the frame.
 * @param timeout_ms how long to wait, in milliseconds; VISTREL_WAIT_FOREVER
 *                   for no limit.
 */
VISTREL_API void VISTREL_CALL CamContext_grab_next_frame_blocking(CamContext* context, uint8_t* destination,
                                                                  int32_t timeout_ms);

/**
 * Waits for the next frame and points at it in the driver's buffer, without
 * copying.
 * @param context the camera's context.
 * @param[out] frame the host's storage for the pointer. The frame stays the
 *                   driver's: the host reads it until it calls
 *                   CamContext_unpoint_frame() and never frees it.
 * @param timeout_ms how long to wait, in milliseconds; VISTREL_WAIT_FOREVER
 *                   for no limit.
 */
VISTREL_API void VISTREL_CALL CamContext_point_next_frame_blocking(CamContext* context, uint8_t** frame,
                                                                   int32_t timeout_ms);

/**
 * Gives back the frame that CamContext_point_next_frame_blocking() pointed
 * at.
 * @param context the camera's context.
 */
VISTREL_API void VISTREL_CALL CamContext_unpoint_frame(CamContext* context);

/**
 * Reads the timestamp of the last frame.
 * @param context the camera's context.
 * @param[out] timestamp the host's storage for it, in seconds.
 */
VISTREL_API void VISTREL_CALL CamContext_get_last_timestamp(CamContext* context, double* timestamp);

/**
 * Reads the number of the last frame.
 * @param context the camera's context.
 * @param[out] framenumber the host's storage for it.
 */
VISTREL_API void VISTREL_CALL CamContext_get_last_framenumber(CamContext* context, int64_t* framenumber);

/**
 * Reads which trigger source is in use.
 * @param context the camera's context.
 * @param[out] source the host's storage for its number.
 */
VISTREL_API void VISTREL_CALL CamContext_get_trigger_source(CamContext* context, int32_t* source);

/**
 * Selects a trigger source.
 * @param context the camera's context.
 * @param source its number.
 */
VISTREL_API void VISTREL_CALL CamContext_set_trigger_source(CamContext* context, int32_t source);

/**
 * Reads the offset of the frame within the sensor.
 * @param context the camera's context.
 * @param[out] left the host's storage for the left offset, in pixels.
 * @param[out] top the host's storage for the top offset, in pixels.
 */
VISTREL_API void VISTREL_CALL CamContext_get_frame_offset(CamContext* context, int32_t* left, int32_t* top);

/**
 * Sets the offset of the frame within the sensor.
 * @param context the camera's context.
 * @param left the left offset, in pixels.
 * @param top the top offset, in pixels.
 */
VISTREL_API void VISTREL_CALL CamContext_set_frame_offset(CamContext* context, int32_t left, int32_t top);

/**
 * Reads the frame size.
 * @param context the camera's context.
 * @param[out] width the host's storage for the width, in pixels.
 * @param[out] height the host's storage for the height, in pixels.
 */
VISTREL_API void VISTREL_CALL CamContext_get_frame_size(CamContext* context, int32_t* width, int32_t* height);

/**
 * Sets the frame size.
 * @param context the camera's context.
 * @param width the width, in pixels.
 * @param height the height, in pixels.
 */
VISTREL_API void VISTREL_CALL CamContext_set_frame_size(CamContext* context, int32_t width, int32_t height);

/**
 * Reads the size of one frame buffer.
 * @param context the camera's context.
 * @param[out] size the host's storage for it, in bytes.
 */
VISTREL_API void VISTREL_CALL CamContext_get_buffer_size(CamContext* context, int32_t* size);

/**
 * Reads the frame rate.
 * @param context the camera's context.
 * @param[out] framerate the host's storage for it, in frames per second.
 */
VISTREL_API void VISTREL_CALL CamContext_get_framerate(CamContext* context, double* framerate);

/**
 * Sets the frame rate.
 * @param context the camera's context.
 * @param framerate the rate, in frames per second.
 */
VISTREL_API void VISTREL_CALL CamContext_set_framerate(CamContext* context, double framerate);

/**
 * Reads the largest frame size the camera delivers.
 * @param context the camera's context.
 * @param[out] width the host's storage for the width, in pixels.
 * @param[out] height the host's storage for the height, in pixels.
 */
VISTREL_API void VISTREL_CALL CamContext_get_max_frame_size(CamContext* context, int32_t* width, int32_t* height);

/**
 * Reads the number of frame buffers.
 * @param context the camera's context.
 * @param[out] count the host's storage for it.
 */
VISTREL_API void VISTREL_CALL CamContext_get_num_framebuffers(CamContext* context, int32_t* count);

/**
 * Sets the number of frame buffers.
 * @param context the camera's context.
 * @param count the number.
 */
VISTREL_API void VISTREL_CALL CamContext_set_num_framebuffers(CamContext* context, int32_t count);

/** @} */

/* ---- For hosts that look the functions up by name ------------------------ */

/**
 * @defgroup lookup Lookup by name
 * For a host that loads a driver by path: VISTREL_FN_ followed by the name of
 * an exported function is the type of a pointer to that function, to which
 * the host converts what dlsym() or GetProcAddress() gives for the name, and
 * VISTREL_FOR_EACH_FUNCTION lists every name.
 * @{
 */

/** Points to vistrel_clear_error(). */
typedef void(VISTREL_CALL* VISTREL_FN_vistrel_clear_error)(void);
/** Points to vistrel_have_error(). */
typedef int32_t(VISTREL_CALL* VISTREL_FN_vistrel_have_error)(void);
/** Points to vistrel_get_error_string(). */
typedef const char*(VISTREL_CALL* VISTREL_FN_vistrel_get_error_string)(void);
/** Points to vistrel_get_driver_name(). */
typedef const char*(VISTREL_CALL* VISTREL_FN_vistrel_get_driver_name)(void);
/** Points to vistrel_startup(). */
typedef void(VISTREL_CALL* VISTREL_FN_vistrel_startup)(void);
/** Points to vistrel_shutdown(). */
typedef void(VISTREL_CALL* VISTREL_FN_vistrel_shutdown)(void);
/** Points to vistrel_get_num_cameras(). */
typedef int32_t(VISTREL_CALL* VISTREL_FN_vistrel_get_num_cameras)(void);
/** Points to vistrel_get_camera_info(). */
typedef void(VISTREL_CALL* VISTREL_FN_vistrel_get_camera_info)(int32_t, VistrelCameraInfo*);
/** Points to new_CamContext(). */
typedef CamContext*(VISTREL_CALL* VISTREL_FN_new_CamContext)(int32_t, int32_t, int32_t);
/** Points to delete_CamContext(). */
typedef void(VISTREL_CALL* VISTREL_FN_delete_CamContext)(CamContext*);
/** Points to CamContext_start_camera(). */
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_start_camera)(CamContext*);
/** Points to CamContext_stop_camera(). */
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_stop_camera)(CamContext*);
/** Points to CamContext_get_camera_property(). */
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_get_camera_property)(CamContext*, int32_t, int32_t*, int32_t*);
/** Points to CamContext_get_camera_property_range(). */
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_get_camera_property_range)(CamContext*, int32_t, int32_t*, int32_t*);
/** Points to CamContext_set_camera_property(). */
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_set_camera_property)(CamContext*, int32_t, int32_t, int32_t);
/** Points to CamContext_grab_next_frame_blocking_with_stride(). */
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_grab_next_frame_blocking_with_stride)(CamContext*, uint8_t*, int32_t,
                                                                                       int32_t);
/** Points to CamContext_grab_next_frame_blocking(). */
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_grab_next_frame_blocking)(CamContext*, uint8_t*, int32_t);
/** Points to CamContext_point_next_frame_blocking(). */
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_point_next_frame_blocking)(CamContext*, uint8_t**, int32_t);
/** Points to CamContext_unpoint_frame(). */
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_unpoint_frame)(CamContext*);
/** Points to CamContext_get_last_timestamp(). */
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_get_last_timestamp)(CamContext*, double*);
/** Points to CamContext_get_last_framenumber(). */
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_get_last_framenumber)(CamContext*, int64_t*);
/** Points to CamContext_get_trigger_source(). */
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_get_trigger_source)(CamContext*, int32_t*);
/** Points to CamContext_set_trigger_source(). */
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_set_trigger_source)(CamContext*, int32_t);
/** Points to CamContext_get_frame_offset(). */
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_get_frame_offset)(CamContext*, int32_t*, int32_t*);
/** Points to CamContext_set_frame_offset(). */
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_set_frame_offset)(CamContext*, int32_t, int32_t);
/** Points to CamContext_get_frame_size(). */
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_get_frame_size)(CamContext*, int32_t*, int32_t*);
/** Points to CamContext_set_frame_size(). */
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_set_frame_size)(CamContext*, int32_t, int32_t);
/** Points to CamContext_get_buffer_size(). */
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_get_buffer_size)(CamContext*, int32_t*);
/** Points to CamContext_get_framerate(). */
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_get_framerate)(CamContext*, double*);
/** Points to CamContext_set_framerate(). */
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_set_framerate)(CamContext*, double);
/** Points to CamContext_get_max_frame_size(). */
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_get_max_frame_size)(CamContext*, int32_t*, int32_t*);
/** Points to CamContext_get_num_framebuffers(). */
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_get_num_framebuffers)(CamContext*, int32_t*);
/** Points to CamContext_set_num_framebuffers(). */
typedef void(VISTREL_CALL* VISTREL_FN_CamContext_set_num_framebuffers)(CamContext*, int32_t);

/**
 * Expands X(name) once for each exported function, in the order
 * above, so that a host can declare and resolve them all by name (C converts
 * no <tt>void *</tt> into a function pointer, hence the memcpy):
 * @code
 * struct driver {
 * #define MEMBER(name) VISTREL_FN_##name name;
 *     VISTREL_FOR_EACH_FUNCTION(MEMBER)
 * } d;
 * #define RESOLVE(name) { void *address = dlsym(lib, #name); memcpy(&d.name, &address, sizeof d.name); }
 * VISTREL_FOR_EACH_FUNCTION(RESOLVE)
 * @endcode
 * @param X a macro of one parameter, the function's name.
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

/** @} */

#ifdef __cplusplus
}
#endif

#endif /* VISTREL_H */
