/*
 * Reads the rows of BO_VERSION, highest ID first, and turns them into column text or a JSON
 * report. readHistory converts each row into four strings, with NULL read as empty. formatHistory
 * and historyJson both take that vector: the first pads the columns for a terminal and separates
 * them with tabs otherwise, and the second places the rows under a report header carrying the
 * status.
 */
#include "tools/update-db/History.h"

#include "platform/text/Messages.h"
#include "platform/text/Text.h"
#include "update/console/RunReport.h"

#include <algorithm>
#include <array>

namespace tools::updatedb {

namespace {

constexpr const char* kHistoryQuery =
    "SELECT ID, BDVERSION, UPDATEUSER, UPDATEDATE FROM BO_VERSION ORDER BY ID DESC";

std::string valueText(const platform::db::Query& rows, int column) {
    // NULL and an empty value both become an empty string, so the output cannot tell them apart.
    return rows.isNull(column) ? std::string() : rows.text(column);
}

// A value on one line of its own: tabs and line breaks become blanks.
std::string oneLine(std::string text) {
    // Keeps each row on one line and keeps tabs free to separate columns; "a\tb" becomes "a b".
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

} // namespace

std::vector<HistoryRow> readHistory(platform::db::Connection& connection) {
    std::vector<HistoryRow> result;
    const auto rows = connection.query(kHistoryQuery);
    for (; !rows->eof(); rows->next()) {
        result.push_back(
            {valueText(*rows, 0), valueText(*rows, 1), valueText(*rows, 2), valueText(*rows, 3)});
    }
    return result;
}

std::string formatHistory(const std::vector<HistoryRow>& rows, bool terminal) {
    using Line = std::array<std::string, 4>;
    std::vector<Line> lines;
    // Headings appear only on a terminal, so the tab-separated form holds data lines only; on a
    // terminal the headings also count toward the column widths.
    if (terminal) {
        using platform::text::tr;
        // TRANSLATORS: the headings of the columns of BO_VERSION on a terminal.
        lines.push_back({tr("ID"), tr("VERSION"), tr("USER"), tr("DATE")});
    }
    for (const HistoryRow& row : rows) {
        lines.push_back(
            {oneLine(row.id), oneLine(row.version), oneLine(row.user), oneLine(row.date)});
    }
    // The widths come from shownWidth, the displayed width of each value, and are taken over every
    // line, headings included.
    std::array<std::size_t, 4> widths{};
    for (const Line& line : lines) {
        for (std::size_t i = 0; i < widths.size(); ++i) {
            widths[i] = std::max(widths[i], platform::text::shownWidth(line[i]));
        }
    }
    std::string text;
    for (const Line& line : lines) {
        std::string out;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (i > 0) {
                out += terminal ? "  " : "\t";
            }
            // The last column is never padded, so terminal lines carry no trailing blanks.
            out += terminal && i + 1 < line.size() ? platform::text::padded(line[i], widths[i])
                                                   : line[i];
        }
        text += out + '\n';
    }
    return text;
}

platform::text::Json historyJson(const std::vector<HistoryRow>& rows, int status) {
    using platform::text::Json;
    Json versions = Json::array();
    for (const HistoryRow& row : rows) {
        Json id;
        // An ID that parses as a 32-bit integer becomes a JSON number; otherwise id stays a
        // default-constructed Json, while the other three fields are always strings.
        if (const auto number = platform::text::parseInt32(row.id)) {
            id = Json(*number);
        }
        versions.push(Json::object()
                          .set("id", id)
                          .set("version", row.version)
                          .set("user", row.user)
                          .set("date", row.date));
    }
    Json report = update::console::reportHeader("update-db", "history", status);
    report.set("versions", versions);
    return report;
}

} // namespace tools::updatedb
