// SPDX-License-Identifier: MIT
// The error state of a driver nothing has failed in yet. The only test of its
// program, so nothing else in the process can fail before it.
#include <gtest/gtest.h>

#include "driver_under_test.hpp"

namespace vistrel::test {
namespace {

TEST(FreshDriver, ErrorStateIsClearBeforeTheFirstFailure) {
    ASSERT_TRUE(driver_is_complete());
    const vistrel::host::DriverFunctions& driver = driver_under_test()->functions();

    EXPECT_EQ(0, driver.vistrel_have_error());
    const char* text = driver.vistrel_get_error_string();
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("", text);

    // Clearing a fresh state changes nothing.
    driver.vistrel_clear_error();
    EXPECT_EQ(0, driver.vistrel_have_error());
    // cppcheck-suppress knownConditionTrueFalse ; the driver's, not a known value
    EXPECT_EQ(text, driver.vistrel_get_error_string());
    EXPECT_STREQ("", text);
}

}  // namespace
}  // namespace vistrel::test
