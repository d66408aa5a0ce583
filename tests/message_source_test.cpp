// SPDX-License-Identifier: MIT
// Where messages come from: the line a message names lies in the body of the
// function that raised it, and each raising statement has a line of its own,
// so a host can tell from a message alone which call failed and why.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "camera_numbers.hpp"
#include "driver_under_test.hpp"
#include "guarded_calls.hpp"
#include "interface_table.hpp"

namespace vistrel::test {
namespace {

using Functions = vistrel::host::DriverFunctions;

// A call that fails, the function it calls and the text it raises.
struct RaisingCall {
    std::string function;
    std::string label;  // tells the calls of one function apart
    DriverText text;
    std::function<void(const Functions&)> call;
};

void PrintTo(const RaisingCall& call, std::ostream* out) { *out << call.function << " " << call.label; }

// Every failure the blank driver can be made to raise in a normal process
// (an exhausted heap has a program of its own).
std::vector<RaisingCall> raising_calls() {
    std::vector<RaisingCall> calls;
    // The numbers every driver with no camera refuses (camera_numbers.hpp).
    for (const std::int32_t n : vistrel::contract::refused_camera_numbers(0)) {
        const std::string label = n == std::numeric_limits<std::int32_t>::min()   ? "minimum"
                                  : n == std::numeric_limits<std::int32_t>::max() ? "maximum"
                                  : n < 0                                         ? "minus_" + std::to_string(-n)
                                                                                  : std::to_string(n);
        const DriverText text = n < 0 ? negative_camera_number : too_high_camera_number;
        calls.push_back({"vistrel_get_camera_info", label, text, [n](const Functions& driver) {
                             VistrelCameraInfo info{};
                             driver.vistrel_get_camera_info(n, &info);
                         }});
        calls.push_back(
            {"new_CamContext", label, text, [n](const Functions& driver) { (void)driver.new_CamContext(n, 0, 0); }});
    }
    calls.push_back(
        {"delete_CamContext", "null", no_context, [](const Functions& driver) { driver.delete_CamContext(nullptr); }});
    for (const vistrel::host::FunctionEntry* operation : vistrel::host::camera_operations) {
        const auto call = [operation](bool with_context) {
            return [operation, with_context](const Functions& driver) {
                (void)guarded_call(driver, *operation, with_context, arbitrary_values(*operation));
            };
        };
        calls.push_back({std::string(operation->name), "null", no_context, call(false)});
        calls.push_back({std::string(operation->name), "context", not_implemented, call(true)});
    }
    return calls;
}

// The line of the message `call` raises, failing the case when it raises
// none or one of another form.
std::optional<int> raised_line(const Functions& driver, const RaisingCall& call) {
    driver.vistrel_clear_error();
    call.call(driver);
    EXPECT_EQ(-1, driver.vistrel_have_error()) << call.function << " " << call.label << " raised nothing";
    const char* message = driver.vistrel_get_error_string();
    EXPECT_TRUE(is_driver_message(message, call.text)) << call.function << " " << call.label;
    return message_line(message);
}

using RaisingCallTest = DriverTestWithParam<RaisingCall>;

TEST_P(RaisingCallTest, MessageNamesALineInTheBodyOfTheRaisingFunction) {
    if (const char* reason = why_raise_sites_unknown(); reason != nullptr) {
        GTEST_SKIP() << reason;
    }
    const RaisingCall& call = GetParam();
    const std::optional<int> line = raised_line(driver(), call);
    ASSERT_TRUE(line.has_value());

    EXPECT_TRUE(raises_in(call.function, *line, call.text));
}

std::string raising_case_name(const ::testing::TestParamInfo<RaisingCall>& info) {
    return info.param.function + "_" + info.param.label;
}

INSTANTIATE_TEST_SUITE_P(AllFailures, RaisingCallTest, ::testing::ValuesIn(raising_calls()), raising_case_name);

// No line raises for two functions, nor two texts for one function; in
// particular each operation's null-context and not-implemented lines differ.
using RaisingLineTest = DriverTest;

TEST_F(RaisingLineTest, EachRaisingStatementHasALineOfItsOwn) {
    std::map<int, std::set<std::string>> raisers_of_line;
    for (const RaisingCall& call : raising_calls()) {
        const std::optional<int> line = raised_line(driver(), call);
        ASSERT_TRUE(line.has_value()) << call.function << " " << call.label;
        raisers_of_line[*line].insert(call.function + ": " + std::string(call.text.name));
    }
    for (const auto& [line, raisers] : raisers_of_line) {
        std::string names;
        for (const std::string& raiser : raisers) {
            names += "\n  " + raiser;
        }
        EXPECT_EQ(1U, raisers.size()) << "line " << line << " raises for" << names;
    }
}

}  // namespace
}  // namespace vistrel::test
