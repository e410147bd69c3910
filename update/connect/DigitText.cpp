/*
 * Converts enciphered bytes to and from decimal digit text, three digits per byte. BytesToDigits
 * writes the groups, isDigitText checks that a text has exactly that shape, and DigitsToBytes
 * reads a text back through digitGroups, which also lets callers inspect each group.
 */
#include "update/connect/DigitText.h"

#include "platform/text/Text.h"

namespace update::connect {

std::string BytesToDigits(std::string_view bytes) {
    std::string digits;
    // Each byte is read as unsigned char, so its value is 0 to 255 and fits three digits: byte 7
    // gives "007", byte 200 gives "200".
    digits.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const int value = static_cast<unsigned char>(ch);
        digits.push_back(static_cast<char>('0' + value / 100));
        digits.push_back(static_cast<char>('0' + value / 10 % 10));
        digits.push_back(static_cast<char>('0' + value % 10));
    }
    return digits;
}

std::vector<DigitGroup> digitGroups(std::string_view digits) {
    std::vector<DigitGroup> groups;
    groups.reserve((digits.size() + 2) / 3);
    while (!digits.empty()) {
        DigitGroup group;
        group.number = groups.size() + 1;
        group.text = digits.substr(0, 3);
        digits.remove_prefix(group.text.size());
        group.value = platform::text::parseInt32(group.text);
        groups.push_back(group);
    }
    return groups;
}

std::string DigitsToBytes(std::string_view digits) {
    std::string bytes;
    for (const DigitGroup& group : digitGroups(digits)) {
        // A group that parses to no integer adds nothing; a group such as "300" keeps its low 8
        // bits, 44.
        if (group.value) {
            bytes.push_back(static_cast<char>(group.byte()));
        }
    }
    return bytes;
}

bool isDigitText(std::string_view digits) {
    if (digits.size() % 3 != 0) {
        return false;
    }
    for (std::size_t i = 0; i < digits.size(); i += 3) {
        int value = 0;
        for (std::size_t j = i; j < i + 3; ++j) {
            if (digits[j] < '0' || digits[j] > '9') {
                return false;
            }
            value = value * 10 + (digits[j] - '0');
        }
        if (value > 255) {
            return false;
        }
    }
    return true;
}

} // namespace update::connect
