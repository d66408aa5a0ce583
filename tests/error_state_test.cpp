// SPDX-License-Identifier: MIT
// The process-wide error state: sticky until cleared, clearing keeps the text,
// each failure replaces the message, and the text lives at one address.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "driver_under_test.hpp"

namespace vistrel::test {
namespace {

using Functions = vistrel::host::DriverFunctions;

// Two failures whose messages differ in length, so that a message written
// over a longer or a shorter one, or appended to it, shows.
void refuse_camera_index(const Functions& driver) {
    // Index 0 is the lowest that is not negative, so with camera_count 0 it takes the driver's
    // too_high_camera_number branch.
    VistrelCameraInfo info{};
    driver.vistrel_get_camera_info(0, &info);
}

void call_unimplemented_operation(const Functions& driver) {
    // The driver only tests this pointer for null, so a zeroed local record is enough to get past
    // no_context and reach not_implemented.
    CamContext record{};
    driver.CamContext_start_camera(&record);
}

using ErrorStateTest = DriverTest;

TEST_F(ErrorStateTest, FailureStaysRecordedThroughSucceedingCalls) {
    refuse_camera_index(driver());
    ASSERT_EQ(-1, driver().vistrel_have_error());
    // Held as a string of its own, because the driver rewrites its text in place and a kept
    // pointer would compare equal to whatever came later.
    const std::string message = error_text();

    (void)driver().vistrel_get_driver_name();
    (void)driver().vistrel_get_num_cameras();
    (void)driver().vistrel_get_error_string();
    (void)driver().vistrel_have_error();
    // The delete succeeds only with a real record: a null one would raise no_context and replace
    // the message compared below.
    driver().delete_CamContext(static_cast<CamContext*>(std::calloc(1, sizeof(CamContext))));

    EXPECT_EQ(-1, driver().vistrel_have_error());
    EXPECT_EQ(message, error_text());
}

TEST_F(ErrorStateTest, ClearResetsTheCodeAndKeepsTheText) {
    refuse_camera_index(driver());
    ASSERT_EQ(-1, driver().vistrel_have_error());
    const std::string message = error_text();

    driver().vistrel_clear_error();

    EXPECT_EQ(0, driver().vistrel_have_error());
    EXPECT_EQ(message, error_text());
    // Equality alone would also hold for two empty texts; this ties the kept text to the refusal
    // that wrote it.
    EXPECT_TRUE(is_driver_message(driver().vistrel_get_error_string(), too_high_camera_number));
}

TEST_F(ErrorStateTest, ClearOnAClearStateChangesNothing) {
    refuse_camera_index(driver());
    driver().vistrel_clear_error();
    // The pointer shows that clearing does not move the text, the copy that it does not alter it.
    const char* text = driver().vistrel_get_error_string();
    const std::string message = error_text();

    driver().vistrel_clear_error();
    driver().vistrel_clear_error();

    EXPECT_EQ(0, driver().vistrel_have_error());
    EXPECT_EQ(text, driver().vistrel_get_error_string());
    EXPECT_EQ(message, error_text());
}

TEST_F(ErrorStateTest, LaterFailureReplacesTheMessage) {
    refuse_camera_index(driver());
    const std::string refused_alone = error_text();
    call_unimplemented_operation(driver());
    const std::string unimplemented_alone = error_text();
    // With equal lengths a leftover tail could not show: 5 characters written over 8 without a
    // terminator would leave 3 of the old ones.
    ASSERT_NE(refused_alone.size(), unimplemented_alone.size());

    // Longer, then shorter.
    driver().vistrel_clear_error();
    // No clear comes between the two failures, so the second is raised while the first is still
    // recorded.
    refuse_camera_index(driver());
    call_unimplemented_operation(driver());
    EXPECT_EQ(-1, driver().vistrel_have_error());
    // Messages carry the line of the raising statement, so the same call gives the same text each
    // time and can be compared whole.
    EXPECT_EQ(unimplemented_alone, error_text());

    // Shorter, then longer.
    driver().vistrel_clear_error();
    call_unimplemented_operation(driver());
    refuse_camera_index(driver());
    EXPECT_EQ(-1, driver().vistrel_have_error());
    EXPECT_EQ(refused_alone, error_text());
}

TEST_F(ErrorStateTest, ErrorStringIsTheSamePointerOnEveryCall) {
    const char* text = driver().vistrel_get_error_string();
    // Were this null, the comparisons below could pass on null alone.
    ASSERT_NE(nullptr, text);

    refuse_camera_index(driver());
    EXPECT_EQ(text, driver().vistrel_get_error_string());
    call_unimplemented_operation(driver());
    EXPECT_EQ(text, driver().vistrel_get_error_string());
    driver().vistrel_clear_error();
    EXPECT_EQ(text, driver().vistrel_get_error_string());
    EXPECT_EQ(text, driver().vistrel_get_error_string());
}

}  // namespace
}  // namespace vistrel::test
