// SPDX-License-Identifier: MIT
/* The header's version is the project's: the build passes project()'s
 * numbers as VISTREL_EXPECTED_MAJOR, _MINOR and _PATCH, and any difference
 * stops the build here. */
#include "vistrel.h"

#if !defined(VISTREL_VERSION_MAJOR) || !defined(VISTREL_VERSION_MINOR) || !defined(VISTREL_VERSION_PATCH)
#error "vistrel.h defines no VISTREL_VERSION_MAJOR, _MINOR or _PATCH"
#endif
#if VISTREL_VERSION_MAJOR != VISTREL_EXPECTED_MAJOR
#error "VISTREL_VERSION_MAJOR in vistrel.h differs from the major version of project()"
#endif
#if VISTREL_VERSION_MINOR != VISTREL_EXPECTED_MINOR
#error "VISTREL_VERSION_MINOR in vistrel.h differs from the minor version of project()"
#endif
#if VISTREL_VERSION_PATCH != VISTREL_EXPECTED_PATCH
#error "VISTREL_VERSION_PATCH in vistrel.h differs from the patch level of project()"
#endif

int version_check(void);
int version_check(void) { return VISTREL_VERSION_MAJOR * 10000 + VISTREL_VERSION_MINOR * 100 + VISTREL_VERSION_PATCH; }
