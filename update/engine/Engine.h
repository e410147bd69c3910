#pragma once

// The database update's own state beside the run context it shares with the rest of the
// program: what only the engine reads and writes while it runs script files.

#include "update/run/RunContext.h"

#include <optional>
#include <string>
#include <vector>

namespace update::engine {

// One BLOB column of a table to fill from the data files named by a key column.
struct TBlobDescr {
    std::string TableName;
    std::string BlobField;
    std::string GuidField;

    bool operator==(const TBlobDescr&) const = default;
};

// The SQL text last given to each query object of the database update (fibQ for Firebird and
// InterBase, qCX for MSSQL, oraQ for Oracle); a failed condition check shows it in the log.
struct QueryTexts {
    std::string fibQ;
    std::string qCX;
    std::string oraQ;
};

// The engine of one run. Its owner keeps it as long as the run context: the update page for the
// window's life, so that the query objects' texts outlive one update as the window's query
// objects do.
struct Engine {
    explicit Engine(run::RunContext& run) : context(run) {}
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    run::RunContext& context;

    // The BLOB columns the groups of the current script file asked to fill (emptied when a
    // script file starts), the query objects' texts, and the key value read last while filling
    // BLOB columns in the current script file.
    std::vector<TBlobDescr> BlobDescrList;
    QueryTexts queryTexts;
    std::optional<std::string> lastBlobId;
};

} // namespace update::engine
