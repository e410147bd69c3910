/*
 * Drives the update-db program from parsed options to an exit status. runUpdateDb checks the
 * registry stores, then, except for a rehearsal, lets recoverBeforeStart try the update lock and
 * record its findings. It then dispatches to exactly one mode: history, restore, dry run,
 * preflight, or a run, which for a rehearsal works on a copy. A run goes through prepareRun, which
 * loads the package and database state into the RunContext, and then runUpdate. runUpdate plans
 * the run, takes the lock through GuardedRun, builds the pre-flight report under that lock, takes
 * the snapshot, runs the update, closes the journal and saves the log. Every mode shares the
 * RunContext, whose UpdaterState fillRunState fills, and each mode closes the context's
 * connections before it returns. When output.report is set, each path leaves its JSON report
 * there.
 */
#include "tools/update-db/UpdateDb.h"

#include "platform/cli/ToolIo.h"
#include "platform/db/ConnectionString.h"
#include "platform/os/Os.h"
#include "platform/text/Messages.h"
#include "tools/update-db/History.h"
#include "update/connect/uValList.h"
#include "update/console/Passwords.h"
#include "update/console/RunLogFile.h"
#include "update/engine/DbUpdate.h"
#include "update/engine/DryRun.h"
#include "update/engine/RunDialect.h"
#include "update/run/DatabaseVersion.h"
#include "update/run/ExposedConnection.h"
#include "update/run/LoadConfiguration.h"
#include "update/run/RegistryStoreCheck.h"
#include "update/run/RunConnection.h"
#include "update/run/UpdatePlan.h"
#include "update/safety/Restore.h"
#include "update/safety/RunSafety.h"
#include "update/safety/Snapshot.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tools::updatedb {

namespace {

using platform::text::tr;
using update::run::RunContext;

// Falls back to the numeric effective user id when the password database has no entry for it or
// the entry has no name.
std::string effectiveUserName() {
    if (const passwd* entry = getpwuid(geteuid()); entry != nullptr && entry->pw_name != nullptr) {
        return entry->pw_name;
    }
    return std::to_string(geteuid());
}

// Fills the run state as the login does.
void fillRunState(RunContext& context, const Options& options, const std::string& password) {
    // The chosen password is set as the connection string's Password value, so a password from
    // --db-password-file or UPDATE_DB_PASSWORD is carried into the connection strings stored
    // below.
    update::connect::TValList parameters;
    parameters.ParseText(options.connection);
    parameters.SetValue("Password", password);
    update::run::TBaseState& state = context.UpdaterState;
    state.SelectedConnectionString = parameters.BuildText();
    state.RunConnectionString = state.SelectedConnectionString;
    state.SqlUserName = parameters.GetValue("User Id");
    state.SqlPassword = password;
    // The name recorded for the run defaults to the effective user; it is independent of the
    // database login read from "User Id".
    state.UserName = options.user ? *options.user : effectiveUserName();
    // databaseTypeOf throws UsageError when the provider is unknown and no --type was given.
    context.DatabaseType = options.type ? *options.type : databaseTypeOf(options.connection);
    context.LogCheckErrors = options.logCheckErrors;
}

// Saves the run log to the file of --log, when one is given. False when it cannot be written
// (the reason is told).
bool saveLog(const Options& options, update::run::Host& host, std::ostream& err) {
    // When no --log was given there is nothing to save, and that counts as success.
    if (!options.log) {
        return true;
    }
    try {
        update::console::saveRunLog(host.logLines(), *options.log);
    } catch (const std::exception& error) {
        err << "update-db: " << error.what() << '\n';
        return false;
    }
    return true;
}

} // namespace

// Provider-based detection never yields INTRBASE; that type is only reached through --type. The
// final throw covers a provider value outside the three cases of the switch.
std::string databaseTypeOf(const std::string& connectionString) {
    try {
        switch (platform::db::providerOf(connectionString)) {
        case platform::db::Provider::Firebird:
            return "FIREBIRD";
        case platform::db::Provider::MsSql:
            return "MSSQL";
        case platform::db::Provider::Oracle:
            return "ORACLE";
        }
    } catch (const platform::db::DbError& error) {
        throw UsageError(tr("%s; give --type or a known Provider", {error.what()}));
    }
    throw UsageError(tr("unknown provider"));
}

