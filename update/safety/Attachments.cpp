/*
 * Reads MON$ATTACHMENTS and sorts each attachment into one of three groups: this process's own
 * (dropped), another update's (those holding the lock variable, and every attachment of the same
 * process), and the others. That sorting then becomes the "attachments" finding. Processes are
 * matched by remote pid, program and host; an unknown program or host does not rule a match out.
 * Whether the user can see all attachments is read first, from MON$DATABASE, and it decides
 * whether the list means anything.
 */
#include "update/safety/Attachments.h"

#include "platform/cli/ToolIo.h"
#include "platform/db/ConnectionString.h"
#include "platform/os/Os.h"
#include "platform/text/Messages.h"
#include "platform/text/Text.h"
#include "update/engine/DryRun.h"

#include <algorithm>
#include <stdexcept>
#include <unistd.h>

namespace update::safety {

namespace {

using platform::db::Query;

// The subquery gives the lock variable's value for an attachment that set it, else null; the WHERE
// drops system attachments and the asking connection.
constexpr const char* kAttachments =
    "SELECT A.MON$ATTACHMENT_ID, A.MON$USER, A.MON$REMOTE_ADDRESS, A.MON$REMOTE_PROCESS, "
    "A.MON$REMOTE_PID, A.MON$TIMESTAMP, A.MON$REMOTE_HOST, "
    "(SELECT FIRST 1 V.MON$VARIABLE_VALUE FROM MON$CONTEXT_VARIABLES V "
    "WHERE V.MON$ATTACHMENT_ID = A.MON$ATTACHMENT_ID AND "
    "V.MON$VARIABLE_NAME = 'KORVEL_UPDATE_LOCK') "
    "FROM MON$ATTACHMENTS A "
    "WHERE A.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND A.MON$SYSTEM_FLAG = 0 "
    "ORDER BY A.MON$TIMESTAMP, A.MON$ATTACHMENT_ID";
// Who sees every attachment: SYSDBA, the database's owner and the role RDB$ADMIN.
constexpr const char* kVisibility =
    "SELECT CURRENT_USER, CURRENT_ROLE, MON$OWNER FROM MON$DATABASE";

// A column past the row's width, or a null, reads as empty, so a missing field never throws; text
// is trimmed of control characters and made showable.
std::string column(const Query& rows, int index) {
    return index < rows.columnCount() && !rows.isNull(index)
               ? platform::cli::shownText(platform::text::trimControls(rows.text(index)))
               : std::string();
}

// One attachment's process: the same process id, program and host.
struct Process {
    std::string pid;
    std::string program;
    std::string host;

