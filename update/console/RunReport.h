#pragma once

// What a run of update --headless or update-db came to: the one summary line it ends with on
// the error stream, and the report for scripts that --json writes on standard output. Every
// report for scripts (a plan, a dry run, the version history, a run) is one JSON object that
// starts with the same members: "program", "mode", "status" and "outcome".

#include "platform/text/Json.h"
#include "update/run/RunContext.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace update::console {

// The word for an exit status: "succeeded" (0), "failed" (1), "unusable" (2), "refused" (3),
// "nothing to run" (4), "refused for safety" (5).
std::string outcomeOf(int status);

// {"program": program, "mode": mode, "status": status, "outcome": outcomeOf(status)}; the
// mode is "plan", "dry-run", "history", "preflight", "run" or "rehearsal".
platform::text::Json reportHeader(const std::string& program, const std::string& mode, int status);

// One update kind of a run: its name ("db", "transfer", "settings"), whether it was ticked,
// and how it ended: "succeeded", "failed", or "not run".
struct KindOutcome {
    std::string kind;
    bool ticked = false;
    std::string result;
};

// A snapshot of the database (update/safety/Snapshot.h): taken before a run's database update,
// or put back by a restore.
struct SnapshotSummary {
    std::string path;
    std::uint64_t size = 0;
    std::string sha256; // empty when the server keeps its own checksums (MSSQL)
    std::string version;
    std::string taken; // local time, "YYYY-MM-DD HH:MM:SS"
};

// {"path", "size", "sha256" (null when empty), "version", "taken"}.
platform::text::Json snapshotJson(const SnapshotSummary& snapshot);

struct RunReport {
    std::string program; // "update", "update-db"
    int status = 0;
    // The database's version before the run and after it (read back from the database); empty
    // when it is not known (the database could not be opened).
    std::string versionBefore;
    std::string versionAfter;
    double seconds = 0.0;
    // The run log file written ("-" for standard output), none when none was.
    std::optional<std::string> logFile;
    // A rehearsal: the database whose copy the run changed; empty for a real run.
    std::string rehearsalOf;
    std::vector<KindOutcome> kinds;
    // The findings of the pre-flight report the run made before it started (its "findings" and
    // "attachments"); null when the run stopped before it.
    platform::text::Json preflight;
    // The snapshot taken before the database update; none without one.
    std::optional<SnapshotSummary> snapshot;
};

// "PROGRAM: OUTCOME (exit status N): database version A -> B, T s, run log FILE"; for a
// rehearsal "PROGRAM: rehearsal on a copy of DB: OUTCOME (exit status N): version A -> B on the
// copy, T s, run log FILE; DB was not changed". An unknown version is "unknown", a run without
// a log file says "no run log file". In the user's language; the outcome is outcomeText's.
std::string summaryLine(const RunReport& report);

// The outcome of a status as a sentence shows it, in the user's language ("succeeded", "nothing
// to run"); the reports for scripts keep outcomeOf's words.
std::string outcomeText(int status);

// The report header (mode "run" or "rehearsal") with "version_before", "version_after" (null
// when unknown), "seconds", "run_log" (null when none, "standard output" for "-"), "rehearsal_of"
// (null for a real run), "kinds" (objects with "kind", "ticked", "result"), "preflight" (the
// pre-flight report's findings and attachments, null when the run stopped before it) and
// "snapshot" (snapshotJson, null when none was taken).
platform::text::Json reportJson(const RunReport& report);

// The version as a report gives it: empty for the run state's "не определена".
std::string knownVersion(const std::string& version);

// The version the database holds now, read on the run's connection opened anew and closed
// again, the run state left as it was; empty when it cannot be read.
std::string versionNow(run::RunContext& context);

} // namespace update::console
