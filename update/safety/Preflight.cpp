/*
 * Assembles the pre-flight report. makePreflight opens a read-only connection of its own and
 * appends findings in a fixed order: database, version, lock, interrupted run, attachments,
 * snapshot room when requested, package files when the update would run, and the registry store.
 * The status comes from all of these findings together. A database that cannot be opened cuts this
 * short through unreachableReport, which has the database finding alone. The lock and
 * interrupted-run findings only word what the program's start recorded in StartFindings.
 * preflightRequest builds the request and adds a snapshot-room check that opens a second read-only
 * connection when it runs.
 */
#include "update/safety/Preflight.h"

#include "platform/text/Messages.h"
#include "update/console/RunReport.h"
#include "update/engine/DryRun.h"
#include "update/engine/RunDialect.h"
#include "update/run/ExposedConnection.h"
#include "update/run/RegistryStoreCheck.h"
#include "update/run/RunConnection.h"
#include "update/safety/Attachments.h"
#include "update/safety/PackageFiles.h"
#include "update/safety/TakeSnapshot.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace update::safety {

namespace {

using platform::text::tr;

// The embedded engine's refusal of a file that an engine of another process holds in a way this
// one cannot share.
constexpr const char* kOtherEngineInstance =
    "Database already opened with engine instance, incompatible with current";

using platform::text::Said;
using platform::text::sayInBoth;

// The finding has no subject; a caller that needs one sets it afterwards, as registryFinding does.
Finding finding(const char* name, FindingResult result, bool blocking, Said detail) {
    return {name, {}, result, blocking, std::move(detail)};
}

// A finding whose detail say() words, in the user's language and in English.
Finding finding(const char* name, FindingResult result, bool blocking,
                const std::function<std::string()>& say) {
    return finding(name, result, blocking, sayInBoth(say));
}

PreflightReport emptyReport(const std::string& program, const std::string& databaseType,
                            const std::string& connectionString) {
    PreflightReport report;
    report.program = program;
    report.databaseType = databaseType;
    // Only the masked form of the connection string goes into the report.
    report.connection = engine::maskedConnectionString(connectionString);
    return report;
}

Finding lockFinding(const StartFindings& start) {
    // Free means this start took the lock and released it. HeldByAnother and Refused pass the
    // start's own detail through, while Unavailable and Unreachable wrap its shown text in a
    // sentence. All four of these block.
    switch (start.lock) {
    case LockFound::Free:
        return finding(check::kLock, FindingResult::Ok, false,
                       [&] { return tr("free (taken and released again by this start)"); });
    case LockFound::TakenHere:
        return finding(check::kLock, FindingResult::Ok, false,
                       [&] { return tr("taken by this run"); });
    case LockFound::HeldByAnother:
    case LockFound::Refused:
        return finding(check::kLock, FindingResult::Problem, true, start.lockDetail);
    case LockFound::Unavailable:
    case LockFound::Unreachable:
        return finding(check::kLock, FindingResult::Problem, true, [&] {
            return tr("the update lock cannot be taken: %s", {start.lockDetail.shown});
        });
    case LockFound::NotTried:
        break;
    }
    // NotTried, and any value the switch does not list, ends here as not checked.
    return finding(check::kLock, FindingResult::NotChecked, false,
                   [&] { return tr("the lock was not tried"); });
}

Finding interruptedRunFinding(const StartFindings& start) {
    // A failed recovery outranks a successful one, and both outrank the lock state; a successful
    // recovery is still a problem, but one that does not block.
    if (!start.recoveryFailed.english.empty()) {
        return finding(check::kInterruptedRun, FindingResult::Problem, true, start.recoveryFailed);
    }
    if (!start.recovered.english.empty()) {
        return finding(check::kInterruptedRun, FindingResult::Problem, false, start.recovered);
    }
    switch (start.lock) {
    case LockFound::Free:
    case LockFound::TakenHere:
        return finding(check::kInterruptedRun, FindingResult::Ok, false,
                       [&] { return tr("the last run on this database was not interrupted"); });
    case LockFound::HeldByAnother:
        return finding(check::kInterruptedRun, FindingResult::NotChecked, false, [&] {
            return tr("the run journal belongs to the update that holds the lock");
        });
    // Refused, Unavailable, Unreachable and NotTried land here: the journal is read only under the
    // lock.
    default:
        return finding(check::kInterruptedRun, FindingResult::NotChecked, false, [&] {
            return tr("the run journal is looked at only under the update lock");
        });
    }
}

// The stores can be read, and the saved connection, whose password anyone who reads it can
// decipher, lies in no store that others can read (a warning: the run does not make it worse).
Finding registryFinding() {
    const std::string refused = run::refusedRegistryStores();
    // A non-empty text names stores that cannot be read, and the finding blocks.
    if (!refused.empty()) {
        return finding(check::kRegistryStore, FindingResult::Problem, true, Said(refused));
    }
    if (const std::optional<run::ExposedConnection> exposed = run::exposedSavedConnection()) {
        char mode[8];
        // The mode is written as at least four octal digits, e.g. 420 prints as 0644.
        std::snprintf(mode, sizeof mode, "%04o", exposed->mode);
        Finding found = finding(check::kRegistryStore, FindingResult::Problem, false, [&] {
            return tr("it holds the product's saved database connection, whose password "
                      "anyone who can read the file can decipher, and other users can read "
                      "it (mode %s); make it private with: %s",
                      {mode, exposed->mend});
        });
        // The subject is the exposed file, so the report points at it rather than at the store in
        // general.
        found.subject = exposed->file;
        return found;
    }
    return finding(check::kRegistryStore, FindingResult::Ok, false, [&] {
        return tr("readable; no store that others can read holds the saved connection");
    });
}

} // namespace

