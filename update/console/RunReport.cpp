/*
 * Builds the summary line that ends a run and the JSON report for scripts, both from a RunReport.
 * The outcome table is shared: outcomeOf keeps its words untranslated for scripts, and outcomeText
 * passes them through tr for sentences. An unknown version is an empty string, shown as the
 * translated "unknown" in text and as null in JSON. versionNow reads the database version on the
 * run's connection and then puts back the run state's version fields, so a run can ask for it
 * without changing its own state.
 */
#include "update/console/RunReport.h"

#include "platform/db/Connection.h"
#include "platform/text/Messages.h"
#include "update/run/DatabaseVersion.h"
#include "update/run/RunConnection.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace update::console {

namespace {

using platform::text::Json;
using platform::text::tr;
using platform::text::trNoop;

// The outcome of each exit status, by its number.
constexpr const char* kOutcomes[] = {trNoop("succeeded"),      trNoop("failed"),
                                     trNoop("unusable"),       trNoop("refused"),
                                     trNoop("nothing to run"), trNoop("refused for safety")};

// An empty version means unknown (see knownVersion), so the sentence shows the translated word
// instead of a blank.
std::string versionText(const std::string& version) {
    return version.empty() ? tr("unknown") : version;
}

Json versionJson(const std::string& version) {
    return version.empty() ? Json() : Json(version);
}

// One decimal place, rounded by printf: 2.36 seconds prints as "2.4" before tr builds the seconds
// text around it.
std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return tr("%s s", {text});
}

// The file of the run log as the summary line names it.
std::string logText(const std::optional<std::string>& logFile) {
    if (!logFile) {
        return tr("no run log file");
    }
    // "-" is the path saveRunLog takes as standard output, so the line names the stream rather
    // than a dash.
    return tr("run log %s", {*logFile == "-" ? tr("standard output") : *logFile});
}

} // namespace

// Statuses 0 to 5 index the six-entry table; anything else, such as 7 or -1, falls back to "status
// 7" or "status -1", untranslated.
std::string outcomeOf(int status) {
    if (status >= 0 && status < static_cast<int>(std::size(kOutcomes))) {
        return kOutcomes[status];
    }
    return "status " + std::to_string(status);
}

Json reportHeader(const std::string& program, const std::string& mode, int status) {
    return Json::object()
        .set("program", program)
        .set("mode", mode)
        .set("status", status)
        .set("outcome", outcomeOf(status));
}

// Same range test as outcomeOf, translated: status 4 gives "nothing to run" in the user's
// language, and 9 gives the translated "status 9".
std::string outcomeText(int status) {
    if (status >= 0 && status < static_cast<int>(std::size(kOutcomes))) {
        return tr(kOutcomes[status]);
    }
    return tr("status %s", {std::to_string(status)});
}

std::string summaryLine(const RunReport& report) {
    const std::string status = std::to_string(report.status);
    const std::string before = versionText(report.versionBefore);
    const std::string after = versionText(report.versionAfter);
    const std::string seconds = secondsText(report.seconds);
    const std::string log = logText(report.logFile);
    // An empty rehearsalOf marks a real run. Otherwise the line names the copied database twice,
    // the second time to say it was left unchanged.
    if (report.rehearsalOf.empty()) {
        return report.program + ": " +
               tr("%s (exit status %s): database version %s -> %s, %s, %s",
                  {outcomeText(report.status), status, before, after, seconds, log});
    }
    return report.program + ": " +
           tr("rehearsal on a copy of %s: %s (exit status %s): version %s -> %s on the copy, %s, "
              "%s; %s was not changed",
              {report.rehearsalOf, outcomeText(report.status), status, before, after, seconds, log,
               report.rehearsalOf});
}

Json snapshotJson(const SnapshotSummary& snapshot) {
    return Json::object()
        .set("path", snapshot.path)
        .set("size", static_cast<std::int64_t>(snapshot.size))
        .set("sha256", snapshot.sha256.empty() ? Json() : Json(snapshot.sha256))
        .set("version", snapshot.version)
        .set("taken", snapshot.taken);
}

// Kinds keep the order of report.kinds. The mode is "rehearsal" whenever rehearsalOf is set.
Json reportJson(const RunReport& report) {
    Json kinds = Json::array();
    for (const KindOutcome& kind : report.kinds) {
        kinds.push(Json::object()
                       .set("kind", kind.kind)
                       .set("ticked", kind.ticked)
                       .set("result", kind.result));
    }
    Json json = reportHeader(report.program, report.rehearsalOf.empty() ? "run" : "rehearsal",
                             report.status);
    // Seconds are rounded to milliseconds: 1.23456 becomes 1.235.
    json.set("version_before", versionJson(report.versionBefore))
        .set("version_after", versionJson(report.versionAfter))
        .set("seconds", std::round(report.seconds * 1000.0) / 1000.0)
        .set("run_log", !report.logFile          ? Json()
                        : *report.logFile == "-" ? Json("standard output")
                                                 : Json(*report.logFile))
        .set("rehearsal_of", report.rehearsalOf.empty() ? Json() : Json(report.rehearsalOf))
        .set("kinds", kinds)
        .set("preflight", report.preflight)
        .set("snapshot", report.snapshot ? snapshotJson(*report.snapshot) : Json());
    return json;
}

// kUndefinedDbVersion is the run state's marker for no version; reports turn it into the empty
// string that versionText and versionJson treat as unknown.
std::string knownVersion(const std::string& version) {
    return version == run::kUndefinedDbVersion ? std::string() : version;
}

// readDatabaseVersion writes into the run state, so CurrentDbVersion and NextVersionId are saved
// first and restored after both a successful read and a DbError.
std::string versionNow(run::RunContext& context) {
    run::TBaseState& state = context.UpdaterState;
    const std::string version = state.CurrentDbVersion;
    const std::int32_t nextId = state.NextVersionId;
    std::string now;
    try {
        run::readDatabaseVersion(context);
        now = knownVersion(state.CurrentDbVersion);
        run::closeRunConnection(context);
    } catch (const platform::db::DbError&) {
        // A read that fails with DbError gives an empty version, the same value as an unknown one.
        now.clear();
    }
    state.CurrentDbVersion = version;
    state.NextVersionId = nextId;
    return now;
}

} // namespace update::console
