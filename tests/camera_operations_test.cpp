// SPDX-License-Identifier: MIT
// The camera operations: refused with a null context, not implemented with
// any other, and never reading or writing what they are given, nor waiting.
// Every pointer an operation is given points into guard pages, so a read or
// a write fails the case.
#include <gtest/gtest.h>

#include <string>

#include "driver_under_test.hpp"
#include "guarded_calls.hpp"
#include "interface_table.hpp"

namespace vistrel::test {
namespace {

using vistrel::host::FunctionEntry;

using CameraOperationTest = DriverTestWithParam<const FunctionEntry*>;

TEST_P(CameraOperationTest, NullContextIsRefused) {
    const vistrel::contract::CallSeen seen = guarded_call(driver(), *GetParam(), false, arbitrary_values(*GetParam()));

    EXPECT_EQ(-1, seen.code);
    EXPECT_TRUE(is_driver_message(seen.text_pointer, no_context));
}

TEST_P(CameraOperationTest, GivenContextIsNotImplemented) {
    const vistrel::contract::CallSeen seen = guarded_call(driver(), *GetParam(), true, arbitrary_values(*GetParam()));

    EXPECT_EQ(-1, seen.code);
    EXPECT_TRUE(is_driver_message(seen.text_pointer, not_implemented));
}

std::string operation_case_name(const ::testing::TestParamInfo<const FunctionEntry*>& info) {
    return std::string(info.param->name);
}

INSTANTIATE_TEST_SUITE_P(AllOperations, CameraOperationTest, ::testing::ValuesIn(vistrel::host::camera_operations),
                         operation_case_name);

}  // namespace
}  // namespace vistrel::test