// An empty result means the database update is enabled. Otherwise the result is the database
// caption joined with the plan's reason, ready to be printed.
std::string refusalReason(const RunContext& context) {
    const update::run::UpdatePlan plan = update::run::planUpdate(context);
    if (plan.database.enabled) {
        return {};
    }
    return update::run::captionWithReason(update::run::kDatabaseCaption, plan.database.reason);
}

// The sources are tried in a fixed order: the password file, then UPDATE_DB_PASSWORD, then the
// connection string. Only the last source sets the warning flag, and only when the value it finds
// is not empty.
Password databasePassword(const Options& options) {
    if (options.passwordFile) {
        try {
            return {update::console::readPasswordFile(*options.passwordFile), false};
        } catch (const update::console::PasswordError& error) {
            // A password file that cannot be read is reported as bad usage.
            throw UsageError(error.what());
        }
    }
    if (const auto value = platform::os::environment("UPDATE_DB_PASSWORD")) {
        return {*value, false};
    }
    update::connect::TValList parameters;
    parameters.ParseText(options.connection);
    const std::string value = parameters.GetValue("Password");
    return {value, !value.empty()};
}

// Returns nothing when the run is ready. It returns kExitUsage when the package has no
// configuration file or LoadConfiguration fails, and kExitRefused when the database cannot be
// opened; in that case openError, when given, receives the driver's message.
std::optional<int> prepareRun(RunContext& context, const Options& options, std::ostream& err,
                              std::string* openError) {
    // The folder is made absolute and ends with a delimiter, so the configuration file name can be
    // appended directly: a package "pkg" in /home/x gives "/home/x/pkg/" followed by
    // kConfigFileName.
    const std::string folder =
        platform::os::withTrailingDelimiter(std::filesystem::absolute(options.package).string());
    if (!platform::os::fileExists(folder + update::run::kConfigFileName)) {
        err << "update-db: "
            << tr("the package folder %s holds no %s", {folder, update::run::kConfigFileName})
            << '\n';
        return kExitUsage;
    }
    const Password password = databasePassword(options);
    if (password.fromConnectionString) {
        err << "update-db: "
            << tr("warning: the database password stands in the connection string, where every "
                  "local user can read it in the process list; use --db-password-file or "
                  "UPDATE_DB_PASSWORD")
            << '\n';
    }
    // The lambda captures folder by value, so programFolder stays valid after this function
    // returns.
    context.programFolder = [folder] { return folder; };
    fillRunState(context, options, password.value);
    try {
        if (!update::run::LoadConfiguration(context)) {
            return kExitUsage;
        }
    } catch (const platform::db::DbError& error) {
        err << "update-db: " << tr("cannot open the database: %s", {error.what()}) << '\n';
        if (openError != nullptr) {
            *openError = error.what();
        }
        return kExitRefused;
    }
    const update::run::TBaseState& state = context.UpdaterState;
    // This line is built only after LoadConfiguration has succeeded, which is why it can show both
    // the current version and the version after the update.
    context.host.showInformation("Версия базы данных: " + state.CurrentDbVersion +
                                     ", версия после обновления: " + state.ResultDbVersion,
                                 true);
    return std::nullopt;
}

