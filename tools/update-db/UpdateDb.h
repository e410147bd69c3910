#pragma once

// update-db: the database update of a release package run against one database, without the
// wizard. The package folder plays the program folder; the run state is filled as the login
// fills it; the version gating of updcfg.xml decides whether the database is updated.

#include "platform/cli/ToolOptions.h"
#include "platform/text/Json.h"
#include "tools/update-db/Options.h"
#include "update/console/RunReport.h"
#include "update/run/RunContext.h"
#include "update/safety/Preflight.h"

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace tools::updatedb {

// Exit statuses: kExitRefused when the database cannot be opened, kExitNothingToRun when the
// version gating refuses it, kExitRefusedForSafety when another update holds it.
using platform::cli::kExitFailed;
using platform::cli::kExitNothingToRun;
using platform::cli::kExitRefused;
using platform::cli::kExitRefusedForSafety;
using platform::cli::kExitSuccess;
using platform::cli::kExitUsage;

// The database type a connection string's provider stands for. Throws UsageError for a
// connection string without a known provider.
std::string databaseTypeOf(const std::string& connectionString);

// Why the version gating refuses the database, or the empty text when it lets it through:
// the reasons the update page appends to the caption "Обновление базы данных".
std::string refusalReason(const update::run::RunContext& context);

// The password from the file (a trailing line break removed), UPDATE_DB_PASSWORD or the
// connection string, and whether it came from the connection string.
struct Password {
    std::string value;
    bool fromConnectionString = false;
};
Password databasePassword(const Options& options);

// Where the tool writes besides the host: reports (the history, the dry run, the rehearsal's
// changes) to out, warnings, errors and the summary line to err; terminal: out is a terminal.
// report receives the report for scripts that --json writes.
struct Output {
    std::ostream& out;
    std::ostream& err;
    bool terminal = false;
    platform::text::Json* report = nullptr;
};

// Checks the package, fills the run state as the login fills it and loads the configuration
// (which reads the database version). Nothing, or the exit status when the tool stops here;
// openError receives the database's message when it cannot be opened (status 3).
std::optional<int> prepareRun(update::run::RunContext& context, const Options& options,
                              std::ostream& err, std::string* openError = nullptr);

// What the start of the tool found before a run (the update lock tried, an interrupted run
// recovered), and for a rehearsal the attachments of the original database.
struct StartedRun {
    update::safety::StartFindings start;
    std::optional<update::safety::OriginalAttachments> original;
};

// The version gating, then under the update lock and its journal (update/safety) the pre-flight
// report, which refuses the run on a blocking finding, and the database update of the prepared
// run, its outcome shown and its log saved; the versions before and after, the pre-flight
// findings and the log file go into report. Returns the exit status (5 when another run holds
// the database or the pre-flight report refuses the run).
int runUpdate(update::run::RunContext& context, const Options& options, std::ostream& err,
              update::console::RunReport& report, const StartedRun& started);

// The update on a temporary copy of the Firebird database file, followed by what changed in
// the copy (Rehearsal.cpp); the run on the copy goes into report, its pre-flight report listing
// the original's other attachments without being refused by them. Returns the exit status.
int runRehearsal(update::run::RunContext& context, const Options& options, const Output& output,
                 update::console::RunReport& report);

// Runs the whole tool. Returns the exit status.
int runUpdateDb(const Options& options, update::run::Host& host, const Output& output);

} // namespace tools::updatedb
