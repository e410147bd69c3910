/*
 * Parses JSON with python3's json module in a child process and keeps every value of the document
 * in a flat map keyed by dotted path. The constructor sends the text to the script's standard
 * input and turns each output line into a Leaf holding a kind letter and a value. The accessors
 * look a path up through leaf, which also checks the kind letter. The root's path is the empty
 * string.
 */
#include "tests/support/ParsedJson.h"

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <sstream>

namespace testsupport {

namespace {

// Reads one document from standard input, strictly (no NaN, no trailing text), and writes each
// value as a line "kind path value", path and value in hexadecimal UTF-8 (a string may hold any
// character): strings as they are, arrays by their length, objects by their member names joined
// by 0x01, other values as JSON text.
constexpr const char* kReader = R"(
import json, sys
def refuse(token):
    raise ValueError('not JSON: ' + token)
data = sys.stdin.buffer.read().decode('utf-8')
document = json.loads(data, parse_constant=refuse)
out = []
def walk(path, value):
    if isinstance(value, str):
        out.append(('s', path, value))
    elif isinstance(value, list):
        out.append(('a', path, str(len(value))))
        for i, item in enumerate(value):
            walk(path + '.' + str(i) if path else str(i), item)
    elif isinstance(value, dict):
        out.append(('o', path, '\x01'.join(value.keys())))
        for key, item in value.items():
            walk(path + '.' + key if path else key, item)
    else:
        out.append(('v', path, json.dumps(value)))
walk('', document)
for kind, path, value in out:
    print(kind, path.encode('utf-8').hex() or '-', value.encode('utf-8').hex() or '-')
)";

// Turns each pair of hex digits into one byte, for example "4142" into "AB"; a last unpaired digit
// is ignored.
std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

} // namespace

ParsedJson::ParsedJson(const std::string& text) {
    // The folder holds the child's in, out and err files and is removed when the constructor
    // returns.
    const TempDir folder;
    const ProgramOutcome outcome =
        runProgram("/usr/bin/python3", {"-c", kReader}, folder.path(), text);
    // A non-zero exit means the script raised an error: invalid JSON, trailing text, or a NaN or
    // Infinity refused by parse_constant.
    if (outcome.status != 0) {
        throw std::runtime_error("not one JSON document: " + outcome.err + "\n" + text);
    }
    std::istringstream lines(outcome.out);
    std::string kind;
    std::string path;
    std::string value;
    // Hex keeps each line at exactly three whitespace-free tokens, even when names or strings
    // contain spaces or newlines; "-" stands for empty. For example "s 737461747573 6f6b" stores
    // leaves_["status"] = {'s', "ok"}.
    while (lines >> kind >> path >> value) {
        leaves_[path == "-" ? "" : fromHex(path)] = {kind[0], value == "-" ? "" : fromHex(value)};
    }
}

// A missing path and a value of the wrong kind throw with different messages.
const ParsedJson::Leaf& ParsedJson::leaf(const std::string& path, char kind) const {
    const auto found = leaves_.find(path);
    if (found == leaves_.end()) {
        throw std::runtime_error("no JSON value at " + path);
    }
    if (found->second.kind != kind) {
        throw std::runtime_error("the JSON value at " + path + " is of another kind");
    }
    return found->second;
}

std::string ParsedJson::text(const std::string& path) const {
    return leaf(path, 's').value;
}

std::string ParsedJson::scalar(const std::string& path) const {
    return leaf(path, 'v').value;
}

std::size_t ParsedJson::size(const std::string& path) const {
    // The count is stored as the decimal text written by the script's str(len(value)).
    return std::stoul(leaf(path, 'a').value);
}

std::string ParsedJson::elementWith(const std::string& path, const std::string& member,
                                    const std::string& value) const {
    // size throws when path is no array. A missing member, or a member that is not a string, is
    // skipped, so for example the search for "lock" returns "findings.3" only when
    // "findings.3.check" is the string "lock".
    for (std::size_t i = 0, n = size(path); i < n; ++i) {
        const std::string element = path + "." + std::to_string(i);
        const auto found = leaves_.find(element + "." + member);
        if (found != leaves_.end() && found->second.kind == 's' && found->second.value == value) {
            return element;
        }
    }
    return {};
}

std::vector<std::string> ParsedJson::keys(const std::string& path) const {
    const std::string joined = leaf(path, 'o').value;
    std::vector<std::string> names;
    // An object without members is stored with an empty name list and yields no names.
    if (joined.empty()) {
        return names;
    }
    std::size_t start = 0;
    // Names are split on the 0x01 separator, for example "a\x01b" into "a" and "b"; start moves
    // past each separator, and the text after the last separator is pushed after the loop.
    for (std::size_t at = joined.find('\x01'); at != std::string::npos;
         at = joined.find('\x01', start)) {
        names.push_back(joined.substr(start, at - start));
        start = at + 1;
    }
    names.push_back(joined.substr(start));
    return names;
}

} // namespace testsupport
