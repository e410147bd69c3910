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
    // table -> "COLUMN type" in their order
    std::map<std::string, std::vector<std::string>> tables;
    std::map<std::string, std::string> views;      // name -> source
    std::map<std::string, std::string> triggers;   // name -> "table, type, active/inactive"
    std::map<std::string, std::string> generators; // name -> value
    std::map<std::string, std::string> indices;    // name -> "table (columns)"
    std::map<std::string, std::int64_t> rowCounts; // table -> rows
    std::vector<std::string> versionRows;          // BO_VERSION rows, "ID version user date"
};

// Reads the snapshot in one transaction that is rolled back. Throws platform::db::DbError.
DatabaseSnapshot takeSnapshot(platform::db::Connection& connection);

// The snapshot of the Firebird database file at path, on a connection of its own opened by the
// factory. Throws platform::db::DbError.
DatabaseSnapshot snapshotOfFile(run::ConnectionFactory& factory, const std::string& path,
                                const std::string& user, const std::string& password);

// The changes from before to after, one per line, or "no change" when there is none.
std::string describeChanges(const DatabaseSnapshot& before, const DatabaseSnapshot& after);

} // namespace update::safety