PreflightReport unreachableReport(const std::string& program, const std::string& databaseType,
                                  const std::string& connectionString, const std::string& reason) {
    PreflightReport report = emptyReport(program, databaseType, connectionString);
    report.findings.push_back(finding(check::kDatabase, FindingResult::Problem, true, [&] {
        std::string detail = tr("cannot be opened: %s", {reason});
        // The extra explanation is added only when the engine's message contains the
        // other-instance refusal; any other failure shows the message alone.
        if (reason.find(kOtherEngineInstance) != std::string::npos) {
            detail += " " + tr("(another program holds the database file open with an embedded "
                               "engine of its own: one of another user, or one whose lock "
                               "folder, FIREBIRD_LOCK, is not this program's; stop it, run the "
                               "update as that user with the same lock folder, or reach the "
                               "database through the Firebird server)");
        }
        return detail;
    }));
    report.status = preflightStatus(report.findings);
    return report;
}

PreflightReport makePreflight(run::RunContext& context, const PreflightRequest& request) {
    const run::TBaseState& state = context.UpdaterState;
    // The connection opened is the one runConnectionString derives, while the report names
    // state.RunConnectionString.
    const std::string connectionString = run::runConnectionString(context);
    // The report's own connection lets only reading through.
    engine::ReadOnlyFactory readOnly(*context.factory);
    std::unique_ptr<platform::db::Connection> connection;
    try {
        // Any DbError here returns at once with only the database finding; nothing else is
        // checked.
        connection = readOnly.open(connectionString);
    } catch (const platform::db::DbError& error) {
        return unreachableReport(request.program, context.DatabaseType, state.RunConnectionString,
                                 error.what());
    }
    PreflightReport report =
        emptyReport(request.program, context.DatabaseType, state.RunConnectionString);
    report.databaseVersion = console::knownVersion(state.CurrentDbVersion);
    report.versionAfterUpdate = state.ResultDbVersion;
    std::vector<Finding>& findings = report.findings;
    findings.push_back(finding(check::kDatabase, FindingResult::Ok, false, [&] {
        return tr("reachable; version %s",
                  {report.databaseVersion.empty() ? tr("unknown") : report.databaseVersion});
    }));
    // A gated run still gets the lock, attachment and registry findings but no package-file
    // findings; its version problem does not block on its own.
    if (!request.nothingToRun.english.empty()) {
        findings.push_back(
            finding(check::kVersion, FindingResult::Problem, false, request.nothingToRun));
    } else {
        findings.push_back(finding(check::kVersion, FindingResult::Ok, false, [&] {
            return request.databaseUpdate
                       ? tr("the update takes it to version %s", {state.ResultDbVersion})
                       : tr("the database update does not run");
        }));
    }
    findings.push_back(lockFinding(request.start));
    findings.push_back(interruptedRunFinding(request.start));

    // For a rehearsal, report.attachments is filled only when every attachment was visible, so a
    // partial list is never presented as the whole.
    if (request.original) {
        const OriginalAttachments& original = *request.original;
        if (original.seen) {
            findings.push_back(attachmentsFinding(*original.seen, false, true));
            if (original.seen->allVisible) {
                report.attachments = original.seen->others;
            }
        } else {
            findings.push_back(finding(check::kAttachments, FindingResult::NotChecked, false, [&] {
                return tr("the attachments of the original cannot be read: %s", {original.unread});
            }));
        }
    } else if (engine::dialectOf(context.DatabaseType) == engine::Dialect::Firebird) {
        try {
            const AttachmentsSeen seen = readAttachments(*connection);
            findings.push_back(attachmentsFinding(seen, request.allowAttached));
            if (seen.allVisible) {
                report.attachments = seen.others;
            }
        } catch (const platform::db::DbError& error) {
            findings.push_back(finding(check::kAttachments, FindingResult::NotChecked, false, [&] {
                return tr("the monitoring tables cannot be read: %s", {error.what()});
            }));
        }
    } else {
        findings.push_back(finding(check::kAttachments, FindingResult::NotChecked, false, [&] {
            return tr("the attachments of %s databases are not listed", {context.DatabaseType});
        }));
    }
    // Set only when the request takes a snapshot; the check opens its own connection.
    if (request.snapshotRoom) {
        findings.push_back(request.snapshotRoom(context));
    }
    // The package files are checked only when the database update would actually run; the BLOB
    // keys are read on the report's read-only connection.
    if (request.databaseUpdate && request.nothingToRun.english.empty()) {
        for (Finding& file : packageFileFindings(context, connection.get())) {
            findings.push_back(std::move(file));
        }
    }
    findings.push_back(registryFinding());
    try {
        connection->close();
    } catch (const platform::db::DbError&) {
        // It only read.
    }
    // The status is derived only after every finding, the registry store included, has been
    // appended.
    report.status = preflightStatus(findings);
    return report;
}

