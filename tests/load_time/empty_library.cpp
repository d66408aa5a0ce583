// SPDX-License-Identifier: MIT
// A library with no code of its own, built as the driver is: what the C
// runtime and the build's instrumentation put into any library's start-up
// entries, for check_load_time_code.cmake to compare the driver's with.
