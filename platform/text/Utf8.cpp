/*
 * Strict UTF-8 building blocks for the text functions. decodeUtf8 reads one code point and moves a
 * cursor forward, isValidUtf8 repeats it to the end, and appendUtf8 is the encoder. The file also
 * has hexadecimal helpers and a column count that padded uses to line up text on a terminal.
 */
#include "platform/text/Text.h"

namespace platform::text {

// Precondition: pos < text.size(), because text[pos] is read without a check.
bool decodeUtf8(std::string_view text, std::size_t& pos, char32_t& cp) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t len = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        cp = lead;
        ++pos;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        len = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        len = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        len = 4;
        value = lead & 0x07;
    } else {
        return false;
    }
    // A sequence cut off by the end of the text is rejected, and pos is left where it was.
    if (pos + len > text.size()) {
        return false;
    }
    for (std::size_t i = 1; i < len; ++i) {
        const auto c = static_cast<unsigned char>(text[pos + i]);
        if ((c & 0xC0) != 0x80) {
            return false;
        }
        // For "€" (E2 82 AC): 0xE2 & 0x0F = 2, then (2<<6)|0x02 = 0x82, then (0x82<<6)|0x2C =
        // 0x20AC.
        value = (value << 6) | (c & 0x3F);
    }
    // kMin is indexed by length and holds the smallest value each length may encode. C0 80 decodes
    // to 0, which is below 0x80, so it is rejected as overlong.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kMin[len] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return false;
    }
    cp = value;
    pos += len;
    return true;
}

// Picks the length with the same thresholds kMin checks when decoding, so decoding a valid
// sequence and encoding it again gives the same bytes.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool isValidUtf8(std::string_view text) {
    std::size_t pos = 0;
    char32_t cp = 0;
    while (pos < text.size()) {
        if (!decodeUtf8(text, pos, cp)) {
            return false;
        }
    }
    return true;
}

std::string hexOfBytes(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0x0F];
    }
    return out;
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Counts every byte that is not a continuation byte (10xxxxxx). "€" (E2 82 AC) counts as 1, and
// each stray lead or invalid byte counts as 1 as well.
std::size_t shownWidth(std::string_view text) {
    std::size_t width = 0;
    for (const char c : text) {
        width += (static_cast<unsigned char>(c) & 0xC0U) != 0x80U ? 1 : 0;
    }
    return width;
}

// For example, "ab" padded to 5 gives "ab" followed by three blanks.
std::string padded(std::string_view text, std::size_t width) {
    std::string out(text);
    const std::size_t shown = shownWidth(text);
    if (shown < width) {
        out.append(width - shown, ' ');
    }
    return out;
}

} // namespace platform::text