    bool operator==(const Process&) const = default;
};

Process thisProcess() {
    Process process{std::to_string(::getpid()), {}, {}};
    try {
        process.program = platform::os::programPath();
    } catch (const std::runtime_error&) {
        // Compared by its process id alone.
    }
    process.host = platform::os::hostName();
    return process;
}

// Whether an attachment made by `process` (the program and the host as the attachment gives
// them, either perhaps unknown) is one of that process's.
bool sameProcess(const Process& attachment, const Process& process) {
    // The pid must be known and equal, so an attachment with no remote pid never counts as any
    // process's.
    if (attachment.pid.empty() || attachment.pid != process.pid) {
        return false;
    }
    // Programs are compared only when both are known: an attachment with pid 4242 and no program
    // matches this process's pid 4242 whatever its path.
    if (!attachment.program.empty() && !process.program.empty() &&
        attachment.program != process.program) {
        return false;
    }
    // A client of a server names its host; the embedded engine does not.
    return attachment.host.empty() || process.host.empty() ||
           platform::text::localeLower(attachment.host) ==
               platform::text::localeLower(process.host);
}

} // namespace

AttachmentsSeen readAttachments(platform::db::Connection& connection) {
    AttachmentsSeen seen;
    {
        const auto rows = connection.query(kVisibility);
        if (!rows->eof()) {
            seen.user = column(*rows, 0);
            const std::string role = column(*rows, 1);
            const std::string owner = column(*rows, 2);
            // With no row, allVisible keeps its default true and user stays empty.
            seen.allVisible = seen.user == "SYSDBA" || seen.user == owner || role == "RDB$ADMIN";
        }
    }
    struct Row {
        Attachment attachment;
        Process process;
        bool lockHolder = false;
    };
    std::vector<Row> rows;
    const auto query = connection.query(kAttachments);
    for (; !query->eof(); query->next()) {
        Row row;
        row.attachment.id = column(*query, 0);
        row.attachment.user = column(*query, 1);
        row.attachment.remoteAddress = column(*query, 2);
        row.attachment.remoteProcess = column(*query, 3);
        row.attachment.remotePid = column(*query, 4);
        // Keeps at most the first 19 characters of the timestamp text: a 24-character text becomes
        // 19.
        row.attachment.since = column(*query, 5).substr(0, 19);
        row.process = {row.attachment.remotePid, row.attachment.remoteProcess, column(*query, 6)};
        // Any value of the variable that is neither null nor empty marks the attachment as a lock
        // holder.
        row.lockHolder = !column(*query, 7).empty();
        rows.push_back(std::move(row));
    }
    const Process self = thisProcess();
    // The processes of another update: those whose attachment holds the lock's name.
    std::vector<Process> holders;
    for (const Row& row : rows) {
        // This process's own lock attachment is not a holder, so its lock never reports itself.
        if (row.lockHolder && !sameProcess(row.process, self)) {
            holders.push_back(row.process);
        }
    }
    // Second pass: an attachment of a holder's process is a lock holder even without the variable,
    // for example a second attachment with the same pid.
    for (const Row& row : rows) {
        if (sameProcess(row.process, self)) {
            continue;
        }
        const bool holder = std::any_of(holders.begin(), holders.end(), [&row](const Process& p) {
            return !p.pid.empty() && sameProcess(row.process, p);
        });
        (holder || row.lockHolder ? seen.lockHolders : seen.others).push_back(row.attachment);
    }
    return seen;
}

OriginalAttachments attachmentsOf(run::ConnectionFactory& factory,
                                  const std::string& connectionString) {
    OriginalAttachments original;
    try {
        engine::ReadOnlyFactory readOnly(factory);
        const auto connection = readOnly.open(connectionString);
        original.seen = readAttachments(*connection);
        connection->close();
    } catch (const platform::db::DbError& error) {
        // A DbError from opening or reading leaves seen empty and puts its text in unread.
        original.unread = error.what();
    }
    return original;
}

OriginalAttachments originalAttachments(run::ConnectionFactory& factory, const RehearsalCopy& copy,
                                        const std::string& user, const std::string& password) {
    // An empty served location means a file copy, which gives an empty, all-visible result with
    // nothing unread.
    if (copy.servedLocation().empty()) {
        return {AttachmentsSeen{}, {}};
    }
    return attachmentsOf(
        factory, platform::db::firebirdConnectionString(copy.servedLocation(), user, password));
}

Finding attachmentsFinding(const AttachmentsSeen& seen, bool allowed, bool forRehearsal) {
    using platform::text::tr;
    using platform::text::trn;
    Finding finding{check::kAttachments, {}, FindingResult::Ok, false, {}};
    // Lock holders never change the result; they only add a note to the detail. Not seeing
    // everything gives NotChecked even when others were listed; only others make a Problem, which
    // blocks unless it is a rehearsal or allowed.
    if (!seen.allVisible) {
        finding.result = FindingResult::NotChecked;
    } else if (!seen.others.empty()) {
        finding.result = FindingResult::Problem;
        finding.blocking = !forRehearsal && !allowed;
    }
    const std::size_t count = seen.others.size();
    const std::string number = std::to_string(count);
    finding.detail = platform::text::sayInBoth([&]() -> std::string {
        if (!seen.allVisible) {
            return tr("the database shows %s only his own attachments (only SYSDBA, the "
                      "database's owner and the role RDB$ADMIN see those of others)",
                      {seen.user});
        }
        std::string held;
        // For example, 3 others and 2 lock holders, allowed, read "3 other attachments, allowed by
        // --allow-attached; 2 of the update that holds the lock (see the lock)".
        if (!seen.lockHolders.empty()) {
            const std::size_t holding = seen.lockHolders.size();
            held = trn("; %s of the update that holds the lock (see the lock)",
                       "; %s of the update that holds the lock (see the lock)", holding,
                       {std::to_string(holding)});
        }
        if (count == 0) {
            return tr("no other attachments") + held;
        }
        if (forRehearsal) {
            return trn("%s other attachment of the original; the rehearsal runs on a copy that "
                       "nobody else holds",
                       "%s other attachments of the original; the rehearsal runs on a copy that "
                       "nobody else holds",
                       count, {number}) +
                   held;
        }
        if (allowed) {
            return trn("%s other attachment, allowed by --allow-attached",
                       "%s other attachments, allowed by --allow-attached", count, {number}) +
                   held;
        }
        return trn("%s other attachment: the update changes the database under the programs "
                   "attached to it (close them, or give --allow-attached)",
                   "%s other attachments: the update changes the database under the programs "
                   "attached to it (close them, or give --allow-attached)",
                   count, {number}) +
               held;
    });
    return finding;
}

} // namespace update::safety
