#include "platform/db/firebird/FirebirdBackend.h"

#include "platform/db/firebird/FirebirdAttach.h"
#include "platform/db/firebird/FirebirdConnection.h"
#include "platform/db/firebird/FirebirdEnvironment.h"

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
}

} // namespace platform::db::firebird