namespace {

using update::safety::Purpose;
using update::safety::RunSafety;

// Without options the snapshot settings stay default-constructed; recoverBeforeStart calls it that
// way for the Look purpose. The same tell lambda fills both callback slots of the settings.
RunSafety::Settings safetySettings(Purpose purpose, std::ostream& err,
                                   const Options* options = nullptr,
                                   update::run::Host* host = nullptr) {
    const auto tell = [&err](const std::string& report) {
        err << "update-db: " << report << std::endl;
    };
    update::safety::SnapshotSettings snapshot;
    if (options != nullptr) {
        snapshot = options->safety.snapshot();
    }
    return {"update-db", purpose, false, tell, snapshot, host, tell};
}

// The pre-flight report's request as the options shape it: the attachments let through, and the
// room for the snapshot that the run will take.
update::safety::PreflightRequest preflightRequest(const Options& options,
                                                  const update::safety::StartFindings& start) {
    return update::safety::preflightRequest("update-db", options.safety.snapshot(),
                                            options.safety.allowAttached, start);
}

// Every start first tries the update lock, and when it is free repairs what an interrupted run
// left on the database; start receives what it found. Nothing, or the exit status when the start
// is refused: 3 when the database cannot be reached, 5 when an interrupted run cannot be
// recovered (--preflight goes on to report it).
std::optional<int> recoverBeforeStart(RunContext& context, const Options& options,
                                      const Output& output, update::safety::StartFindings& start) {
    // A package that cannot be run is told before anything opens the database.
    if (!options.history && !options.restore &&
        !platform::os::fileExists(platform::os::withTrailingDelimiter(options.package) +
                                  update::run::kConfigFileName)) {
        // A package without a configuration file returns here before any connection is made, so
        // that prepareRun later reports the missing file with its usage status.
        return std::nullopt;
    }
    // fillRunState sets DatabaseType and the connection string that runConnectionString reads just
    // below.
    fillRunState(context, options, databasePassword(options).value);
    RunSafety look(*context.factory, safetySettings(Purpose::Look, output.err));
    try {
        look.enter(context.DatabaseType, update::run::runConnectionString(context));
    } catch (const update::safety::SafetyRefusal& refusal) {
        // The findings are kept even when the start is refused, so a preflight can go on and
        // report them instead of stopping here.
        start = look.started();
        if (options.safety.preflight) {
            return std::nullopt;
        }
        output.err << "update-db: " << refusal.what() << '\n';
        return kExitRefusedForSafety;
    }
    start = look.started();
    // A restore is refused by its own lock when others hold the file.
    if (start.lock == update::safety::LockFound::Unreachable && !options.restore) {
        // The server or the login refused the lock's connection: the run's would fare no
        // better, and would wait as long again for a server that never answers.
        output.err << "update-db: " << tr("cannot open the database: %s", {start.lockDetail.shown})
                   << '\n';
        // Status 3 is returned here before any mode begins; runUpdateDb passes it to
        // refusedAtStart.
        return kExitRefused;
    }
    return std::nullopt;
}

// The update holds the lock and writes its journal from here to its end.
struct GuardedRun {
    GuardedRun(RunContext& run, std::ostream& err, const Options& options)
        : context(run),
          safety(*run.factory, safetySettings(Purpose::Update, err, &options, &run.host)) {}
    // The context outlives this guard, so clearing events keeps it from pointing at the RunSafety
    // destroyed with the guard.
    ~GuardedRun() { context.events = nullptr; }
    GuardedRun(const GuardedRun&) = delete;
    GuardedRun& operator=(const GuardedRun&) = delete;

    // events is set only after enter has succeeded; when enter throws, the context keeps its
    // earlier events pointer.
    void start() {
        safety.enter(context.DatabaseType, update::run::runConnectionString(context));
        context.events = &safety;
    }

    RunContext& context;
    RunSafety safety;
};

} // namespace

