// SPDX-License-Identifier: MIT
// A driver's source laid out as no formatter would, for the reader of raise
// sites (raise_sites_test.cpp): the build parses it, never compiles it. Each
// line the test looks for ends in a marker comment.
// clang-format off
#include "vistrel_driver.hpp"

namespace {
vistrel::driver::ErrorState state;
// Raises, but in no function of the interface.
void helper() { VISTREL_RAISE(state, vistrel::driver::malloc_failed); }
}  // namespace

#define FAIL(text) VISTREL_RAISE(state, vistrel::driver::text)

VISTREL_API void VISTREL_CALL vistrel_startup(void) { FAIL(not_implemented); FAIL(no_context); }  // <one line>
VISTREL_API void
VISTREL_CALL
vistrel_shutdown
(void)
{
    // FAIL(malloc_failed);
    helper();
    FAIL(  // <macro first>
        negative_camera_number
    );  // <macro last>
    state.raise<"src/fixture.cpp", 1>(  // <call first>
        vistrel::driver::too_high_camera_number);  // <call last>
}
VISTREL_API int32_t VISTREL_CALL vistrel_get_num_cameras(void) { return 0; }
