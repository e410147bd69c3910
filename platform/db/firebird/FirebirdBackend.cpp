#include "platform/db/firebird/FirebirdBackend.h"

#include "platform/db/firebird/FirebirdAttach.h"
#include "platform/db/firebird/FirebirdConnection.h"
#include "platform/db/firebird/FirebirdEnvironment.h"
#include "platform/db/firebird/FirebirdLocation.h"
#include "platform/os/FileDescriptor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform::db::firebird {

namespace {

std::unique_ptr<Connection> openOrCreate(const Params& params, OpenMode mode) {
    if (params.location.empty()) {
        throw DbError("no Firebird database location given");
    }
    FirebirdCodec codec(params.charset);
    Firebird::IMaster* master = firebirdMaster();
    AttachmentHandle attachment = openFirebirdAttachment(master, params, codec, mode);
    return std::make_unique<FirebirdConnection>(master, std::move(attachment), std::move(codec),
                                                params);
}

} // namespace

std::unique_ptr<Connection> attachDatabase(const Params& params) {
    return openOrCreate(params, OpenMode::Attach);
}

std::unique_ptr<Connection> createDatabase(const Params& params) {
    return openOrCreate(params, OpenMode::Create);
}

void switchForcedWritesOn(const Params& params) {
    if (params.location.empty()) {
        throw DbError("no Firebird database location given");
    }
    const FirebirdCodec codec(params.charset);
    Firebird::IMaster* master = firebirdMaster();
    AttachmentHandle attachment =
        openFirebirdAttachment(master, params, codec, OpenMode::Attach, ForcedWrites::On);
    firebirdCall(master, [&](Status* status) {
        attachment.finish(status);
        return 0;
    });
    // What was written while they were off may still be in the system's file cache: a local
    // file goes to the disk now (a server's file cannot be reached from here).
    const FirebirdLocation location = parseFirebirdLocation(params.location);
    if (location.onServer) {
        return;
    }
    const os::FileDescriptor file(::open(location.path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.valid() && ::fsync(file.get()) != 0) {
        throw DbError("the database " + params.location +
                      " could not be flushed to the disk: " + std::strerror(errno));
    }
}

} // namespace platform::db::firebird
