// SPDX-License-Identifier: MIT
#include "driver_under_test.hpp"

#include <cstddef>
#include <cstring>
#include <sstream>
#include <vector>

#include "message_form.hpp"

namespace vistrel_test {
namespace {

struct LoadedDriver {
    std::optional<vistrel_host::DriverLibrary> library;
    std::string error;
};

const LoadedDriver& load_once() {
    static const LoadedDriver loaded = [] {
        LoadedDriver result;
        result.library = vistrel_host::DriverLibrary::load(VISTREL_BLANK_PATH, result.error);
        return result;
    }();
    return loaded;
}

// The driver's raise sites, or why its source could not be read.
struct RaiseSitesRead {
    std::vector<vistrel_host::RaiseSite> sites;
    std::string error;
};

// The message as a NUL-terminated string held in the driver's buffer, or
// nothing when no NUL lies within the buffer's size.
std::optional<std::string_view> bounded(const char* message) {
    const void* nul = std::memchr(message, '\0', VISTREL_ERROR_TEXT_SIZE);
    if (nul == nullptr) {
        return std::nullopt;
    }
    return std::string_view(message, static_cast<std::size_t>(static_cast<const char*>(nul) - message));
}

}  // namespace

const vistrel_host::DriverLibrary* driver_under_test() {
    const LoadedDriver& loaded = load_once();
    return loaded.library ? &*loaded.library : nullptr;
}

const std::string& load_error() { return load_once().error; }

const char* driver_path() { return VISTREL_BLANK_PATH; }

::testing::AssertionResult driver_is_complete() {
    const vistrel_host::DriverLibrary* library = driver_under_test();
    if (library == nullptr) {
        return ::testing::AssertionFailure()
               << "the driver " << VISTREL_BLANK_PATH << " did not load: " << load_error();
    }
    if (!library->missing().empty()) {
        std::ostringstream names;
        for (const std::string& name : library->missing()) {
            names << ' ' << name;
        }
        return ::testing::AssertionFailure() << "the driver " << VISTREL_BLANK_PATH << " lacks" << names.str();
    }
    return ::testing::AssertionSuccess();
}

void DriverTest::SetUp() {
    ASSERT_TRUE(driver_is_complete());
    driver().vistrel_clear_error();
}

const vistrel_host::DriverFunctions& DriverTest::driver() { return driver_under_test()->functions(); }

std::string DriverTest::error_text() {
    const char* text = driver().vistrel_get_error_string();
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
    const std::optional<vistrel_contract::MessageParts> parts = vistrel_contract::parse_message(*whole);
    if (!parts || parts->file != expected_source_path()) {
        return ::testing::AssertionFailure()
               << ::testing::PrintToString(std::string(*whole)) << " is not of the form \"" << expected_source_path()
               << " (<line>): <text>\\n\"";
    }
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
    const std::optional<vistrel_contract::MessageParts> parts = vistrel_contract::parse_message(*whole);
    if (!parts || parts->file != expected_source_path()) {
        return std::nullopt;
    }
    return parts->line;
}

::testing::AssertionResult raises_in(std::string_view function, int line, const DriverText& text) {
    static const RaiseSitesRead read = [] {
        RaiseSitesRead result;
        result.sites = vistrel_host::read_raise_sites(VISTREL_SOURCE_DIR "/src/vistrel_blank.cpp", result.error);
        return result;
    }();
    if (!read.error.empty()) {
        return ::testing::AssertionFailure() << read.error;
    }
    const vistrel_host::RaiseSite* site = vistrel_host::find_raise_site(read.sites, function, line);
    if (site == nullptr || site->raises != text.name) {
        const vistrel_host::RaiseSite* expected = vistrel_host::find_raise_site(read.sites, function, text);
        return ::testing::AssertionFailure()
               << "line " << line << " of src/vistrel_blank.cpp raises " << (site != nullptr ? site->raises : "nothing")
               << " in " << function << ", where " << text.name << " is raised from "
               << (expected != nullptr ? "line " + std::to_string(expected->line) : "no line");
    }
    return ::testing::AssertionSuccess();
}

}  // namespace vistrel_test
