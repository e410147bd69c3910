#include "platform/db/firebird/FirebirdStatementText.h"

#include <array>

namespace platform::db::firebird {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Letters, digits, '_' and '$' continue an unquoted name; bytes above 127 (letters of the
// connection's character set) are taken as part of a word too.
bool isWordChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '$' || u >= 128;
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool sameWord(std::string_view text, std::string_view upperWord) {
    if (text.size() != upperWord.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (upper(text[i]) != upperWord[i]) {
            return false;
        }
    }
    return true;
}

// Where the first word starts after blanks and comments; npos when an unclosed comment or
// the end comes first.
std::size_t firstWordStart(std::string_view s) {
    std::size_t at = 0;
    while (at < s.size()) {
        if (isBlank(s[at])) {
            ++at;
        } else if (s.substr(at, 2) == "--") {
            const std::size_t end = s.find('\n', at);
            at = end == std::string_view::npos ? s.size() : end + 1;
        } else if (s.substr(at, 2) == "/*") {
            const std::size_t end = s.find("*/", at + 2);
            if (end == std::string_view::npos) {
                return std::string_view::npos;
            }
            at = end + 2;
        } else {
            return at;
        }
    }
    return std::string_view::npos;
}

// Whether the word stands in s as a word of its own (not part of a longer name).
bool holdsWord(std::string_view s, std::string_view upperWord) {
    for (std::size_t at = 0; at + upperWord.size() <= s.size(); ++at) {
        if (upper(s[at]) != upperWord.front() || (at > 0 && isWordChar(s[at - 1]))) {
            continue;
        }
        const std::size_t end = at + upperWord.size();
        if ((end == s.size() || !isWordChar(s[end])) &&
            sameWord(s.substr(at, upperWord.size()), upperWord)) {
            return true;
        }
    }
    return false;
}

constexpr std::array<std::string_view, 8> kDefinitions = {"CREATE",  "ALTER", "DROP",   "RECREATE",
                                                          "COMMENT", "GRANT", "REVOKE", "DECLARE"};
constexpr std::array<std::string_view, 4> kRowChanges = {"INSERT", "UPDATE", "DELETE", "MERGE"};

} // namespace

bool yieldsNoResult(std::string_view statement) {
    const std::size_t start = firstWordStart(statement);
    if (start == std::string_view::npos) {
        return false;
    }
    std::size_t end = start;
    while (end < statement.size() && isWordChar(statement[end])) {
        ++end;
    }
    const std::string_view word = statement.substr(start, end - start);
    for (const std::string_view definition : kDefinitions) {
        if (sameWord(word, definition)) {
            return true;
        }
    }
    for (const std::string_view change : kRowChanges) {
        if (sameWord(word, change)) {
            return !holdsWord(statement.substr(end), "RETURNING");
        }
    }
    return false;
}

} // namespace platform::db::firebird
