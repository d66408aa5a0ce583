#include "driver_under_test.hpp"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vistrel_test {
namespace {

struct LoadedDriver {
    std::optional<vistrel_host::DriverLibrary> library;
    std::string error;
};

const LoadedDriver& loaded_driver() {
    static const LoadedDriver loaded = [] {
        LoadedDriver result;
        result.library = vistrel_host::DriverLibrary::load(VISTREL_BLANK_PATH, result.error);
        return result;
    }();
    return loaded;
}

// A message split at the places its form fixes.
struct MessageParts {
    int line = 0;
    std::string_view text;
};

// Splits "<source path> (<line>): <text>\n"; nothing when `message` has
// another form. The line is decimal with no leading zero.
std::optional<MessageParts> split_message(std::string_view message) {
    const std::string prefix = std::string(expected_source_path()) + " (";
    if (!message.starts_with(prefix)) {
        return std::nullopt;
    }
    message.remove_prefix(prefix.size());
    std::size_t digits = 0;
    while (digits < message.size() && std::isdigit(static_cast<unsigned char>(message[digits])) != 0) {
        ++digits;
    }
    if (digits == 0 || digits > 9 || message[0] == '0') {
        return std::nullopt;
    }
    MessageParts parts;
    for (std::size_t i = 0; i < digits; ++i) {
        parts.line = parts.line * 10 + (message[i] - '0');
    }
    message.remove_prefix(digits);
    if (!message.starts_with("): ") || !message.ends_with('\n')) {
        return std::nullopt;
    }
    message.remove_prefix(3);
    message.remove_suffix(1);
    if (message.find('\n') != std::string_view::npos) {
        return std::nullopt;
    }
    parts.text = message;
    return parts;
}

// The message as a NUL-terminated string held in the driver's buffer, or
// nothing when no NUL lies within the buffer's size.
std::optional<std::string_view> bounded(const char* message) {
    const void* nul = std::memchr(message, '\0', VISTREL_ERROR_TEXT_SIZE);
    if (nul == nullptr) {
        return std::nullopt;
    }
    return std::string_view(message, static_cast<std::size_t>(static_cast<const char*>(nul) - message));
}

// ---- A C++ source file as tokens -----------------------------------------

struct Token {
    enum class Kind { identifier, literal, punctuation };
    Kind kind;
    std::string_view text;
    int line;
};

bool is_identifier_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Identifiers, literals and single punctuation characters with their lines.
// Comments and preprocessor lines (with their continuations) yield nothing;
// so the braces of a macro definition are not taken for code.
std::vector<Token> tokenize(std::string_view text) {
    std::vector<Token> tokens;
    int line = 1;
    bool at_line_start = true;
    std::size_t i = 0;
    const auto peek = [&](std::size_t at) { return at < text.size() ? text[at] : '\0'; };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            at_line_start = true;
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
        } else if (at_line_start && c == '#') {
            while (i < text.size() && text[i] != '\n') {
                if (text[i] == '\\') {
                    std::size_t next = i + 1;
                    while (peek(next) == '\r') {
                        ++next;
                    }
                    if (peek(next) == '\n') {
                        ++line;
                        i = next + 1;
                        continue;
                    }
                }
                ++i;
            }
        } else if (c == '/' && peek(i + 1) == '/') {
            while (i < text.size() && text[i] != '\n') {
                ++i;
            }
        } else if (c == '/' && peek(i + 1) == '*') {
            i += 2;
            while (i < text.size() && !(text[i] == '*' && peek(i + 1) == '/')) {
                line += text[i] == '\n' ? 1 : 0;
                ++i;
            }
            i += 2;
        } else {
            at_line_start = false;
            const std::size_t start = i;
            const int start_line = line;
            Token::Kind kind = Token::Kind::punctuation;
            if (c == '"' || c == '\'') {
                kind = Token::Kind::literal;
                ++i;
                while (i < text.size() && text[i] != c && text[i] != '\n') {
                    i += text[i] == '\\' ? std::size_t{2} : std::size_t{1};
                }
                ++i;
            } else if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
                // A number, with its suffix, exponent and digit separators.
                kind = Token::Kind::literal;
                while (i < text.size() && (is_identifier_char(text[i]) || text[i] == '.' ||
                                           (text[i] == '\'' && is_identifier_char(peek(i + 1))))) {
                    ++i;
                }
            } else if (is_identifier_char(c)) {
                kind = Token::Kind::identifier;
                while (i < text.size() && is_identifier_char(text[i])) {
                    ++i;
                }
            } else {
                ++i;
            }
            i = std::min(i, text.size());
            tokens.push_back({kind, text.substr(start, i - start), start_line});
        }
    }
    return tokens;
}

