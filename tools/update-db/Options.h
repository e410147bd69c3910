#pragma once

// The command line of update-db.

#include "platform/cli/ToolOptions.h"
#include "update/safety/SafetyOptions.h"

#include <optional>
#include <string>
#include <vector>

namespace tools::updatedb {

using platform::cli::UsageError;

struct Options {
    bool help = false;
    bool version = false;
    std::string package;                     // --package DIR
    std::string connection;                  // --connection STRING
    std::optional<std::string> type;         // --type FIREBIRD|INTRBASE|MSSQL|ORACLE
    std::optional<std::string> user;         // --user NAME
    bool logCheckErrors = false;             // --log-check-errors
    std::optional<std::string> log;          // --log FILE
    std::optional<std::string> passwordFile; // --db-password-file FILE
    bool history = false;                    // --history
    bool dryRun = false;                     // --dry-run
    std::optional<std::string> sql;          // --sql FILE (with --dry-run)
    bool rehearse = false;                   // --rehearse
    std::optional<std::string> workDir;      // --work-dir DIR (with --rehearse)
    bool json = false;                       // --json
    // --preflight, --allow-attached, --no-snapshot, --snapshot-dir DIR, --keep-snapshots N
    update::safety::SafetyOptions safety;
    // --restore [SNAPSHOT]: the snapshot to put back, empty for the newest of the database.
    std::optional<std::string> restore;
};

// Reads the arguments (without the program name). Throws UsageError.
Options parseOptions(const std::vector<std::string>& arguments);

std::string usageText();

} // namespace tools::updatedb
