// SPDX-License-Identifier: MIT
// What the tests of the blank driver share: the driver loaded the way a host
// loads it (by path, every function looked up by name), a fixture that starts
// each case from a cleared error state, the check of a message's form, and
// where the driver's source raises, to tell which function a message came
// from.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "raise_sites.hpp"
#include "vistrel.h"
#include "vistrel_host.hpp"

namespace vistrel::test {

// The texts the driver raises are the contract's, named in this namespace by
// raise_sites.hpp.

// The path of the driver under test: the blank driver the build makes, or
// the one VISTREL_TEST_DRIVER names (a copy of it built from its source
// formatted otherwise, for one).
const std::string& driver_under_test_path();

// The driver under test, loaded once per process, or null when it did not
// load (load_error() then tells why).
const vistrel::host::DriverLibrary* driver_under_test();
const std::string& load_error();
// The path it is loaded from, for a case that loads it itself.
const char* driver_path();

// Loads the driver (failing the case when it does not load or lacks a
// function) and clears the error state, so that no case depends on what ran
// before it in the same process.
class DriverTest : public ::testing::Test {
  protected:
    void SetUp() override;
    [[nodiscard]] static const vistrel::host::DriverFunctions& driver();
    // A copy of the driver's current error text.
    [[nodiscard]] static std::string error_text();
};

template <typename Param>
class DriverTestWithParam : public DriverTest, public ::testing::WithParamInterface<Param> {};

// Fails the case unless the driver is loaded with every function resolved.
::testing::AssertionResult driver_is_complete();

// The source file as messages name it: relative to the project's top
// directory, with this platform's separator.
std::string_view expected_source_path();

// Whether `message` is exactly "<source path> (<line>): <text>\n" and fits
// the driver's error text buffer with its NUL.
::testing::AssertionResult is_driver_message(const char* message, const DriverText& text);

// The line number of a message of that form; nothing when it has another.
std::optional<int> message_line(const char* message);

// Why the raise sites of the driver's source are unknown (the build could
// not read them), or null when they are known: the build's table, or the one
// VISTREL_TEST_RAISE_SITES names, for the driver VISTREL_TEST_DRIVER names.
const char* why_raise_sites_unknown();

// Whether line `line` of the driver's source lies in a statement that raises
// `text` in the body of `function`.
::testing::AssertionResult raises_in(std::string_view function, int line, const DriverText& text);

// The name of a case of camera number `number`, as a test name may spell it:
// "minus_1" for -1.
std::string number_case_name(std::int32_t number);

}  // namespace vistrel::test
