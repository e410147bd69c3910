#pragma once

// The version history of a product database: the rows of BO_VERSION, newest first.

#include "platform/db/Connection.h"
#include "platform/text/Json.h"

#include <string>
#include <vector>

namespace tools::updatedb {

struct HistoryRow {
    std::string id;
    std::string version;
    std::string user;
    std::string date;
};

// The rows of BO_VERSION ordered by ID, highest first; NULL values read as empty texts.
// Throws platform::db::DbError.
std::vector<HistoryRow> readHistory(platform::db::Connection& connection);

// The rows as a table with a heading and aligned columns (terminal), or as tab-separated lines
// without a heading, tabs and line breaks inside values shown as blanks.
std::string formatHistory(const std::vector<HistoryRow>& rows, bool terminal);

// The report for scripts: the header of mode "history" and "versions", the rows newest first as
// objects with "id" (a number, or null), "version", "user" and "date" (texts, or null).
platform::text::Json historyJson(const std::vector<HistoryRow>& rows, int status);

} // namespace tools::updatedb
