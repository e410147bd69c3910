#pragma once

// What the tests ask of the texts that programs and functions give: whether one holds a part.

#include <string>

namespace testsupport {

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace testsupport
