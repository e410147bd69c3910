/*
 * Registers the five safety options after a program's own, takes each parsed one into
 * SafetyOptions, and checks what a whole command line needs. The parse must use withSafetyOptions
 * so that the ids below reach takeSafetyOption; any other id is left to the program (false).
 */
#include "update/safety/SafetyOptions.h"

#include "platform/text/Messages.h"
#include "update/engine/RunDialect.h"

namespace update::safety {

namespace {

using platform::cli::UsageError;
using platform::text::tr;

// The ids run upward from kFirstSafetyOption (1000) in this order, so kKeepSnapshots is 1004.
enum Option : int {
    kPreflight = kFirstSafetyOption,
    kAllowAttached,
    kNoSnapshot,
    kSnapshotDir,
    kKeepSnapshots,
};

// The number of --keep-snapshots: a whole number of 1 or more.
int keepSnapshotsCount(const std::string& value) {
    int count = 0;
    std::size_t used = 0;
    try {
        // stoi skips leading spaces and stops at the first non-digit: "3x" leaves used at 1 of 2
        // and is refused; "0" and "-2" fail count < 1; non-numeric or overflowing text throws, and
        // used = 0 refuses it.
        count = std::stoi(value, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != value.size() || count < 1) {
        throw UsageError(
            tr("--keep-snapshots needs a whole number of 1 or more, not '%s'", {value}));
    }
    return count;
}

} // namespace

std::vector<platform::cli::OptionSpec>
withSafetyOptions(std::vector<platform::cli::OptionSpec> own) {
    // The second field is true only for the two options whose argument takeSafetyOption reads.
    own.push_back({"preflight", false, kPreflight});
    own.push_back({"allow-attached", false, kAllowAttached});
    own.push_back({"no-snapshot", false, kNoSnapshot});
    own.push_back({"snapshot-dir", true, kSnapshotDir});
    own.push_back({"keep-snapshots", true, kKeepSnapshots});
    return own;
}

bool takeSafetyOption(const platform::cli::ParsedOption& option, SafetyOptions& options) {
    switch (option.id) {
    case kPreflight:
        options.preflight = true;
        return true;
    case kAllowAttached:
        options.allowAttached = true;
        return true;
    case kNoSnapshot:
        options.noSnapshot = true;
        return true;
    case kSnapshotDir:
        options.snapshotDir = option.argument;
        return true;
    case kKeepSnapshots:
        options.keepSnapshots = keepSnapshotsCount(option.argument);
        return true;
    default:
        return false;
    }
}

void checkSafetyOptions(const SafetyOptions& options, bool withRun) {
    if (options.allowAttached && !withRun) {
        throw UsageError(tr("--allow-attached goes with a run, --rehearse or --preflight"));
    }
}

void requireSnapshotFolder(const SafetyOptions& options, const std::string& databaseType) {
    // Only an MSSQL run that takes a snapshot and names no folder is refused; --no-snapshot, any
    // --snapshot-dir or another dialect passes.
    if (!options.noSnapshot && !options.snapshotDir &&
        engine::dialectOf(databaseType) == engine::Dialect::MsSql) {
        throw UsageError(tr("a snapshot of an MSSQL database needs --snapshot-dir DIR, a folder "
                            "as the server sees it (or --no-snapshot)"));
    }
}

} // namespace update::safety
