// SPDX-License-Identifier: MIT
// The same checks, compiled as C++.
#include "header_check.c"  // NOLINT(bugprone-suspicious-include)