int runUpdate(RunContext& context, const Options& options, std::ostream& err,
              update::console::RunReport& report, const StartedRun& started) {
    update::run::Host& host = context.host;
    // The report gets the unchanged version and a "not run" db kind before any early return, so a
    // refused run still reports both.
    report.versionBefore = update::console::knownVersion(context.UpdaterState.CurrentDbVersion);
    report.versionAfter = report.versionBefore;
    report.kinds = {{"db", false, "not run"}};
    // A database whose update is disabled ends here before the lock is taken, with
    // kExitNothingToRun.
    if (const std::string reason = refusalReason(context); !reason.empty()) {
        context.connections.closeAll();
        err << "update-db: " << reason << '\n';
        return kExitNothingToRun;
    }
    GuardedRun guarded(context, err, options);
    try {
        guarded.start();
    } catch (const update::safety::SafetyRefusal& refusal) {
        context.connections.closeAll();
        err << "update-db: " << refusal.what() << '\n';
        return kExitRefusedForSafety;
    }
    // The pre-flight report, under the lock: what it finds cannot change before the run starts.
    update::safety::PreflightRequest request = preflightRequest(options, guarded.safety.started());
    // The recovery found by recoverBeforeStart and, for a rehearsal, the original database's
    // attachments are carried into the report made under the lock.
    request.start.recovered = started.start.recovered;
    request.original = started.original;
    const update::safety::PreflightReport preflight =
        update::safety::makePreflight(context, request);
    err << update::safety::preflightText(preflight) << std::flush;
    report.preflight = update::safety::preflightSummaryJson(preflight);
    // Any status other than success from the pre-flight report becomes the exit status, and the
    // journal is finished with the refusal as its note.
    if (preflight.status != kExitSuccess) {
        context.connections.closeAll();
        if (const std::string refusal = update::safety::refusalLine(preflight); !refusal.empty()) {
            err << "update-db: " << refusal << '\n';
        }
        guarded.safety.finish("refused by the pre-flight report");
        return preflight.status;
    }
    try {
        // The snapshot before the first change, once the pre-flight report lets the run go.
        guarded.safety.takeSnapshot();
    } catch (const update::safety::SafetyRefusal& refusal) {
        context.connections.closeAll();
        err << "update-db: " << refusal.what() << '\n';
        return kExitRefusedForSafety;
    }
    // The summary is added only when the safety object holds a snapshot.
    if (const auto& snapshot = guarded.safety.snapshot()) {
        report.snapshot = update::safety::snapshotSummary(*snapshot);
    }
    const bool succeeded = update::engine::runDatabaseUpdateAlone(context);
    report.kinds = {{"db", true, succeeded ? "succeeded" : "failed"}};
    report.versionAfter = update::console::versionNow(context);
    // A note returned by finish, or an exception thrown by it, turns even a successful update into
    // kExitFailed.
    int status = succeeded ? kExitSuccess : kExitFailed;
    try {
        if (const std::string note = guarded.safety.finish("exit status " + std::to_string(status));
            !note.empty()) {
            err << "update-db: " << note << '\n';
            status = kExitFailed;
        }
    } catch (const std::exception& error) {
        err << "update-db: " << error.what() << '\n';
        status = kExitFailed;
    }
    // A log that cannot be written fails the run whatever the update's outcome, and the report
    // then names no log file.
    if (!saveLog(options, host, err)) {
        return kExitFailed;
    }
    if (options.log) {
        report.logFile = *options.log;
    }
    return status;
}

