/*
 * Builds the error entries that the conversion appends to the shared errorStr() text, each with
 * its fixed separators. It also rewrites statement texts into the CR LF lines that the statement
 * runner keeps.
 */
#include "varnex/Entries.h"

#include "varnex/State.h"

#include <algorithm>

namespace varnex {

std::string stepTag(int step) {
    std::string tag = "\r\n#";
    // Only the last two decimal digits are kept: step 7 gives "\r\n#07" and step 123 gives
    // "\r\n#23".
    tag.push_back(static_cast<char>('0' + step / 10 % 10));
    tag.push_back(static_cast<char>('0' + step % 10));
    return tag;
}

void assignRunnerText(std::string& out, std::string_view sql) {
    out.clear();
    const auto lineBreak = [](char c) { return c == '\r' || c == '\n'; };
    auto pos = sql.begin();
    while (pos != sql.end()) {
        const auto end = std::find_if(pos, sql.end(), lineBreak);
        out.append(pos, end).append("\r\n");
        if (end == sql.end()) {
            break;
        }
        // A CR LF pair counts as one break, and so does a lone CR or LF. For example, "a\r\nb\nc"
        // becomes "a\r\nb\r\nc\r\n". A final break adds no empty line, so "a\n" becomes "a\r\n",
        // and empty sql leaves out empty.
        pos = end + (*end == '\r' && end + 1 != sql.end() && end[1] == '\n' ? 2 : 1);
    }
}

void appendStatementEntry(const std::string& message, const std::string& statement, int step,
                          std::string_view suffix) {
    std::string& e = errorStr();
    e.append("\r\n\n").append(message).append("\r\n").append(statement).append(stepTag(step));
    e.append(suffix);
}

void appendShortEntry(const std::string& message, int step) {
    errorStr().append("\r\n\n").append(message).append(stepTag(step));
}

void appendTableListingEntry(const std::string& message) {
    errorStr().append(message).append("\r\nGetTableNames()");
}

void appendDropEntry(const std::string& dropText) {
    errorStr().append("\r\n\n").append(dropText);
}

void appendFinalEntry(const std::string& message) {
    errorStr().append("\r\r\n").append(message).append("\r\nDoIt.");
}

} // namespace varnex
