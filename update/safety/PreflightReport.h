#pragma once

// The pre-flight report: what a run of the update would meet on its database and in its package,
// found before the run starts, as findings. Each finding says what was checked, what came of it
// and whether it refuses the run; the report is written as text for the administrator and as
// JSON for scripts. Preflight.h makes it.

#include "platform/text/Json.h"
#include "platform/text/Messages.h"

#include <string>
#include <vector>

namespace update::safety {

// The names of the checks, as findings and their JSON give them, in the order of the report.
namespace check {
inline constexpr const char* kDatabase = "database";              // reachable, its version
inline constexpr const char* kVersion = "version";                // the version gating
inline constexpr const char* kLock = "lock";                      // the update lock is free
inline constexpr const char* kInterruptedRun = "interrupted_run"; // a run left its journal open
inline constexpr const char* kAttachments = "attachments";        // others attached
// Room for the snapshot of the database taken before the run. The snapshot work fills it through
// PreflightRequest::snapshotRoom (Preflight.h); without that the report has no such finding.
inline constexpr const char* kSnapshotRoom = "snapshot_room";
inline constexpr const char* kConfiguration = "configuration";  // the items of DB_UPDATE
inline constexpr const char* kScriptFile = "script_file";       // present, and it parses
inline constexpr const char* kLibrary = "library";              // loads in the library host
inline constexpr const char* kDataFiles = "data_files";         // of a MOVE_BLOB group
inline constexpr const char* kRegistryStore = "registry_store"; // readable and private
} // namespace check

enum class FindingResult {
    Ok,         // as it should be
    Problem,    // something is wrong or needs the administrator's eye
    NotChecked, // the check could not be made; detail says why
};

// "ok", "problem", "not checked".
const char* resultWord(FindingResult result);

struct Finding {
    std::string check;   // one of check::
    std::string subject; // what exactly was looked at (a file, a table); empty for the database
    FindingResult result = FindingResult::Ok;
    bool blocking = false; // refuses the run (exit status 5)
    // What was found, in the user's language for the text, in English for the JSON.
    platform::text::Said detail;
};

// Another attachment of the database, from its monitoring tables.
struct Attachment {
    std::string id;            // the database's number of the attachment
    std::string user;          // the database account
    std::string remoteAddress; // where it comes from; empty for the embedded engine
    std::string remoteProcess; // the program, as its client told it; empty when unknown
    std::string remotePid;     // its process id; empty when unknown
    std::string since;         // when it attached, "YYYY-MM-DD HH:MM:SS"

    // "SYSDBA from 127.0.0.1, /usr/bin/isql-fb (process 4242), since 2026-12-13 10:11:12",
    // leaving out what is unknown.
    std::string describe() const;
};

struct PreflightReport {
    std::string program;            // "update" or "update-db"
    std::string databaseType;       // FIREBIRD, INTRBASE, MSSQL, ORACLE
    std::string connection;         // its password shown as ***
    std::string databaseVersion;    // empty when unknown
    std::string versionAfterUpdate; // empty when unknown
    std::vector<Finding> findings;
    // The attachments that the finding "attachments" is about (neither this program's own nor
    // those of the update that holds the lock).
    std::vector<Attachment> attachments;
    // 0 go, 3 the database cannot be reached, 4 nothing to run, 5 a blocking finding.
    int status = 0;

    // The first blocking finding, or none.
    const Finding* firstBlocking() const;
};

// The exit status the findings give: 3 when the finding "database" has a problem, 4 when the
// finding "version" has one, else 5 when a finding blocks, else 0.
int preflightStatus(const std::vector<Finding>& findings);

// The report as text: a heading naming the database, one line per finding (its result,
// "BLOCKING" for a blocking problem, the check, the subject and the detail), each attachment on
// a line of its own under its finding, and a last line with the verdict and the exit status.
std::string preflightText(const PreflightReport& report);

// The one line that says why a run is refused: "the pre-flight report refuses the run: " and the
// first blocking finding, in the user's language. Empty when nothing blocks.
std::string refusalLine(const PreflightReport& report);

// The members the report adds to a report for scripts: "database_type", "connection",
// "database_version" and "version_after_update" (null when unknown), "findings" (objects with
// "check", "subject" (null when none), "result", "blocking" and "detail", in English whatever the
// user's language) and "attachments"
// (objects with "id", "user", "remote_address", "remote_process", "remote_pid" and "since",
// null when unknown).
void addPreflightMembers(platform::text::Json& object, const PreflightReport& report);

// The findings and the attachments alone: {"findings": [...], "attachments": [...]}, for the
// report of a run.
platform::text::Json preflightSummaryJson(const PreflightReport& report);

} // namespace update::safety
