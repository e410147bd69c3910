#pragma once

// A JSON document read by a real parser: python3's json module in a child process, so that the
// tests of the programs' reports do not trust the writer they test. Members and elements are
// named by paths: "status", "kinds.0.offered", "items.1.groups.0.elements.2.statement".

#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

class ParsedJson {
public:
    // Throws std::runtime_error with the parser's message when text is not exactly one JSON
    // document (trailing text after it included).
    explicit ParsedJson(const std::string& text);

    bool has(const std::string& path) const { return leaves_.count(path) != 0; }
    // The value of a string; throws std::runtime_error when the path is missing or no string.
    std::string text(const std::string& path) const;
    // The JSON text of a number, true, false or null; throws when missing or a string, array
    // or object.
    std::string scalar(const std::string& path) const;
    // The number of elements of an array; throws when the path is no array.
    std::size_t size(const std::string& path) const;
    // The member names of an object, in the document's order; throws when the path is none.
    std::vector<std::string> keys(const std::string& path) const;
    // The path of the first element of the array at path whose member has the string value
    // ("findings.3" of elementWith("findings", "check", "lock")); the empty text when none has.
    // Throws when the path is no array.
    std::string elementWith(const std::string& path, const std::string& member,
                            const std::string& value) const;

private:
    struct Leaf {
        char kind; // 's' string, 'v' number/boolean/null, 'a' array, 'o' object
        std::string value;
    };
    const Leaf& leaf(const std::string& path, char kind) const;
    std::map<std::string, Leaf> leaves_;
};

} // namespace testsupport
