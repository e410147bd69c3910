#pragma once

// The options of a run's safety that update --headless and update-db share, read and checked
// alike: the pre-flight report (--preflight, --allow-attached) and the snapshot before the
// database update (--no-snapshot, --snapshot-dir DIR, --keep-snapshots N). Each program parses
// withSafetyOptions(its own options) and hands every option it reads to takeSafetyOption.

#include "platform/cli/ToolOptions.h"
#include "update/safety/Snapshot.h"

#include <optional>
#include <string>
#include <vector>

namespace update::safety {

struct SafetyOptions {
    bool preflight = false;                 // --preflight
    bool allowAttached = false;             // --allow-attached
    bool noSnapshot = false;                // --no-snapshot
    std::optional<std::string> snapshotDir; // --snapshot-dir DIR
    int keepSnapshots = 1;                  // --keep-snapshots N

    // The snapshot that these options ask of a run (none with --no-snapshot).
    SnapshotSettings snapshot() const { return {!noSnapshot, snapshotDir, keepSnapshots}; }
};

// The ids of the five options in the programs' parsed command lines: kFirstSafetyOption and the
// four after it, above the ids of the programs' own options.
inline constexpr int kFirstSafetyOption = 1000;

// A program's own options, and the five after them.
std::vector<platform::cli::OptionSpec>
withSafetyOptions(std::vector<platform::cli::OptionSpec> own);

// Takes option into options when it is one of the five; false when it is another. Throws
// platform::cli::UsageError for a --keep-snapshots that is no whole number of 1 or more.
bool takeSafetyOption(const platform::cli::ParsedOption& option, SafetyOptions& options);

// The checks of a whole command line. withRun: the program's mode runs an update or checks one
// (a run, a rehearsal, --preflight), which --allow-attached needs. Throws
// platform::cli::UsageError.
void checkSafetyOptions(const SafetyOptions& options, bool withRun);

// A snapshot of an MSSQL database is written by the server into a folder that it sees, which
// only the command line can name. Throws platform::cli::UsageError when a run that takes a
// snapshot of a database of databaseType ("MSSQL", ...) has no --snapshot-dir.
void requireSnapshotFolder(const SafetyOptions& options, const std::string& databaseType);

} // namespace update::safety