namespace {

int runHistory(RunContext& context, const Options& options, const Output& output) {
    const Password password = databasePassword(options);
    fillRunState(context, options, password.value);
    std::vector<HistoryRow> rows;
    try {
        // Opens the run's connection again from the state filled above; readHistory throws DbError
        // for a failed read.
        rows = readHistory(update::run::reopenRunConnection(context));
    } catch (const platform::db::DbError& error) {
        context.connections.closeAll();
        output.err << "update-db: " << tr("cannot read BO_VERSION: %s", {error.what()}) << '\n';
        if (output.report != nullptr) {
            *output.report = update::console::reportHeader("update-db", "history", kExitRefused);
        }
        return kExitRefused;
    }
    context.connections.closeAll();
    output.out << formatHistory(rows, output.terminal) << std::flush;
    // The status follows the stream's state after the flush, so history written to a closed or
    // full standard output ends with kExitFailed.
    const int status = output.out ? kExitSuccess : kExitFailed;
    if (output.report != nullptr) {
        *output.report = historyJson(rows, status);
    }
    return status;
}

// The report of a dry run for scripts: the header, the database, the kinds and why they
// would not run, and what the database update would do.
platform::text::Json dryRunJson(const RunContext& context, const update::run::UpdatePlan& plan,
                                const update::engine::DryRunReport* dryRun, const Options& options,
                                int status) {
    using platform::text::Json;
    // The reason is null in the JSON when the kind would run, and the given text otherwise.
    const auto kind = [](const char* name, bool wouldRun, const std::string& reason) {
        return Json::object()
            .set("kind", name)
            .set("would_run", wouldRun)
            .set("reason", wouldRun ? Json() : Json(reason));
    };
    Json report = update::console::reportHeader("update-db", "dry-run", status);
    report.set("database_type", context.DatabaseType)
        .set("connection",
             update::engine::maskedConnectionString(context.UpdaterState.RunConnectionString))
        .set("database_version",
             update::console::knownVersion(context.UpdaterState.CurrentDbVersion))
        .set("version_after_update", context.UpdaterState.ResultDbVersion)
        .set("kinds", Json::array()
                          .push(kind("db", plan.database.enabled, plan.database.reason))
                          .push(kind("transfer", false, "not run by update-db"))
                          .push(kind("settings", false, "not run by update-db")))
        .set("dry_run", dryRun != nullptr ? update::engine::dryRunJson(*dryRun) : Json())
        .set("sql_file", options.sql ? Json(*options.sql) : Json());
    return report;
}

int runDryRun(RunContext& context, const Options& options, const Output& output) {
    // The wrapper replaces context.factory from here on, so every connection that prepareRun and
    // the dry run open comes through readOnly.
    update::engine::ReadOnlyFactory readOnly(*context.factory);
    context.factory = &readOnly;
    // Stores the report, when one is wanted, and passes the status through, so every return below
    // is a single expression.
    const auto finish = [&output](int status, platform::text::Json report) {
        if (output.report != nullptr) {
            *output.report = std::move(report);
        }
        return status;
    };
    if (const auto status = prepareRun(context, options, output.err)) {
        return finish(*status, update::console::reportHeader("update-db", "dry-run", *status));
    }
    std::ostream& out = output.out;
    out << tr("Dry run: nothing is changed.") << '\n'
        << tr("Database: %s %s",
              {context.DatabaseType,
               update::engine::maskedConnectionString(context.UpdaterState.RunConnectionString)})
        << '\n'
        << tr("Plan:") << '\n';
    const update::run::UpdatePlan plan = update::run::planUpdate(context);
    out << "  " << update::run::kDatabaseCaption << ": "
        << (plan.database.enabled ? tr("would run")
                                  : tr("would not run (%s)", {plan.database.reason}))
        << "\n  " << update::run::kTransferCaption << ": " << tr("not run by update-db") << "\n  "
        << update::run::kSettingsCaption << ": " << tr("not run by update-db") << '\n';
    // When the update is disabled, the plan is printed and the report has null for dry_run.
    if (!plan.database.enabled) {
        context.connections.closeAll();
        out << std::flush;
        return finish(kExitNothingToRun,
                      dryRunJson(context, plan, nullptr, options, kExitNothingToRun));
    }
    update::engine::DryRunReport report;
    // A non-empty text means the dry run stopped; the partly filled report still goes into the
    // JSON.
    if (const std::string stopped =
            update::engine::dryRunDatabaseUpdateAlone(context, out, options.sql, report);
        !stopped.empty()) {
        output.err << "update-db: " << stopped << '\n';
        return finish(kExitFailed, dryRunJson(context, plan, &report, options, kExitFailed));
    }
    const int status = out ? kExitSuccess : kExitFailed;
    return finish(status, dryRunJson(context, plan, &report, options, status));
}

int runPreflight(RunContext& context, const Options& options, const Output& output,
                 const update::safety::StartFindings& start) {
    update::safety::PreflightReport report;
    std::string openError;
    // kExitRefused does not end the preflight: it becomes a report on an unreachable database,
    // made from the open error. Every other status ends the preflight with a bare header.
    if (const auto status = prepareRun(context, options, output.err, &openError)) {
        if (*status != kExitRefused) {
            if (output.report != nullptr) {
                *output.report = update::console::reportHeader("update-db", "preflight", *status);
            }
            return *status;
        }
        report = update::safety::unreachableReport(
            "update-db", context.DatabaseType, context.UpdaterState.RunConnectionString, openError);
    } else {
        update::safety::PreflightRequest request = preflightRequest(options, start);
        // The nothing-to-run reason from the plan is passed to the report.
        request.nothingToRun = refusalReason(context);
        report = update::safety::makePreflight(context, request);
        context.connections.closeAll();
    }
    output.out << update::safety::preflightText(report) << std::flush;
    // The report's own status is used unless writing to standard output failed.
    const int status = output.out ? report.status : kExitFailed;
    if (output.report != nullptr) {
        *output.report = update::console::reportHeader("update-db", "preflight", status);
        update::safety::addPreflightMembers(*output.report, report);
    }
    return status;
}

// The end of a start refused before its mode began: the report for scripts of that mode, and
// for a run its summary line.
int refusedAtStart(const RunContext& context, const Options& options, const Output& output,
                   int status, const update::safety::StartFindings& start) {
    // History and dry run get the header of their mode, and a preflight gets its own header with
    // the unreachable report. Any other start gets the run's summary line and report, restore
    // included.
    const char* mode = options.history ? "history" : options.dryRun ? "dry-run" : nullptr;
    if (mode != nullptr || options.safety.preflight) {
        if (output.report != nullptr) {
            *output.report = update::console::reportHeader(
                "update-db", options.safety.preflight ? "preflight" : mode, status);
        }
        if (options.safety.preflight) {
            // The report uses the English text of the lock's detail, while recoverBeforeStart
            // printed the shown text.
            const update::safety::PreflightReport report = update::safety::unreachableReport(
                "update-db", context.DatabaseType, context.UpdaterState.RunConnectionString,
                start.lockDetail.english);
            output.out << update::safety::preflightText(report) << std::flush;
            if (output.report != nullptr) {
                update::safety::addPreflightMembers(*output.report, report);
            }
        }
        return status;
    }
    update::console::RunReport report;
    report.program = "update-db";
    report.status = status;
    report.kinds = {{"db", false, "not run"}};
    output.err << update::console::summaryLine(report) << '\n';
    if (output.report != nullptr) {
        *output.report = update::console::reportJson(report);
    }
    return status;
}

} // namespace

