#pragma once

// JSON documents written by the programs' reports for scripts (--json): a value built in
// memory, then written as one UTF-8 text. Objects keep their members in the order they were
// added, so that a report's fields always come in the same order.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform::text {

class Json {
public:
    using Array = std::vector<Json>;
    using Object = std::vector<std::pair<std::string, Json>>;

    Json() = default; // null
    Json(std::nullptr_t) {}
    Json(bool value) : value_(value) {}
    Json(int value) : value_(static_cast<std::int64_t>(value)) {}
    Json(std::int64_t value) : value_(value) {}
    Json(std::uint64_t value) = delete;
    // A finite number; NaN and the infinities, which JSON cannot hold, are written as null.
    Json(double value) : value_(value) {}
    Json(std::string value) : value_(std::move(value)) {}
    Json(std::string_view value) : value_(std::string(value)) {}
    Json(const char* value) : value_(std::string(value)) {}

    static Json array() { return Json(Array()); }
    static Json object() { return Json(Object()); }

    // Appends to an array. Throws std::logic_error on any other value.
    Json& push(Json value);
    // Appends a member to an object and returns this object, for chains. A key given twice is
    // a fault of the caller: std::logic_error, as on a value that is no object.
    Json& set(std::string key, Json value);
    // The member's value, for filling in a nested object or array after adding it. Throws
    // std::logic_error when there is no such member.
    Json& at(std::string_view key);

    bool isNull() const { return std::holds_alternative<std::nullptr_t>(value_); }

    // The document: with indent > 0 one member or element per line, indented by that many
    // blanks per level; with 0 on one line. Strings are written in UTF-8 with '"', '\' and
    // every control character (U+0000 to U+001F, U+007F) escaped; a byte that is not part of
    // valid UTF-8 is written as U+FFFD. No line break at the end.
    std::string dump(int indent = 2) const;

private:
    explicit Json(Array value) : value_(std::move(value)) {}
    explicit Json(Object value) : value_(std::move(value)) {}
    void write(std::string& out, int indent, int depth) const;

    std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Array, Object> value_ =
        nullptr;
};

// The text as a JSON string literal, quotes included (the escaping of Json::dump).
std::string jsonString(std::string_view text);

} // namespace platform::text
