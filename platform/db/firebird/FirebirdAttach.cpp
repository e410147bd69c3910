#include "platform/db/firebird/FirebirdAttach.h"

#include "platform/db/Connection.h"
#include "platform/db/firebird/FirebirdLocation.h"
#include "platform/os/Os.h"

#include <chrono>
#include <stdexcept>
#include <unistd.h>

namespace platform::db::firebird {

namespace {

AttachmentHandle attach(Firebird::IMaster* master, const Params& params,
                        const FirebirdLocation& location, const FirebirdCodec& codec, OpenMode mode,
                        ForcedWrites forcedWrites) {
    return firebirdCall(master, [&](Status* status) {
        const Disposed<Firebird::IXpbBuilder> dpb(master->getUtilInterface()->getXpbBuilder(
            status, Firebird::IXpbBuilder::DPB, nullptr, 0));
        // With this flag the engine reads every string of the block in UTF-8, not only the
        // location (a file name of this system): the account and its password too, whatever
        // character set the connection declares for its data.
        dpb->insertTag(status, isc_dpb_utf8_filename);
        if (!params.user.empty()) {
            dpb->insertString(status, isc_dpb_user_name, params.user.c_str());
        }
        if (!params.password.empty()) {
            dpb->insertString(status, isc_dpb_password, params.password.c_str());
        }
        dpb->insertString(status, isc_dpb_lc_ctype, codec.charset().c_str());
        dpb->insertInt(status, isc_dpb_sql_dialect, SQL_DIALECT_V6);
        // Who is attached, for the monitoring tables (MON$REMOTE_PID, MON$REMOTE_PROCESS): the
        // client of a server sends them itself, the embedded engine records what it is given.
        // The pre-flight report tells this program's own attachments from those of others by
        // them.
        dpb->insertInt(status, isc_dpb_process_id, static_cast<int>(::getpid()));
        try {
            dpb->insertString(status, isc_dpb_process_name, platform::os::programPath().c_str());
        } catch (const std::runtime_error&) {
            // Without /proc the attachment goes without its program's name.
        }
        if (location.onServer) {
            // Also the time the server has to answer once it accepted the connection.
            dpb->insertInt(status, isc_dpb_connect_timeout, params.connectTimeout);
        }
        // A local file is opened by the engine inside this process, never through a server
        // that may or may not run on this machine.
        dpb->insertString(status, isc_dpb_config,
                          location.onServer ? "Providers=Remote" : "Providers=Engine12");
        if (forcedWrites != ForcedWrites::AsStored) {
            dpb->insertInt(status, isc_dpb_force_write, forcedWrites == ForcedWrites::On ? 1 : 0);
        }
        if (mode == OpenMode::Create) {
            dpb->insertInt(status, isc_dpb_page_size, 8192);
            dpb->insertString(status, isc_dpb_set_db_charset, codec.charset().c_str());
        }
        const Released<Firebird::IProvider> provider(master->getDispatcher());
        const unsigned length = dpb->getBufferLength(status);
        const unsigned char* buffer = dpb->getBuffer(status);
        return AttachmentHandle(
            master,
            mode == OpenMode::Create
                ? provider->createDatabase(status, params.location.c_str(), length, buffer)
                : provider->attachDatabase(status, params.location.c_str(), length, buffer));
    });
}

} // namespace

AttachmentHandle openFirebirdAttachment(Firebird::IMaster* master, const Params& params,
                                        const FirebirdCodec& codec, OpenMode mode,
                                        ForcedWrites forcedWrites) {
    const FirebirdLocation location = parseFirebirdLocation(params.location);
    // The engine takes whatever stands before a ':' for a server, whichever provider opens the
    // file, and would answer only "unavailable database".
    if (!location.onServer && location.path.find(':') != std::string::npos) {
        throw DbError("cannot open the database " + location.path +
                      ": the embedded Firebird engine cannot open a file whose path holds ':'; "
                      "move it to a folder without one");
    }
    const auto started = std::chrono::steady_clock::now();
    try {
        return attach(master, params, location, codec, mode, forcedWrites);
    } catch (const DbError& error) {
        if (!location.onServer) {
            throw;
        }
        // The client's own words do not say which server, nor that it never answered.
        const auto waited = std::chrono::steady_clock::now() - started;
        if (waited >= std::chrono::seconds(params.connectTimeout)) {
            throw DbError("the Firebird server " + location.server + " did not answer within " +
                          std::to_string(params.connectTimeout) + " seconds (database " +
                          location.path + "): " + error.what());
        }
        throw DbError("the Firebird server " + location.server + " (database " + location.path +
                      "): " + error.what());
    }
}

} // namespace platform::db::firebird
