// SPDX-License-Identifier: MIT
// The camera operations: refused with a null context, not implemented with
// any other, and never reading or writing what they are given, nor waiting.
// Every pointer an operation is given points at no-access memory, so a read
// or a write crashes the case.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "driver_under_test.hpp"
#include "guarded_calls.hpp"
#include "interface_table.hpp"

namespace vistrel_test {
namespace {

using vistrel_host::FunctionEntry;

using CameraOperationTest = DriverTestWithParam<const FunctionEntry*>;

// Makes the operation's guarded call, failing the case when it blocks.
void call_operation(const vistrel_host::DriverFunctions& driver, const FunctionEntry& operation, bool with_context) {
    auto guarded = std::make_shared<GuardedCall>(operation, with_context);
    ASSERT_NE(nullptr, guarded->pages.data()) << "no no-access pages could be mapped";
    EXPECT_TRUE(returns_without_blocking([&operation, guarded, driver] { operation.call(driver, guarded->call); }))
        << operation.name << " did not return within " << blocking_bound().count() << " ms";
}

TEST_P(CameraOperationTest, NullContextIsRefused) {
    call_operation(driver(), *GetParam(), false);

    EXPECT_EQ(-1, driver().vistrel_have_error());
    EXPECT_TRUE(is_driver_message(driver().vistrel_get_error_string(), no_context));
}

TEST_P(CameraOperationTest, GivenContextIsNotImplemented) {
    call_operation(driver(), *GetParam(), true);

    EXPECT_EQ(-1, driver().vistrel_have_error());
    EXPECT_TRUE(is_driver_message(driver().vistrel_get_error_string(), not_implemented));
}

std::string operation_case_name(const ::testing::TestParamInfo<const FunctionEntry*>& info) {
    return std::string(info.param->name);
}

INSTANTIATE_TEST_SUITE_P(AllOperations, CameraOperationTest, ::testing::ValuesIn(vistrel_host::camera_operations),
                         operation_case_name);

}  // namespace
}  // namespace vistrel_test
