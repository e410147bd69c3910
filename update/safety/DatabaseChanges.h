#pragma once

// What an update changed in a Firebird database: the catalogue (tables and their columns,
// triggers, generators, indices) and the row count of every table, read before and after, and
// the difference written as a report.

#include "platform/db/Connection.h"
#include "update/run/EngineConnections.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace update::safety {

struct DatabaseSnapshot {
    // table -> "COLUMN SQL-TYPE [NOT NULL]" in their order
    std::map<std::string, std::vector<std::string>> tables;
    std::map<std::string, std::string> views;      // name -> source
    std::map<std::string, std::string> triggers;   // name -> "table, type, active/inactive"
    std::map<std::string, std::string> generators; // name -> value
    std::map<std::string, std::string> indices;    // name -> "table (columns)"
    std::map<std::string, std::int64_t> rowCounts; // table -> rows
    std::vector<std::string> versionRows;          // BO_VERSION rows, "ID version user date"
};

// A column's type as the catalogue holds it (RDB$FIELDS): its type code and sub-type, its
// length in bytes and in characters, its scale (zero or negative) and precision.
struct ColumnType {
    int type = 0;
    int subType = 0;
    int length = 0;
    int characterLength = 0;
    int scale = 0;
    int precision = 0;
};

// The type as a column definition writes it: "VARCHAR(200)", "NUMERIC(15,2)", "BLOB SUB_TYPE
// TEXT", "TIMESTAMP"; "type N" for a code that no column definition gives.
std::string sqlTypeName(const ColumnType& column);

// Reads the snapshot in one transaction that is rolled back. Throws platform::db::DbError.
DatabaseSnapshot takeSnapshot(platform::db::Connection& connection);

// The snapshot of the Firebird database file at path, on a connection of its own opened by the
// factory. Throws platform::db::DbError.
DatabaseSnapshot snapshotOfFile(run::ConnectionFactory& factory, const std::string& path,
                                const std::string& user, const std::string& password);

// The changes from before to after, one per line, or "no change" when there is none.
std::string describeChanges(const DatabaseSnapshot& before, const DatabaseSnapshot& after);

} // namespace update::safety
