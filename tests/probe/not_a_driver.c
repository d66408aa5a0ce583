/* SPDX-License-Identifier: MIT */
/* A library that loads but exports none of the interface's functions. */
#if defined(_WIN32)
#define EXPORTED __declspec(dllexport)
#else
#define EXPORTED __attribute__((visibility("default")))
#endif

EXPORTED int not_a_vistrel_function(void);

EXPORTED int not_a_vistrel_function(void) { return 42; }