// Whether the brace at `at` opens a namespace or a linkage block, inside
// which functions are still defined at namespace scope.
bool opens_namespace(const std::vector<Token>& tokens, std::size_t at) {
    if (at >= 2 && tokens[at - 1].kind == Token::Kind::literal && tokens[at - 2].text == "extern") {
        return true;
    }
    for (std::size_t before = at; before > 0;) {
        const Token& token = tokens[--before];
        if (token.text == "namespace") {
            return true;
        }
        if (token.kind != Token::Kind::identifier && token.text != ":") {
            return false;
        }
    }
    return false;
}

// The index of the token that closes the bracket opened at `open`, or
// tokens.size() when it is never closed.
std::size_t closing(const std::vector<Token>& tokens, std::size_t open, std::string_view opener,
                    std::string_view closer) {
    int depth = 0;
    for (std::size_t at = open; at < tokens.size(); ++at) {
        if (tokens[at].text == opener) {
            ++depth;
        } else if (tokens[at].text == closer && --depth == 0) {
            return at;
        }
    }
    return tokens.size();
}

}  // namespace

const vistrel_host::DriverLibrary* driver_library() {
    const LoadedDriver& loaded = loaded_driver();
    return loaded.library ? &*loaded.library : nullptr;
}

const std::string& load_error() { return loaded_driver().error; }

::testing::AssertionResult driver_is_complete() {
    const vistrel_host::DriverLibrary* library = driver_library();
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

const vistrel_host::DriverFunctions& DriverTest::driver() { return driver_library()->functions(); }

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

::testing::AssertionResult is_driver_message(const char* message, std::string_view text) {
    if (message == nullptr) {
        return ::testing::AssertionFailure() << "the message is a null pointer";
    }
    const std::optional<std::string_view> whole = bounded(message);
    if (!whole) {
        return ::testing::AssertionFailure() << "the message has no NUL within " << VISTREL_ERROR_TEXT_SIZE << " bytes";
    }
    const std::optional<MessageParts> parts = split_message(*whole);
    if (!parts) {
        return ::testing::AssertionFailure()
               << ::testing::PrintToString(std::string(*whole)) << " is not of the form \"" << expected_source_path()
               << " (<line>): <text>\\n\"";
    }
    if (parts->text != text) {
        return ::testing::AssertionFailure() << ::testing::PrintToString(std::string(*whole)) << " has the text "
                                             << ::testing::PrintToString(std::string(parts->text)) << ", not "
                                             << ::testing::PrintToString(std::string(text));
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
    const std::optional<MessageParts> parts = split_message(*whole);
    if (!parts) {
        return std::nullopt;
    }
    return parts->line;
}

const DriverSource& driver_source() {
    static const DriverSource source = [] {
        DriverSource result;
        const std::filesystem::path path = std::filesystem::path(VISTREL_SOURCE_DIR) / "src" / "vistrel_blank.cpp";
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            result.error = "cannot read " + path.string();
            return result;
        }
        result.text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        return result;
    }();
    return source;
}

std::optional<LineRange> function_body(std::string_view text, std::string_view name) {
    const std::vector<Token> tokens = tokenize(text);
    // One entry per open brace: whether it keeps namespace scope.
    std::vector<bool> namespace_braces;
    for (std::size_t at = 0; at < tokens.size(); ++at) {
        const Token& token = tokens[at];
        if (token.text == "{") {
            namespace_braces.push_back(opens_namespace(tokens, at));
        } else if (token.text == "}") {
            if (!namespace_braces.empty()) {
                namespace_braces.pop_back();
            }
        } else if (token.kind == Token::Kind::identifier && token.text == name && at + 1 < tokens.size() &&
                   tokens[at + 1].text == "(" &&
                   std::all_of(namespace_braces.begin(), namespace_braces.end(), [](bool is) { return is; })) {
            // After the parameter list comes the body, or the ';' that ends a
            // declaration.
            const std::size_t parameters_end = closing(tokens, at + 1, "(", ")");
            std::size_t body = parameters_end + 1;
            while (body < tokens.size() && tokens[body].text != "{" && tokens[body].text != ";") {
                ++body;
            }
            if (body >= tokens.size()) {
                return std::nullopt;
            }
            if (tokens[body].text == ";") {
                at = body;
                continue;
            }
            const std::size_t body_end = closing(tokens, body, "{", "}");
            if (body_end >= tokens.size()) {
                return std::nullopt;
            }
            return LineRange{tokens[body].line, tokens[body_end].line};
        }
    }
    return std::nullopt;
}

bool holds_code(std::string_view text, int line) {
    const std::vector<Token> tokens = tokenize(text);
    return std::any_of(tokens.begin(), tokens.end(), [line](const Token& token) {
        return token.line == line && token.text != "{" && token.text != "}";
    });
}

}  // namespace vistrel_test
