// SPDX-License-Identifier: MIT
// The probe's three escapers on what a driver or a path may hold: each
// shows well-formed UTF-8 as it is, and every byte that could forge a line,
// move the cursor or break the document its own way.
#include "reports/text_escaping.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vistrel::probe::reports {
namespace {

using namespace std::string_literals;

// One text and what each of the three escapers must make of it.
struct Escaped {
    const char* what;
    std::string text;
    std::string for_terminal;  // printable()
    std::string as_json;       // json_string(), quotes included
    std::string as_xml;        // xml_text()
};

TEST(TextEscapingTest, EachEscaperShowsEveryKindOfCharacterItsWay) {
    // U+FFFD, the replacement character, in UTF-8. JSON and XML put one in place of each byte that
    // is not well-formed: two for the overlong form, three for the surrogate, four past U+10FFFF.
    const std::string fffd = "\xEF\xBF\xBD";
    // The terminal form writes such bytes as \xNN, so a backslash already followed by x becomes
    // \x5c: the text \x41 must not look like an escaped byte. A backslash before any other letter
    // stays, as in \y. Only the terminal form escapes DEL and C1 controls, and only XML replaces
    // U+FFFE. The C1 literals are split because a hex escape takes every hex digit after it, and
    // \x9Bb would swallow the b.
    const std::vector<Escaped> cases = {
        {"empty", "", "", R"("")", ""},
        {"plain ASCII", "blank 1.0", "blank 1.0", R"("blank 1.0")", "blank 1.0"},
        {"well-formed UTF-8 of every length", "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x93\xB7",
         "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x93\xB7", "\"\xC3\xA9\xE6\x97\xA5\xF0\x9F\x93\xB7\"",
         "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x93\xB7"},
        {"newline and tab", "a\nb\tc", R"(a\x0ab\x09c)", R"("a\nb\tc")", "a\nb\tc"},
        {"escape, bell, NUL and DEL", "\x1b]0;x\x07\0\x7f"s, R"(\x1b]0;x\x07\x00\x7f)",
         "\"\\u001b]0;x\\u0007\\u0000\x7f\"", fffd + "]0;x" + fffd + fffd + "\x7f"},
        {"a C1 control",
         "a\xC2\x9B"
         "b",
         R"(a\xc2\x9bb)",
         "\"a\xC2\x9B"
         "b\"",
         "a\xC2\x9B"
         "b"},
        {"quotes, backslash and markup", R"(<a href="x">&\y)", R"(<a href="x">&\y)", R"("<a href=\"x\">&\\y")",
         "&lt;a href=&quot;x&quot;&gt;&amp;\\y"},
        {"a backslash that starts \\x", R"(\x41)", R"(\x5cx41)", R"("\\x41")", R"(\x41)"},
        {"stray bytes", "\xff\xfe", R"(\xff\xfe)", "\"" + fffd + fffd + "\"", fffd + fffd},
        {"an overlong form", "\xC0\xAF", R"(\xc0\xaf)", "\"" + fffd + fffd + "\"", fffd + fffd},
        {"a surrogate", "\xED\xA0\x80", R"(\xed\xa0\x80)", "\"" + fffd + fffd + fffd + "\"", fffd + fffd + fffd},
        {"past U+10FFFF", "\xF4\x90\x80\x80", R"(\xf4\x90\x80\x80)", "\"" + fffd + fffd + fffd + fffd + "\"",
         fffd + fffd + fffd + fffd},
        {"a sequence cut short", "a\xE6\x97", R"(a\xe6\x97)", "\"a" + fffd + fffd + "\"", "a" + fffd + fffd},
        {"U+FFFE, which XML does not allow", "\xEF\xBF\xBE", "\xEF\xBF\xBE", "\"\xEF\xBF\xBE\"", fffd},
    };
    // EXPECT rather than ASSERT lets a row that fails in one escaper still be tried in the other
    // two, and the later rows after it.
    for (const Escaped& each : cases) {
        EXPECT_EQ(each.for_terminal, printable(each.text)) << each.what;
        EXPECT_EQ(each.as_json, json_string(each.text)) << each.what;
        EXPECT_EQ(each.as_xml, xml_text(each.text)) << each.what;
    }
}

}  // namespace
}  // namespace vistrel::probe::reports
