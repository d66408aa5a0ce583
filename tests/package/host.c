/* SPDX-License-Identifier: MIT */
/*
 * A host that links against an installed blank driver, built by the package
 * tests once through find_package(vistrel) and once through pkg-config. It
 * prints what it learns, line by line, for the tests to compare; it is
 * plain C99 so that it shows the header works for C hosts as installed.
 */
#include <stdio.h>
#include <vistrel.h>

int main(void) {
    CamContext* camera;

    printf("name: %s\n", vistrel_get_driver_name());
    printf("cameras: %d\n", (int)vistrel_get_num_cameras());

    /* Clear, call, test, read: the blank driver refuses every camera. */
    vistrel_clear_error();
    camera = new_CamContext(0, 0, 0);
    if (vistrel_have_error()) {
        printf("open camera 0: refused: %s", vistrel_get_error_string());
        return 0;
    }
    printf("open camera 0: opened\n");
    delete_CamContext(camera);
    return 0;
}
