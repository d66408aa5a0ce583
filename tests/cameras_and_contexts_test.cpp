// SPDX-License-Identifier: MIT
// Camera numbers and context lifetime: with no cameras, every index and every
// device number is refused, and delete_CamContext releases what it is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "camera_numbers.hpp"
#include "driver_under_test.hpp"
#include "guarded_calls.hpp"
#include "interface_table.hpp"

namespace vistrel::test {
namespace {

constexpr std::int32_t int32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32_max = std::numeric_limits<std::int32_t>::max();

// A camera number and the text that refuses it.
struct RefusedNumber {
    std::int32_t number;
    DriverText text;  // cppcheck-suppress unusedStructMember ; the cases read it through GetParam()
};

void PrintTo(const RefusedNumber& refused, std::ostream* out) { *out << refused.number; }

// The numbers every driver with no camera refuses (camera_numbers.hpp), and
// 1, the next a host tries; each with the text the blank driver refuses it
// with, as this suite states it.
std::vector<RefusedNumber> refused_numbers() {
    std::vector<std::int32_t> numbers = vistrel::contract::refused_camera_numbers(0);
    numbers.push_back(1);
    std::sort(numbers.begin(), numbers.end());
    std::vector<RefusedNumber> refused;
    refused.reserve(numbers.size());
    std::transform(numbers.begin(), numbers.end(), std::back_inserter(refused), [](std::int32_t number) {
        return RefusedNumber{number, number < 0 ? negative_camera_number : too_high_camera_number};
    });
    return refused;
}

std::string refused_case_name(const ::testing::TestParamInfo<RefusedNumber>& info) {
    return number_case_name(info.param.number);
}

using CameraInfoTest = DriverTestWithParam<RefusedNumber>;

// The info points into guard pages: reading or writing it fails the case.
TEST_P(CameraInfoTest, IndexIsRefusedAndInfoLeftUntouched) {
    const vistrel::host::FunctionEntry& get_camera_info = *vistrel::host::find_function("vistrel_get_camera_info");
    vistrel::host::Call values;
    values.arguments.integers[0] = GetParam().number;

    const vistrel::contract::CallSeen seen = guarded_call(driver(), get_camera_info, false, values);

    EXPECT_EQ(-1, seen.code);
    EXPECT_TRUE(is_driver_message(seen.text_pointer, GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(RefusedNumbers, CameraInfoTest, ::testing::ValuesIn(refused_numbers()), refused_case_name);

using NewCamContextTest = DriverTestWithParam<RefusedNumber>;

TEST_P(NewCamContextTest, DeviceNumberIsRefusedWithNoContext) {
    // The refusal depends on the device number alone.
    struct {
        std::int32_t num_buffers;
        std::int32_t mode_number;
    } const settings[] = {{0, 0}, {-1, -1}, {int32_max, int32_min}};
    for (const auto& [num_buffers, mode_number] : settings) {
        SCOPED_TRACE(::testing::Message() << "num_buffers " << num_buffers << ", mode_number " << mode_number);
        driver().vistrel_clear_error();

        CamContext* context = driver().new_CamContext(GetParam().number, num_buffers, mode_number);

        EXPECT_EQ(nullptr, context);
        EXPECT_EQ(-1, driver().vistrel_have_error());
        EXPECT_TRUE(is_driver_message(driver().vistrel_get_error_string(), GetParam().text));
        if (context != nullptr) {
            driver().delete_CamContext(context);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RefusedNumbers, NewCamContextTest, ::testing::ValuesIn(refused_numbers()), refused_case_name);

using DeleteCamContextTest = DriverTest;

TEST_F(DeleteCamContextTest, NullContextIsRefused) {
    driver().delete_CamContext(nullptr);

    EXPECT_EQ(-1, driver().vistrel_have_error());
    EXPECT_TRUE(is_driver_message(driver().vistrel_get_error_string(), no_context));
}

// A context is a record on the C heap: the host hands it back and the driver
// frees it, without a word.
TEST_F(DeleteCamContextTest, RecordFromTheCHeapIsReleasedSilently) {
    driver().delete_CamContext(nullptr);
    const std::string earlier = error_text();
    driver().vistrel_clear_error();
    auto* record = static_cast<CamContext*>(std::calloc(1, sizeof(CamContext)));
    // The analyser takes the failure path of the assertion for a leak.
    ASSERT_NE(nullptr, record);  // NOLINT(clang-analyzer-unix.Malloc)

    driver().delete_CamContext(record);

    EXPECT_EQ(0, driver().vistrel_have_error());
    EXPECT_EQ(earlier, error_text());
}

}  // namespace
}  // namespace vistrel::test
