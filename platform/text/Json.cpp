/*
 * Builds JSON values held in a variant of null, bool, 64-bit integer, double, string, array and
 * object, and writes them as text. push and set append to arrays and objects and throw
 * std::logic_error on the wrong kind. An object is a list of members kept in insertion order,
 * which set and at search linearly. dump starts write at depth 0, which recurses into elements;
 * with indent above zero each element goes on its own line indented indent times depth spaces, and
 * with zero the text is compact.
 */
#include "platform/text/Json.h"

#include "platform/text/Text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace platform::text {

namespace {

// With indent 2 and depth 3 this adds a line break and 6 spaces; with indent 0 it adds nothing.
void newLine(std::string& out, int indent, int depth) {
    if (indent > 0) {
        out += '\n';
        out.append(static_cast<std::size_t>(indent) * static_cast<std::size_t>(depth), ' ');
    }
}

std::string numberText(double value) {
    // JSON has no form for NaN or infinity, so they are written as null.
    if (!std::isfinite(value)) {
        return "null";
    }
    // The shortest text that reads back as the same number.
    char buffer[32];
    // Precisions are tried from 1 upward until strtod reads the text back as the same double; 0.1
    // stops at "0.1", and 17 digits suffice for any double. A whole value such as 3.0 is written
    // "3".
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
        if (std::strtod(buffer, nullptr) == value) {
            break;
        }
    }
    return buffer;
}

} // namespace

Json& Json::push(Json value) {
    auto* array = std::get_if<Array>(&value_);
    if (array == nullptr) {
        throw std::logic_error("Json::push on a value that is no array");
    }
    array->push_back(std::move(value));
    return *this;
}

Json& Json::set(std::string key, Json value) {
    auto* object = std::get_if<Object>(&value_);
    if (object == nullptr) {
        throw std::logic_error("Json::set on a value that is no object");
    }
    for (const auto& member : *object) {
        // The duplicate test scans every member, so building an object of n members takes on the
        // order of n squared comparisons.
        if (member.first == key) {
            throw std::logic_error("Json::set: the member " + key + " is there already");
        }
    }
    object->emplace_back(std::move(key), std::move(value));
    return *this;
}

Json& Json::at(std::string_view key) {
    if (auto* object = std::get_if<Object>(&value_)) {
        for (auto& member : *object) {
            if (member.first == key) {
                return member.second;
            }
        }
    }
    // Thrown too when the value is not an object at all.
    throw std::logic_error("Json::at: no member " + std::string(key));
}

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp = 0;
        const std::size_t start = pos;
        // On success decodeUtf8 moves pos past the sequence; on failure pos is set one byte on, so
        // each bad byte becomes one U+FFFD and scanning goes on.
        if (!decodeUtf8(text, pos, cp)) {
            out += "\xEF\xBF\xBD"; // U+FFFD for the byte that starts no valid sequence
            pos = start + 1;
            continue;
        }
        switch (cp) {
        case U'"':
            out += "\\\"";
            break;
        case U'\\':
            out += "\\\\";
            break;
        case U'\n':
            out += "\\n";
            break;
        case U'\r':
            out += "\\r";
            break;
        case U'\t':
            out += "\\t";
            break;
        case U'\b':
            out += "\\b";
            break;
        case U'\f':
            out += "\\f";
            break;
        default:
            if (cp < 0x20 || cp == 0x7F) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(cp));
                out += escape;
            } else {
                out.append(text.substr(start, pos - start));
            }
        }
    }
    return out + '"';
}

void Json::write(std::string& out, int indent, int depth) const {
    if (isNull()) {
        out += "null";
    } else if (const bool* flag = std::get_if<bool>(&value_)) {
        out += *flag ? "true" : "false";
    } else if (const std::int64_t* integer = std::get_if<std::int64_t>(&value_)) {
        out += std::to_string(*integer);
    } else if (const double* number = std::get_if<double>(&value_)) {
        out += numberText(*number);
    } else if (const std::string* text = std::get_if<std::string>(&value_)) {
        out += jsonString(*text);
    } else if (const Array* array = std::get_if<Array>(&value_)) {
        // Empty containers stay on one line with no line break inside.
        if (array->empty()) {
            out += "[]";
            return;
        }
        out += '[';
        for (std::size_t i = 0; i < array->size(); ++i) {
            out += i == 0 ? "" : ",";
            newLine(out, indent, depth + 1);
            (*array)[i].write(out, indent, depth + 1);
        }
        // The closing bracket goes one level out from the elements, under the start of the line
        // that opened it.
        newLine(out, indent, depth);
        out += ']';
    } else {
        const Object& object = std::get<Object>(value_);
        if (object.empty()) {
            out += "{}";
            return;
        }
        out += '{';
        for (std::size_t i = 0; i < object.size(); ++i) {
            out += i == 0 ? "" : ",";
            newLine(out, indent, depth + 1);
            out += jsonString(object[i].first);
            // The space after the colon appears only in indented output.
            out += indent > 0 ? ": " : ":";
            object[i].second.write(out, indent, depth + 1);
        }
        newLine(out, indent, depth);
        out += '}';
    }
}

std::string Json::dump(int indent) const {
    std::string out;
    write(out, indent, 0);
    return out;
}

} // namespace platform::text
