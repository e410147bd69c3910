#pragma once

// Decimal digit text: how enciphered bytes are kept in text columns of the database. Every
// byte becomes exactly three decimal digits with leading zeros.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace update::connect {

// n bytes give 3n digits; the empty string gives the empty text.
std::string BytesToDigits(std::string_view bytes);

// One group of a digit text as DigitsToBytes reads it.
struct DigitGroup {
    std::size_t number = 0;            // counted from 1
    std::string_view text;             // three characters, fewer at the end of the text
    std::optional<std::int32_t> value; // none: not an integer, the group gives no byte
    unsigned char byte() const { return static_cast<unsigned char>(*value & 0xFF); }
};

// The groups of a digit text, in order: three characters at a time, fewer in the last one.
std::vector<DigitGroup> digitGroups(std::string_view digits);

// Reads the text three characters at a time (fewer in the last group) as decimal integers and
// keeps the low 8 bits of each. A group that is not an integer is skipped without a message.
std::string DigitsToBytes(std::string_view digits);

// True when the text is exactly what BytesToDigits writes: groups of three decimal digits,
// each at most 255.
bool isDigitText(std::string_view digits);

} // namespace update::connect
