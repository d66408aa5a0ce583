// SPDX-License-Identifier: MIT
// The driver as a whole: its name, startup and shutdown, and its (absent)
// cameras.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "driver_under_test.hpp"

namespace vistrel::test {
namespace {

using IdentityTest = DriverTest;

TEST_F(IdentityTest, NameIsBlankAtTheSameAddressOnEveryCall) {
    const char* name = driver().vistrel_get_driver_name();
    ASSERT_NE(nullptr, name);
    EXPECT_STREQ("blank", name);

    driver().vistrel_startup();
    EXPECT_EQ(name, driver().vistrel_get_driver_name());
    driver().vistrel_shutdown();
    EXPECT_EQ(name, driver().vistrel_get_driver_name());
    driver().delete_CamContext(nullptr);
    EXPECT_EQ(name, driver().vistrel_get_driver_name());

    EXPECT_STREQ("blank", name);
}

// Startup and shutdown have no effect, whatever their order and number: they
// raise nothing, the driver offers no cameras before, between and after them,
// and every function keeps working.
TEST_F(IdentityTest, StartupAndShutdownInAnyOrder) {
    EXPECT_EQ(0, driver().vistrel_get_num_cameras());

    // 'S': startup, 'D': shutdown.
    const std::string_view sequences[] = {"D", "DD", "S", "SD", "SS", "DS", "SSDD", "DDSS", "SDSDDS"};
    for (const std::string_view sequence : sequences) {
        SCOPED_TRACE(::testing::Message() << "sequence " << sequence);
        driver().vistrel_clear_error();
        for (const char step : sequence) {
            if (step == 'S') {
                driver().vistrel_startup();
            } else {
                driver().vistrel_shutdown();
            }
            EXPECT_EQ(0, driver().vistrel_have_error()) << "after " << step;
            EXPECT_EQ(0, driver().vistrel_get_num_cameras()) << "after " << step;
        }
        EXPECT_STREQ("blank", driver().vistrel_get_driver_name());
        VistrelCameraInfo info{};
        driver().vistrel_get_camera_info(0, &info);
        EXPECT_TRUE(is_driver_message(driver().vistrel_get_error_string(), too_high_camera_number));
        EXPECT_EQ(nullptr, driver().new_CamContext(-1, 0, 0));
        EXPECT_TRUE(is_driver_message(driver().vistrel_get_error_string(), negative_camera_number));
    }
}

TEST_F(IdentityTest, PendingErrorSurvivesStartupAndShutdown) {
    driver().delete_CamContext(nullptr);
    const std::string message = error_text();

    driver().vistrel_startup();
    EXPECT_EQ(-1, driver().vistrel_have_error());
    driver().vistrel_shutdown();
    EXPECT_EQ(-1, driver().vistrel_have_error());
    driver().vistrel_startup();

    EXPECT_EQ(-1, driver().vistrel_have_error());
    EXPECT_EQ(message, error_text());
}

}  // namespace
}  // namespace vistrel::test
