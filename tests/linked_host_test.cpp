// SPDX-License-Identifier: MIT
// A host that links with the driver, through its import library on Windows,
// instead of looking its functions up by name: the header's declarations
// resolve at link time, to the very functions a host loading the driver by
// path finds.
#include <gtest/gtest.h>

#include "driver_under_test.hpp"
#include "vistrel.h"

namespace vistrel::test {
namespace {

using LinkedHostTest = DriverTest;

TEST_F(LinkedHostTest, LinkedFunctionsAreTheLoadedDriversOwn) {
    const vistrel::host::DriverFunctions& loaded = driver();
#define VISTREL_TEST_SAME_FUNCTION(name) EXPECT_EQ(loaded.name, &::name) << #name;
    VISTREL_FOR_EACH_FUNCTION(VISTREL_TEST_SAME_FUNCTION)
#undef VISTREL_TEST_SAME_FUNCTION

    // A call through the link reaches the driver's state.
    EXPECT_STREQ("blank", vistrel_get_driver_name());
    EXPECT_EQ(nullptr, new_CamContext(0, 0, 0));
    EXPECT_EQ(-1, loaded.vistrel_have_error());
    EXPECT_TRUE(is_driver_message(loaded.vistrel_get_error_string(), too_high_camera_number));
}

}  // namespace
}  // namespace vistrel::test
