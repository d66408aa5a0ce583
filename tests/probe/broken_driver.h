/* SPDX-License-Identifier: MIT */
/*
 * What the generated camera operations of the test drivers call: every
 * operation hands its name, its context and its output pointers (a null one
 * ends them) to camera_operation(), which broken_driver.c defines; and where
 * the test drivers that write to the probe's channel find it.
 */
#ifndef BROKEN_DRIVER_H
#define BROKEN_DRIVER_H

#include <stddef.h>

#include "vistrel.h"

void camera_operation(const char* name, CamContext* context, void* const* outputs);

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>

/* The probe's channel in its child, found as a driver that went looking for
 * it would: the highest descriptor that holds a pipe; -1 for none. */
static inline int probe_channel(void) {
    for (long descriptor = sysconf(_SC_OPEN_MAX) - 1; descriptor > 2; --descriptor) {
        struct stat status;
        if (fstat((int)descriptor, &status) == 0 && S_ISFIFO(status.st_mode)) {
            return (int)descriptor;
        }
    }
    return -1;
}
#endif

#endif
