#pragma once

// The services of a Firebird server (its service manager, "server:service_mgr"), as the server's
// own tools use them from another machine: the forced-writes setting of a database the server
// holds, changed by the server itself.

#include "platform/db/firebird/FirebirdBackend.h"
#include "platform/db/firebird/FirebirdLocation.h"

#include <firebird/Interface.h>

namespace platform::db::firebird {

// Sets the forced writes of the database at location (on a server) on or off through the
// server's services, as `gfix -write sync|async` does through them, logged in as the user of
// params: the server lets SYSDBA and the database's owner change the setting and refuses anyone
// else. The setting is stored in the database and holds for every attachment, those open now
// included. Returns once the server has made the change. Throws DbError naming the server, with
// its message.
void setServerForcedWrites(Firebird::IMaster* master, const Params& params,
                           const FirebirdLocation& location, bool on);

} // namespace platform::db::firebird
