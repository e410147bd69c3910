/*
 * Turns Params into Firebird work. openOrCreate attaches or creates a database and wraps the
 * attachment in a FirebirdConnection. switchForcedWritesOn first sets forced writes, through the
 * server's services or through a short attachment of its own, and then flushes the database file.
 * A local file is flushed here by fsync; for a server's database, flushServerFile is given a fresh
 * attachment.
 */
#include "platform/db/firebird/FirebirdBackend.h"

#include "platform/db/firebird/FirebirdAttach.h"
#include "platform/db/firebird/FirebirdConnection.h"
#include "platform/db/firebird/FirebirdEnvironment.h"
#include "platform/db/firebird/FirebirdLocation.h"
#include "platform/db/firebird/FirebirdServerFile.h"
#include "platform/db/firebird/FirebirdServices.h"
#include "platform/os/FileDescriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform::db::firebird {

namespace {

std::unique_ptr<FirebirdConnection> openOrCreate(const Params& params, OpenMode mode) {
    // Refused before the master interface is fetched, with a message of this program's own.
    if (params.location.empty()) {
        throw DbError("no Firebird database location given");
    }
    FirebirdCodec codec(params.charset);
    Firebird::IMaster* master = firebirdMaster();
    AttachmentHandle attachment = openFirebirdAttachment(master, params, codec, mode);
    return std::make_unique<FirebirdConnection>(master, std::move(attachment), std::move(codec),
                                                params);
}

// Sets the database's forced writes on: through the server's services for a server's database,
// else through an attachment of its own. When that is refused (a user who may not change the
// setting) while they are on already, nothing was left to switch.
void putForcedWritesOn(Firebird::IMaster* master, const Params& params,
                       const FirebirdLocation& location) {
    try {
        if (location.onServer) {
            setServerForcedWrites(master, params, location, true);
            return;
        }
        const FirebirdCodec codec(params.charset);
        AttachmentHandle attachment =
            openFirebirdAttachment(master, params, codec, OpenMode::Attach, ForcedWrites::On);
        // The setting took effect with the attachment itself, so the attachment is closed again at
        // once.
        firebirdCall(master, [&](Status* status) {
            attachment.finish(status);
            return 0;
        });
    } catch (const ConnectionLost&) {
        throw;
    } catch (const DbError&) {
        // A refusal is checked against the stored setting over an ordinary attachment. When forced
        // writes are on already the error is dropped; otherwise it is thrown again. A failure of
        // that attachment throws its own error instead.
        if (!openOrCreate(params, OpenMode::Attach)->fileInfo().forcedWrites) {
            throw;
        }
    }
}

DiskFlush flushLocalFile(const Params& params, const FirebirdLocation& location) {
    DiskFlush flush;
    // Opened only to flush it: read-only access is enough for fsync, and O_CLOEXEC keeps the
    // descriptor from child processes.
    const os::FileDescriptor file(::open(location.path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        const int error = errno;
        // A file that cannot be opened is not an error: the result carries the reason and the
        // caller decides.
        flush.notFlushed = "the database file " + location.path +
                           " cannot be opened to flush it: " + std::strerror(error);
        return flush;
    }
    if (::fsync(file.get()) != 0) {
        const int error = errno;
        // A failed fsync, unlike a failed open, throws: the file was reachable, but its data may
        // not be on the disk.
        throw DbError("the database " + params.location +
                      " could not be flushed to the disk: " + std::strerror(error));
    }
    flush.flushed = true;
    flush.file = location.path;
    return flush;
}

} // namespace

std::unique_ptr<Connection> attachDatabase(const Params& params) {
    return openOrCreate(params, OpenMode::Attach);
}

std::unique_ptr<Connection> createDatabase(const Params& params) {
    return openOrCreate(params, OpenMode::Create);
}

DiskFlush switchForcedWritesOn(const Params& params) {
    if (params.location.empty()) {
        throw DbError("no Firebird database location given");
    }
    Firebird::IMaster* master = firebirdMaster();
    const FirebirdLocation location = parseFirebirdLocation(params.location);
    putForcedWritesOn(master, params, location);
    // What was written while they were off may still be in the system's file cache; whoever
    // switched them on before may not have flushed it either.
    if (!location.onServer) {
        return flushLocalFile(params, location);
    }
    // A server's database needs an attachment of its own, which flushServerFile is given. That
    // attachment is closed before the result is returned.
    const std::unique_ptr<FirebirdConnection> connection = openOrCreate(params, OpenMode::Attach);
    DiskFlush flush = flushServerFile(*connection, location);
    connection->close();
    return flush;
}

void switchServerForcedWritesOff(const Params& params) {
    const FirebirdLocation location = parseFirebirdLocation(params.location);
    // Only a server's database is switched off here. A local file gets a DbError, since this path
    // has no attachment fallback.
    if (!location.onServer) {
        throw DbError("the database " + params.location +
                      " is not on a server: its forced writes are not switched through services");
    }
    setServerForcedWrites(firebirdMaster(), params, location, false);
}

} // namespace platform::db::firebird
