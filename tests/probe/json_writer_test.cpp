// SPDX-License-Identifier: MIT
// The probe's JSON writer: the commas, colons and brackets of nested objects
// and arrays, and strings escaped as the reports need them.
#include "reports/json_writer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vistrel::probe::reports {
namespace {

using namespace std::string_literals;

struct Written {
    const char* what;
    std::function<void(JsonWriter&)> write;
    std::string expected;
};

TEST(JsonWriterTest, WritesEachShapeCompactly) {
    const std::vector<Written> cases = {
        {"an empty object", [](JsonWriter& json) { json.begin_object().end_object(); }, "{}"},
        {"an empty array", [](JsonWriter& json) { json.begin_array().end_array(); }, "[]"},
        {"members of every kind",
         [](JsonWriter& json) {
             json.begin_object();
             json.key("text").string("a");
             json.key("count").number(-3);
             json.key("large").number(INT64_MAX);
             json.key("yes").boolean(true);
             json.key("no").boolean(false);
             json.key("none").null();
             json.key("absent").string_or_null(std::nullopt);
             json.key("present").string_or_null("b"s);
             json.end_object();
         },
         R"({"text":"a","count":-3,"large":9223372036854775807,"yes":true,"no":false,"none":null,)"
         R"("absent":null,"present":"b"})"},
        {"nesting: objects in arrays in objects, and an empty one after a full one",
         [](JsonWriter& json) {
             json.begin_object().key("outer").begin_array();
             json.begin_object().key("a").number(1).end_object();
             json.begin_object().end_object();
             json.begin_array().number(2).begin_array().end_array().end_array();
             json.end_array().key("after").number(3).end_object();
         },
         R"({"outer":[{"a":1},{},[2,[]]],"after":3})"},
        {"a list of strings",
         [](JsonWriter& json) {
             json.strings({"x", "", "y"});
         },
         R"(["x","","y"])"},
        {"no strings", [](JsonWriter& json) { json.strings({}); }, "[]"},
        {"a key and a string that need escaping",
         [](JsonWriter& json) { json.begin_object().key("a\"b\\").string("line\n\x01\xFF").end_object(); },
         "{\"a\\\"b\\\\\":\"line\\n\\u0001\xEF\xBF\xBD\"}"},
    };
    for (const Written& written : cases) {
        JsonWriter json;
        written.write(json);
        EXPECT_EQ(json.text(), written.expected) << written.what;
    }
}

TEST(JsonWriterTest, TheHeaderOpensEveryObjectOfTheProbe) {
    JsonWriter report;
    report.begin_object();
    json_header(report, "report");
    report.end_object();
    EXPECT_EQ(report.text(), R"({"format_version":)" + std::to_string(json_format_version) +
                                 R"(,"probe_version":")" VISTREL_VERSION R"(","mode":"report"})");

    JsonWriter not_understood;
    not_understood.begin_object();
    json_header(not_understood, std::nullopt);
    not_understood.key("error").string("e").end_object();
    EXPECT_EQ(not_understood.text(), R"({"format_version":)" + std::to_string(json_format_version) +
                                         R"(,"probe_version":")" VISTREL_VERSION R"(","mode":null,"error":"e"})");
}

}  // namespace
}  // namespace vistrel::probe::reports
