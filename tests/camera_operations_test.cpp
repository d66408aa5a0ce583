// The 23 camera operations: refused with a null context, not implemented with
// any other, and never writing, reading or waiting.
#include "camera_operations.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "driver_under_test.hpp"

namespace vistrel_test {
namespace {

// What one call works on, with copies of how it was before. Shared with the
// thread that makes the call, so that a call that never returns does not
// outlive the memory it may write to.
struct CallState {
    CamContext record;
    CamContext record_before;
    OperationOutputs outputs;
    OperationOutputs outputs_before;
};

// A state filled with byte patterns, so that any write shows.
std::shared_ptr<CallState> patterned_state() {
    auto state = std::make_shared<CallState>();
    std::memset(&state->record, 0xA5, sizeof state->record);
    std::memcpy(&state->record_before, &state->record, sizeof state->record);
    std::memset(&state->outputs, 0x5A, sizeof state->outputs);
    std::memcpy(&state->outputs_before, &state->outputs, sizeof state->outputs);
    return state;
}

// Makes `call` on a thread of its own and tells whether it returned within a
// wait long enough for any machine or emulator. This checks that a call
// returns at all (the blocking operations are given no time limit), not how
// fast it does; a call that never returns is left running.
bool returns(std::function<void()> call) {
    std::packaged_task<void()> task(std::move(call));
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        worker.detach();
        return false;
    }
    worker.join();
    return true;
}

using CameraOperationTest = DriverTestWithParam<CameraOperation>;

TEST_P(CameraOperationTest, NullContextIsRefused) {
    const CameraOperation operation = GetParam();
    const auto state = patterned_state();
    ASSERT_TRUE(returns([operation, state, functions = driver()] {
        operation.call(functions, nullptr, state->outputs);
    })) << operation.name
        << " did not return";

    EXPECT_EQ(-1, driver().vistrel_have_error());
    EXPECT_TRUE(is_driver_message(driver().vistrel_get_error_string(), no_context));
    EXPECT_EQ(0, std::memcmp(&state->outputs, &state->outputs_before, sizeof state->outputs))
        << operation.name << " wrote through an output pointer";
}

TEST_P(CameraOperationTest, GivenContextIsNotImplemented) {
    const CameraOperation operation = GetParam();
    const auto state = patterned_state();
    ASSERT_TRUE(returns([operation, state, functions = driver()] {
        operation.call(functions, &state->record, state->outputs);
    })) << operation.name
        << " did not return";

    EXPECT_EQ(-1, driver().vistrel_have_error());
    EXPECT_TRUE(is_driver_message(driver().vistrel_get_error_string(), not_implemented));
    EXPECT_EQ(0, std::memcmp(&state->outputs, &state->outputs_before, sizeof state->outputs))
        << operation.name << " wrote through an output pointer";
    EXPECT_EQ(0, std::memcmp(&state->record, &state->record_before, sizeof state->record))
        << operation.name << " wrote to the context";
}

std::string operation_case_name(const ::testing::TestParamInfo<CameraOperation>& info) {
    std::string_view name = info.param.name;
    name.remove_prefix(std::string_view("CamContext_").size());
    return std::string(name);
}

INSTANTIATE_TEST_SUITE_P(AllOperations, CameraOperationTest, ::testing::ValuesIn(camera_operations),
                         operation_case_name);

// The table above is the interface's list of camera operations, each once.
TEST(CameraOperationTable, HoldsEveryOperationOfTheInterfaceOnce) {
    std::multiset<std::string> in_table;
    for (const CameraOperation& operation : camera_operations) {
        in_table.emplace(operation.name);
    }
    std::multiset<std::string> in_interface;
    for (const char* name : vistrel_host::function_names) {
        if (std::string_view(name).starts_with("CamContext_")) {
            in_interface.emplace(name);
        }
    }
    EXPECT_EQ(in_interface, in_table);
}

}  // namespace
}  // namespace vistrel_test