namespace {

// update-db --restore: the snapshot put back over the database, under the update lock and a
// journal of its own.
int runRestore(RunContext& context, const Options& options, const Output& output) {
    using update::safety::SnapshotError;
    const auto finish = [&output](int status, platform::text::Json report) {
        if (output.report != nullptr) {
            *output.report = std::move(report);
        }
        return status;
    };
    platform::text::Json report = update::console::reportHeader("update-db", "restore", 0);
    fillRunState(context, options, databasePassword(options).value);
    const std::string connection = update::run::runConnectionString(context);
    const std::string identity = update::safety::databaseIdentity(context.DatabaseType, connection);
    // For MSSQL the snapshot is looked for in the default folder; --snapshot-dir is passed only
    // for other types.
    const bool msSql =
        update::engine::dialectOf(context.DatabaseType) == update::engine::Dialect::MsSql;
    update::safety::SnapshotInfo snapshot;
    try {
        snapshot = update::safety::findSnapshot(
            *options.restore,
            update::safety::snapshotFolder(msSql ? std::nullopt : options.safety.snapshotDir),
            identity);
    } catch (const SnapshotError& error) {
        output.err << "update-db: " << error.what() << '\n';
        // A snapshot that cannot be found ends the restore with the usage status, before the lock
        // is taken.
        return finish(kExitUsage,
                      update::console::reportHeader("update-db", "restore", kExitUsage));
    }
    const auto withSnapshot = [&](int status) {
        return update::console::reportHeader("update-db", "restore", status)
            .set("database", identity)
            .set("snapshot",
                 update::console::snapshotJson(update::safety::snapshotSummary(snapshot)));
    };
    // The restore uses the Update purpose and the snapshot settings of the options, but no host.
    RunSafety safety(*context.factory, safetySettings(Purpose::Update, output.err, &options));
    int status = kExitSuccess;
    try {
        safety.enter(context.DatabaseType, connection);
        // Each progress text of the restore is printed on standard error as it comes.
        safety.restore(snapshot, {[&output](const std::string& text) {
                                      output.err << "update-db: " << text << '\n';
                                  },
                                  {}});
        output.err << "update-db: "
                   << tr("the database is restored: it holds version %s, as when the snapshot "
                         "was taken (%s)",
                         {snapshot.version, snapshot.taken})
                   << '\n';
    } catch (const update::safety::SafetyRefusal& refusal) {
        output.err << "update-db: " << tr("no restore: %s", {refusal.what()}) << '\n';
        status = kExitRefusedForSafety;
    } catch (const update::safety::RestoreError& error) {
        output.err << "update-db: " << tr("the restore failed: %s", {error.what()}) << '\n';
        status = kExitFailed;
    }
    // The journal is finished after success and after either failure alike, with "restored" or the
    // exit status as its note.
    try {
        safety.finish(status == kExitSuccess ? "restored"
                                             : "exit status " + std::to_string(status));
    } catch (const std::exception& error) {
        output.err << "update-db: " << error.what() << '\n';
        status = kExitFailed;
    }
    // The report names the database and the snapshot whatever the status.
    return finish(status, withSnapshot(status));
}

// A run that takes a snapshot of an MSSQL database names its folder.
void requireMsSqlSnapshotFolder(const Options& options) {
    // Only a plain run and a preflight are checked, since only those go on to take a snapshot.
    if (!options.history && !options.dryRun && !options.rehearse && !options.restore) {
        update::safety::requireSnapshotFolder(
            options.safety, options.type ? *options.type : databaseTypeOf(options.connection));
    }
}

} // namespace

