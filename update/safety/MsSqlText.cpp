/*
 * Builds the pieces of MSSQL statement text. String literals and bracketed names each double their
 * own closing delimiter, so N'it''s' and [a]]b] read back as the text given. It also reads the
 * database a connection string names, and writes a copy of the string that names another database.
 * Server folders get a trailing delimiter.
 */
#include "update/safety/MsSqlText.h"

#include "platform/db/ConnectionString.h"
#include "update/connect/uValList.h"

namespace update::safety {

std::string msSqlString(const std::string& text) {
    std::string quoted = "N'";
    for (const char c : text) {
        quoted += c;
        if (c == '\'') {
            quoted += '\'';
        }
    }
    return quoted + "'";
}

std::string msSqlName(const std::string& name) {
    std::string quoted = "[";
    for (const char c : name) {
        quoted += c;
        if (c == ']') {
            quoted += ']';
        }
    }
    return quoted + "]";
}

std::string msSqlCatalog(const std::string& connectionString) {
    std::string catalog = platform::db::connectionValue(connectionString, "Initial Catalog");
    // 'Initial Catalog' wins when both keys are set; an empty result means neither key names a
    // database.
    return catalog.empty() ? platform::db::connectionValue(connectionString, "Database") : catalog;
}

std::string withMsSqlCatalog(const std::string& connectionString, const std::string& catalog) {
    connect::TValList parameters;
    parameters.ParseText(connectionString);
    // 'Database' is rewritten only when the string uses that key alone; with both or neither,
    // 'Initial Catalog' is set, which is the key msSqlCatalog reads first.
    const bool database =
        platform::db::connectionValue(connectionString, "Initial Catalog").empty() &&
        !platform::db::connectionValue(connectionString, "Database").empty();
    parameters.SetValue(database ? "Database" : "Initial Catalog", catalog);
    return parameters.BuildText();
}

std::string serverFolder(const std::string& folder) {
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\') {
        return folder;
    }
    // The added delimiter follows the folder's own: 'D:\bak' becomes 'D:\bak\', '/var/bak' becomes
    // '/var/bak/'; an empty folder stays empty.
    return folder + (folder.find('\\') != std::string::npos ? "\\" : "/");
}

} // namespace update::safety
