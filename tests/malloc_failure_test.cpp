// SPDX-License-Identifier: MIT
// "malloc failed": new_CamContext on an exhausted heap. This program puts the
// allocation watch, which can make allocations fail, in the place of the
// driver's allocator: on Linux it replaces the C library's for the whole
// process, on Windows it takes the driver DLL's imports of it. So it has a
// program of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

#include "allocation_watch.hpp"
#include "driver_under_test.hpp"

namespace vistrel::test {
namespace {

// The result of new_CamContext on an exhausted heap.
struct Outcome {
    CamContext* context = nullptr;
    long allocations_refused = 0;
};

Outcome new_context_without_memory(const vistrel::host::DriverFunctions& driver, std::int32_t device_number) {
    Outcome outcome;
    const vistrel::test::AllocationWatch failing(true);
    outcome.context = driver.new_CamContext(device_number, 0, 0);
    outcome.allocations_refused = failing.seen().refused;
    return outcome;
}

template <typename Base>
class WithoutMemory : public Base {
  protected:
    void SetUp() override {
        if (const char* reason = vistrel::test::why_allocations_unwatched(); reason != nullptr) {
            GTEST_SKIP() << reason;
        }
        Base::SetUp();
        if (this->HasFatalFailure()) {
            return;
        }
        const std::string file_name = std::filesystem::path(driver_under_test_path()).filename().string();
        const std::string unwatched = vistrel::test::watch_library(file_name.c_str());
        ASSERT_EQ("", unwatched) << "the driver's allocations cannot be watched";
    }
};

using MallocFailureTest = WithoutMemory<DriverTestWithParam<std::int32_t>>;

TEST_P(MallocFailureTest, NewCamContextReportsMallocFailed) {
    const Outcome outcome = new_context_without_memory(driver(), GetParam());

    EXPECT_LT(0, outcome.allocations_refused) << "the driver allocated nothing through this program's allocator";
    EXPECT_EQ(nullptr, outcome.context);
    EXPECT_EQ(-1, driver().vistrel_have_error());
    EXPECT_TRUE(is_driver_message(driver().vistrel_get_error_string(), malloc_failed));
}

std::string device_number_case_name(const ::testing::TestParamInfo<std::int32_t>& info) {
    return number_case_name(info.param);
}

INSTANTIATE_TEST_SUITE_P(DeviceNumbers, MallocFailureTest,
                         ::testing::Values(0, -1, std::numeric_limits<std::int32_t>::min(),
                                           std::numeric_limits<std::int32_t>::max()),
                         device_number_case_name);

using MallocFailureLineTest = WithoutMemory<DriverTest>;

// The failed allocation is reported from a raising line of new_CamContext,
// apart from those of its refusals.
TEST_F(MallocFailureLineTest, LiesInNewCamContextApartFromItsRefusals) {
    if (const char* reason = why_raise_sites_unknown(); reason != nullptr) {
        GTEST_SKIP() << reason;
    }
    (void)new_context_without_memory(driver(), 0);
    ASSERT_TRUE(is_driver_message(driver().vistrel_get_error_string(), malloc_failed));
    const std::optional<int> malloc_line = message_line(driver().vistrel_get_error_string());

    (void)driver().new_CamContext(-1, 0, 0);
    ASSERT_TRUE(is_driver_message(driver().vistrel_get_error_string(), negative_camera_number));
    const std::optional<int> negative_line = message_line(driver().vistrel_get_error_string());

    (void)driver().new_CamContext(0, 0, 0);
    ASSERT_TRUE(is_driver_message(driver().vistrel_get_error_string(), too_high_camera_number));
    const std::optional<int> too_high_line = message_line(driver().vistrel_get_error_string());

    ASSERT_TRUE(malloc_line.has_value());
    EXPECT_TRUE(raises_in("new_CamContext", *malloc_line, malloc_failed));
    EXPECT_NE(negative_line, malloc_line);
    EXPECT_NE(too_high_line, malloc_line);
}

}  // namespace
}  // namespace vistrel::test
