/*
 * Switches a database's forced writes through the server's service manager. It logs in with an
 * attach block carrying the user, password, timeout and expected database, starts a properties
 * action that sets the write mode, and polls the service's output until the action has ended, then
 * detaches. Everything runs inside one firebirdCall, so a failed call surfaces as DbError. That
 * error is thrown again with the server, the database and the direction named in front of it.
 */
#include "platform/db/firebird/FirebirdServices.h"

#include "platform/db/firebird/FirebirdHandles.h"

#include <ibase.h>

namespace platform::db::firebird {

namespace {

// Reads what the started action says until it has ended (an empty answer). A failure of the
// action comes as the failure of a call.
void waitForTheAction(Firebird::IService* service, Status* status) {
    // Each query asks only for the next output line. The lines' text is never kept; polling serves
    // only to wait.
    const unsigned char items[] = {isc_info_svc_line};
    for (;;) {
        unsigned char buffer[1024] = {};
        service->query(status, 0, nullptr, sizeof items, items, sizeof buffer, buffer);
        if (buffer[0] != isc_info_svc_line) {
            return;
        }
        // Bytes 1 and 2 hold the line's length, low byte first: 05 00 is 5. An empty line, or an
        // answer that starts with another item, means the action has ended.
        const unsigned length = buffer[1] | (static_cast<unsigned>(buffer[2]) << 8U);
        if (length == 0) {
            return;
        }
    }
}

} // namespace

void setServerForcedWrites(Firebird::IMaster* master, const Params& params,
                           const FirebirdLocation& location, bool on) {
    try {
        firebirdCall(master, [&](Status* status) {
            Firebird::IUtil* util = master->getUtilInterface();
            const Disposed<Firebird::IXpbBuilder> login(
                util->getXpbBuilder(status, Firebird::IXpbBuilder::SPB_ATTACH, nullptr, 0));
            // The strings of the blocks are in UTF-8, as in the backend's attachments.
            login->insertTag(status, isc_spb_utf8_filename);
            if (!params.user.empty()) {
                login->insertString(status, isc_spb_user_name, params.user.c_str());
            }
            if (!params.password.empty()) {
                login->insertString(status, isc_spb_password, params.password.c_str());
            }
            login->insertInt(status, isc_spb_connect_timeout, params.connectTimeout);
            // The login is checked against the security database of that database.
            login->insertString(status, isc_spb_expected_db, location.path.c_str());
            // The provider is declared before the service handle, so the service is detached
            // before the provider is released.
            const Released<Firebird::IProvider> provider(master->getDispatcher());
            const std::string manager = location.server + ":service_mgr";
            ServiceHandle service(master,
                                  provider->attachServiceManager(status, manager.c_str(),
                                                                 login->getBufferLength(status),
                                                                 login->getBuffer(status)));

            const Disposed<Firebird::IXpbBuilder> action(
                util->getXpbBuilder(status, Firebird::IXpbBuilder::SPB_START, nullptr, 0));
            action->insertTag(status, isc_action_svc_properties);
            action->insertString(status, isc_spb_dbname, location.path.c_str());
            // Synchronous write mode is forced writes on; asynchronous is off.
            const unsigned char mode = on ? isc_spb_prp_wm_sync : isc_spb_prp_wm_async;
            action->insertBytes(status, isc_spb_prp_write_mode, &mode, 1);
            // start only begins the action. The wait that follows makes the function return after
            // the server has applied the change.
            service->start(status, action->getBufferLength(status), action->getBuffer(status));
            waitForTheAction(service.get(), status);
            // On the normal path the detach can throw. On any exception above, the handle detaches
            // quietly instead.
            service.finish(status);
            // firebirdCall returns whatever the lambda returns; this value is not used.
            return 0;
        });
    } catch (const DbError& error) {
        throw DbError("the Firebird server " + location.server + " (database " + location.path +
                      ") did not switch its forced writes " + (on ? "on" : "off") +
                      " through its services: " + error.what());
    }
}

} // namespace platform::db::firebird
