// SPDX-License-Identifier: MIT
#include "driver_under_test.hpp"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "bounded_text.hpp"
#include "message_form.hpp"

namespace vistrel::test {
namespace {

// Loads one driver library per process and judges its messages by their form and by the source
// lines they name. Function-local statics hold the path, the library and the table of raise sites,
// so each is worked out on first use and kept for the rest of the process. The fixture passes
// driver_is_complete() before anything goes through driver(), which dereferences the library
// pointer without a check. Both message checks take the same route: bound the text, parse it into
// parts, then compare those with what is expected.
struct LoadedDriver {
    std::optional<vistrel::host::DriverLibrary> library;
    std::string error;
};

// The value of environment variable `name`, or `fallback` when it is unset.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a name, then its default
std::string from_environment(const char* name, const char* fallback) {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing sets the environment while the tests run
    const char* value = std::getenv(name);
    // A variable that is set but empty still counts as set, so the fallback is not used for it.
    return value != nullptr ? value : fallback;
}

const LoadedDriver& load_once() {
    // A static's initialiser runs once even when threads race to the first call. A failed load is
    // therefore kept as well and not retried, and references into the result stay valid between
    // calls.
    static const LoadedDriver loaded = [] {
        LoadedDriver result;
        result.library = vistrel::host::DriverLibrary::load(driver_under_test_path(), result.error);
        return result;
    }();
    return loaded;
}

// The driver's raise sites, or why its source could not be read.
struct RaiseSitesRead {
    // Empty whenever `error` is set; with no error, it can still be empty because the table has no
    // lines.
    std::vector<vistrel::test::RaiseSite> sites;
    std::string error;
};

// The message as a NUL-terminated string held in the driver's buffer, or
// nothing when no NUL lies within the buffer's size.
std::optional<std::string_view> bounded(const char* message) {
    bool cut = false;
    const std::string_view text = vistrel::contract::error_text_view(message, cut);
    // The explicit optional gives both arms a common type, which nullopt and a bare string_view
    // lack. The view inside borrows the message's memory, so it must be used before that memory
    // changes.
    return cut ? std::nullopt : std::optional<std::string_view>(text);
}

}  // namespace

const std::string& driver_under_test_path() {
    static const std::string path = from_environment("VISTREL_TEST_DRIVER", VISTREL_BLANK_PATH);
    return path;
}

const vistrel::host::DriverLibrary* driver_under_test() {
    const LoadedDriver& loaded = load_once();
    return loaded.library ? &*loaded.library : nullptr;
}

const std::string& load_error() { return load_once().error; }

const char* driver_path() { return VISTREL_BLANK_PATH; }

::testing::AssertionResult driver_is_complete() {
    const vistrel::host::DriverLibrary* library = driver_under_test();
    if (library == nullptr) {
        return ::testing::AssertionFailure()
               << "the driver " << driver_under_test_path() << " did not load: " << load_error();
    }
    // A library can load and still lack functions, so this is a separate check, and it names all
    // the missing ones at once.
    if (!library->missing().empty()) {
        std::ostringstream names;
        for (const std::string& name : library->missing()) {
            names << ' ' << name;
        }
        return ::testing::AssertionFailure() << "the driver " << driver_under_test_path() << " lacks" << names.str();
    }
    return ::testing::AssertionSuccess();
}

void DriverTest::SetUp() {
    // On failure this returns from SetUp(), so the next line does not reach a null library, and
    // GoogleTest then skips the test body.
    ASSERT_TRUE(driver_is_complete());
    driver().vistrel_clear_error();
}

const vistrel::host::DriverFunctions& DriverTest::driver() { return driver_under_test()->functions(); }

std::string DriverTest::error_text() {
    const char* text = driver().vistrel_get_error_string();
    // Constructing a std::string from a null pointer is undefined, so null becomes an empty
    // string.
    return text != nullptr ? std::string(text) : std::string();
}

std::string_view expected_source_path() {
#if defined(_WIN32)
    return "src\\vistrel_blank.cpp";
#else
    return "src/vistrel_blank.cpp";
#endif
}

::testing::AssertionResult is_driver_message(const char* message, const DriverText& text) {
    if (message == nullptr) {
        return ::testing::AssertionFailure() << "the message is a null pointer";
    }
    const std::optional<std::string_view> whole = bounded(message);
    if (!whole) {
        return ::testing::AssertionFailure() << "the message has no NUL within " << VISTREL_ERROR_TEXT_SIZE << " bytes";
    }
    const std::optional<vistrel::contract::MessageParts> parts = vistrel::contract::parse_message(*whole);
    if (!parts || parts->file != expected_source_path()) {
        return ::testing::AssertionFailure()
               << ::testing::PrintToString(std::string(*whole)) << " is not of the form \"" << expected_source_path()
               << " (<line>): <text>\\n\"";
    }
    // The line number is left unjudged here; message_line() extracts it and raises_in() compares
    // it with the table.
    if (parts->text != text.text) {
        return ::testing::AssertionFailure() << ::testing::PrintToString(std::string(*whole)) << " has the text "
                                             << ::testing::PrintToString(std::string(parts->text)) << ", not "
                                             << ::testing::PrintToString(std::string(text.text));
    }
    return ::testing::AssertionSuccess();
}

std::optional<int> message_line(const char* message) {
    if (message == nullptr) {
        return std::nullopt;
    }
    const std::optional<std::string_view> whole = bounded(message);
    if (!whole) {
        return std::nullopt;
    }
    const std::optional<vistrel::contract::MessageParts> parts = vistrel::contract::parse_message(*whole);
    if (!parts || parts->file != expected_source_path()) {
        return std::nullopt;
    }
    // Outside Windows, a well-formed message starting "src/vistrel_blank.cpp (42): " gives 42.
    return parts->line;
}

const char* why_raise_sites_unknown() {
    const char* reason = VISTREL_RAISE_SITES_REASON;
    // An empty reason means the sites are known and becomes null, so callers need only test the
    // pointer.
    return *reason == '\0' ? nullptr : reason;
}

::testing::AssertionResult raises_in(std::string_view function, int line, const DriverText& text) {
    // The table is read on the first call and its outcome, error included, serves all later calls.
    static const RaiseSitesRead read = [] {
        RaiseSitesRead result;
        const std::string table = from_environment("VISTREL_TEST_RAISE_SITES", VISTREL_RAISE_SITES);
        result.sites = vistrel::test::read_raise_sites(table, result.error);
        return result;
    }();
    if (!read.error.empty()) {
        return ::testing::AssertionFailure() << read.error;
    }
    const vistrel::test::RaiseSite* site = vistrel::test::find_raise_site(read.sites, function, line);
    if (site == nullptr || site->raises != text.name) {
        // This second lookup only serves the failure message. It finds the first site in table
        // order that raises the text, though the function may have others.
        const vistrel::test::RaiseSite* expected = vistrel::test::find_raise_site(read.sites, function, text);
        return ::testing::AssertionFailure()
               << "line " << line << " of the driver's source raises " << (site != nullptr ? site->raises : "nothing")
               << " in " << function << ", where " << text.name << " is raised from "
               << (expected != nullptr ? "line " + std::to_string(expected->line) : "no line");
    }
    return ::testing::AssertionSuccess();
}

std::string number_case_name(std::int32_t number) {
    const std::string text = std::to_string(number);
    // Working on the text avoids negating the number, so even -2147483648 becomes
    // "minus_2147483648" without overflow.
    return text[0] == '-' ? "minus_" + text.substr(1) : text;
}

}  // namespace vistrel::test
