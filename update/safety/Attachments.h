#pragma once

// Who else is attached to a Firebird database, from its monitoring table MON$ATTACHMENTS: the
// product's programs, an isql-fb session, another update. This program's own attachments (the
// connection that asks, the lock's, the run's: those of this process) are left out; so are the
// engine's own (the garbage collector, the cache writer). The attachments of a process that holds
// the update lock belong to that other update, which the lock reports, and are kept apart.

#include "platform/db/Connection.h"
#include "update/run/EngineConnections.h"
#include "update/safety/PreflightReport.h"
#include "update/safety/RehearsalCopy.h"
#include "update/safety/UpdateLock.h"

#include <optional>
#include <string>
#include <vector>

namespace update::safety {

struct AttachmentsSeen {
    // False when the database shows this user only his own attachments (he is neither SYSDBA
    // nor the database's owner, nor in the role RDB$ADMIN): then `others` says nothing.
    bool allVisible = true;
    std::string user; // the database account that asked
    std::vector<Attachment> others;
    // The attachments of the update that holds the lock (its process).
    std::vector<Attachment> lockHolders;
};

// The attachments of the database of connection (Firebird), oldest first. Throws
// platform::db::DbError.
AttachmentsSeen readAttachments(platform::db::Connection& connection);

// The attachments of the original database of a rehearsal, or why they could not be read.
struct OriginalAttachments {
    std::optional<AttachmentsSeen> seen;
    std::string unread;
};

// The attachments of the database of the connection string (Firebird), read on a connection of
// their own that lets only reading through; or why they cannot be read.
OriginalAttachments attachmentsOf(run::ConnectionFactory& factory,
                                  const std::string& connectionString);

// The attachments of the database a rehearsal copied: none when the copy was a file copy (nobody
// had the file open), else those the server that made the backup shows, read as the account the
// rehearsal was given.
OriginalAttachments originalAttachments(run::ConnectionFactory& factory, const RehearsalCopy& copy,
                                        const std::string& user, const std::string& password);

// The finding "attachments" of what was seen: none, or the others, blocking unless allowed
// (--allow-attached). A rehearsal lists them without blocking (forRehearsal): its run is on a
// copy that nobody else holds.
Finding attachmentsFinding(const AttachmentsSeen& seen, bool allowed, bool forRehearsal = false);

} // namespace update::safety
