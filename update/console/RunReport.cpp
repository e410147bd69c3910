#include "update/console/RunReport.h"

#include "platform/db/Connection.h"
#include "update/run/DatabaseVersion.h"
#include "update/run/RunConnection.h"

#include <cmath>
#include <cstdio>

namespace update::console {

namespace {

using platform::text::Json;

std::string versionText(const std::string& version) {
    return version.empty() ? "unknown" : version;
}

Json versionJson(const std::string& version) {
    return version.empty() ? Json() : Json(version);
}

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

} // namespace

std::string outcomeOf(int status) {
    switch (status) {
    case 0:
        return "succeeded";
    case 1:
        return "failed";
    case 2:
        return "unusable";
    case 3:
        return "refused";
    case 4:
        return "nothing to run";
    case 5:
        return "refused for safety";
    default:
        return "status " + std::to_string(status);
    }
}

Json reportHeader(const std::string& program, const std::string& mode, int status) {
    return Json::object()
        .set("program", program)
        .set("mode", mode)
        .set("status", status)
        .set("outcome", outcomeOf(status));
}

std::string summaryLine(const RunReport& report) {
    const std::string outcome =
        outcomeOf(report.status) + " (exit status " + std::to_string(report.status) + ")";
    const std::string versions =
        versionText(report.versionBefore) + " -> " + versionText(report.versionAfter);
    const std::string log = report.logFile ? "run log " + *report.logFile : "no run log file";
    if (report.rehearsalOf.empty()) {
        return report.program + ": " + outcome + ": database version " + versions + ", " +
               secondsText(report.seconds) + ", " + log;
    }
    return report.program + ": rehearsal on a copy of " + report.rehearsalOf + ": " + outcome +
           ": version " + versions + " on the copy, " + secondsText(report.seconds) + ", " + log +
           "; " + report.rehearsalOf + " was not changed";
}

Json snapshotJson(const SnapshotSummary& snapshot) {
    return Json::object()
        .set("path", snapshot.path)
        .set("size", static_cast<std::int64_t>(snapshot.size))
        .set("sha256", snapshot.sha256.empty() ? Json() : Json(snapshot.sha256))
        .set("version", snapshot.version)
        .set("taken", snapshot.taken);
}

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
    json.set("version_before", versionJson(report.versionBefore))
        .set("version_after", versionJson(report.versionAfter))
        .set("seconds", std::round(report.seconds * 1000.0) / 1000.0)
        .set("run_log", report.logFile ? Json(*report.logFile) : Json())
        .set("rehearsal_of", report.rehearsalOf.empty() ? Json() : Json(report.rehearsalOf))
        .set("kinds", kinds)
        .set("snapshot", report.snapshot ? snapshotJson(*report.snapshot) : Json());
    return json;
}

std::string knownVersion(const std::string& version) {
    return version == run::kUndefinedDbVersion ? std::string() : version;
}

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
        now.clear();
    }
    state.CurrentDbVersion = version;
    state.NextVersionId = nextId;
    return now;
}

} // namespace update::console