namespace {

std::string mebibytes(std::uint64_t bytes) {
    // Rounds up to whole MiB: 1 byte gives 1, 1048576 gives 1, 1048577 gives 2.
    return std::to_string((bytes + (1u << 20) - 1) >> 20);
}

// Whether the snapshot's folder has room for a copy of the database
// (PreflightRequest::snapshotRoom).
std::function<Finding(run::RunContext&)> snapshotRoomCheck(const SnapshotSettings& settings) {
    // settings is captured by value so the check still holds it when the report runs it later.
    return [settings](run::RunContext& context) {
        SnapshotRoom room;
        try {
            engine::ReadOnlyFactory readOnly(*context.factory);
            const std::string connectionString = run::runConnectionString(context);
            const std::unique_ptr<platform::db::Connection> connection =
                readOnly.open(connectionString);
            room = snapshotRoom(*connection, context.DatabaseType, connectionString, settings);
        } catch (const SnapshotError& error) {
            const std::string reason = error.what();
            return finding(check::kSnapshotRoom, FindingResult::Problem, true,
                           [&] { return tr("no snapshot can be taken: %s", {reason}); });
        } catch (const platform::db::DbError& error) {
            const std::string reason = error.what();
            return finding(check::kSnapshotRoom, FindingResult::NotChecked, false,
                           [&] { return tr("the room could not be measured: %s", {reason}); });
        }
        // With no free-space figure the folder is one the server measures itself, so the need is
        // stated without blocking.
        if (!room.available) {
            return finding(check::kSnapshotRoom, FindingResult::Ok, false, [&] {
                return tr("%s MiB needed in %s, a folder of the server, which tells its own room",
                          {mebibytes(room.needed), room.folder});
            });
        }
        // Too little room blocks, and both the needed and the free figures are rounded up to MiB.
        if (!room.enough()) {
            return finding(check::kSnapshotRoom, FindingResult::Problem, true, [&] {
                return tr("%s MiB needed in %s, %s MiB free",
                          {mebibytes(room.needed), room.folder, mebibytes(*room.available)});
            });
        }
        return finding(check::kSnapshotRoom, FindingResult::Ok, false, [&] {
            return tr("%s MiB needed in %s, which has the room",
                      {mebibytes(room.needed), room.folder});
        });
    };
}

} // namespace

PreflightRequest preflightRequest(const std::string& program, const SnapshotSettings& snapshot,
                                  bool allowAttached, const StartFindings& start) {
    // Fields not set here keep their defaults: databaseUpdate true, nothingToRun empty, no
    // original.
    PreflightRequest request;
    request.program = program;
    request.allowAttached = allowAttached;
    if (snapshot.take) {
        request.snapshotRoom = snapshotRoomCheck(snapshot);
    }
    request.start = start;
    return request;
}

} // namespace update::safety
