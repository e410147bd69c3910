#pragma once

// Makes the pre-flight report (PreflightReport.h) of a run that is about to start, or of
// --preflight alone: the database reachable and its version, the version gating, the update lock,
// an interrupted run that the start recovered, the other attachments, room for the snapshot, the
// package's files (PackageFiles.h) and the registry store. The start of the program has tried the
// lock and recovered an interrupted run already (RunSafety); the report says what it found. The
// report only reads: the database through a connection of its own that lets nothing else through.

#include "update/run/RunContext.h"
#include "update/safety/Attachments.h"
#include "update/safety/PreflightReport.h"
#include "update/safety/RunSafety.h"

#include <functional>
#include <optional>
#include <string>

namespace update::safety {

struct PreflightRequest {
    std::string program; // "update" or "update-db"
    // Why nothing would run (the version gating, no kind offered or ticked); empty when the
    // update would run. The finding "version" then has a problem (exit status 4).
    platform::text::Said nothingToRun;
    // The database update is among what would run: the package's files are checked.
    bool databaseUpdate = true;
    // The administrator lets the run go on while others are attached (--allow-attached).
    bool allowAttached = false;
    // A rehearsal, whose run is on a copy that nobody else holds: the attachments of the original
    // database, listed in place of the copy's and never blocking.
    std::optional<OriginalAttachments> original;
    // What the start of the program found: the lock and an interrupted run.
    StartFindings start;
    // The finding "snapshot_room" (check::kSnapshotRoom) of the snapshot taken before the run:
    // whether the snapshot's folder has room for a copy of the database. The snapshot work sets
    // it; while it is not set the report has no such finding.
    std::function<Finding(run::RunContext&)> snapshotRoom;
};

// The report for the run state of a login (the connection, the loaded configuration with the
// database version). Its status is that of preflightStatus(). Never throws for what it finds:
// a database that cannot be read makes the finding "database" a problem (status 3).
PreflightReport makePreflight(run::RunContext& context, const PreflightRequest& request);

// The request of every front end (update-db, update --headless, the window) for a run of program
// that takes the snapshot of snapshot before its database update (none when snapshot.take is
// false), with what the start of the program found. When it takes one, the report has the finding
// "snapshot_room": the snapshot's folder has room for a copy of the database (blocking when it has
// not, or when no snapshot can be taken of the database); an MSSQL server's folder cannot be seen
// from here. allowAttached: --allow-attached.
PreflightRequest preflightRequest(const std::string& program, const SnapshotSettings& snapshot,
                                  bool allowAttached, const StartFindings& start);

// The report of a start that could not reach the database: the finding "database" with the
// database's message, and status 3.
PreflightReport unreachableReport(const std::string& program, const std::string& databaseType,
                                  const std::string& connectionString, const std::string& reason);

} // namespace update::safety
