// SPDX-License-Identifier: MIT
/*
 * linked_host.c: a host that links against a vistrel driver.
 *
 * The header's declarations resolve when the host is linked (against the
 * shared object, or the DLL's import library), so the host calls the
 * functions by their names. It prints what the driver tells it and shows the
 * error model: clear, call, test, read. Exit status 0 when every call
 * behaved as the family's interface says, 1 when not.
 */
#include <stdio.h>
#include <string.h>
#include <vistrel.h>

#if VISTREL_VERSION_MAJOR != 1
#error "this host is written for version 1 of the vistrel interface"
#endif

int main(void) {
    char message[VISTREL_ERROR_TEXT_SIZE];
    CamContext* camera;

    printf("driver: %s\n", vistrel_get_driver_name());
    vistrel_startup();
    printf("cameras: %d\n", (int)vistrel_get_num_cameras());

    /* Clear, call, test, read. The message is the driver's buffer, which the
     * next failure overwrites: a host that keeps it copies it. */
    vistrel_clear_error();
    camera = new_CamContext(0, 0, 0);
    if (vistrel_have_error()) {
        strncpy(message, vistrel_get_error_string(), sizeof message - 1);
        message[sizeof message - 1] = '\0';
        printf("camera 0: refused: %s", message);
    } else {
        int32_t width = 0;
        int32_t height = 0;
        printf("camera 0: opened\n");
        vistrel_clear_error();
        CamContext_get_frame_size(camera, &width, &height);
        if (vistrel_have_error()) {
            printf("frame size: %s", vistrel_get_error_string());
        } else {
            printf("frame size: %d x %d\n", (int)width, (int)height);
        }
        delete_CamContext(camera);
    }

    /* Every camera operation refuses a null context, whatever the driver. */
    vistrel_clear_error();
    CamContext_start_camera(NULL);
    if (!vistrel_have_error()) {
        fprintf(stderr, "CamContext_start_camera(NULL) raised no error\n");
        return 1;
    }
    printf("no context: %s", vistrel_get_error_string());

    vistrel_clear_error();
    vistrel_shutdown();
    return 0;
}