// Everything runs in a fixed order: the MSSQL snapshot folder check, the registry stores, the
// saved-connection warning, the lock and recovery, then the one mode chosen.
int runUpdateDb(const Options& options, update::run::Host& host, const Output& output) {
    requireMsSqlSnapshotFolder(options);
    // The run reads install folders and preferences from the machine's keys.
    if (const std::string problems =
            update::run::refusedRegistryStores({platform::registry::Root::LocalMachine});
        !problems.empty()) {
        output.err << "update-db: " << problems << '\n';
        return kExitFailed;
    }
    if (const std::string warning = update::run::savedConnectionWarning(); !warning.empty()) {
        output.err << "update-db: " << warning << '\n';
    }
    RunContext context(host);
    StartedRun start;
    // A rehearsal leaves the original alone: its run on the copy locks and journals the copy.
    if (!options.rehearse) {
        if (const auto status = recoverBeforeStart(context, options, output, start.start)) {
            return refusedAtStart(context, options, output, *status, start.start);
        }
    }
    // parseOptions lets at most one of these modes through, so the order of these tests only
    // decides which function runs.
    if (options.history) {
        return runHistory(context, options, output);
    }
    if (options.restore) {
        return runRestore(context, options, output);
    }
    if (options.dryRun) {
        return runDryRun(context, options, output);
    }
    if (options.safety.preflight) {
        return runPreflight(context, options, output, start.start);
    }
    // The time taken covers preparing the run as well as the run itself, or the whole rehearsal.
    const auto started = std::chrono::steady_clock::now();
    update::console::RunReport report;
    report.program = "update-db";
    if (options.rehearse) {
        report.status = runRehearsal(context, options, output, report);
    } else if (const auto status = prepareRun(context, options, output.err)) {
        report.status = *status;
    } else {
        report.status = runUpdate(context, options, output.err, report, start);
    }
    report.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Standard output is flushed first, so when both streams reach the same terminal the summary
    // line comes after everything the run printed.
    output.out.flush();
    output.err << update::console::summaryLine(report) << '\n';
    if (output.report != nullptr) {
        *output.report = update::console::reportJson(report);
    }
    return report.status;
}

} // namespace tools::updatedb
