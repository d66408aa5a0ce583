/* SPDX-License-Identifier: MIT */
/*
 * What the generated camera operations of the test drivers call: every
 * operation hands its name, its context and its output pointers (a null one
 * ends them) to camera_operation(), which broken_driver.c defines.
 */
#ifndef BROKEN_DRIVER_H
#define BROKEN_DRIVER_H

#include <stddef.h>

#include "vistrel.h"

void camera_operation(const char* name, CamContext* context, void* const* outputs);

#endif
