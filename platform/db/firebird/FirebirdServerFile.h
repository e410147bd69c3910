#pragma once

// The file of a database that a Firebird server holds, flushed to the disk from this program.
// The server writes its pages into the system's file cache while the database's forced writes are
// off, and neither switching them back on nor anything else a client can ask of the server makes
// it flush the file (it reopens the file for synchronous writes, which covers only later
// writes). When the server runs on this machine and this program can open the file the server
// names, an fsync of it writes out what the cache holds of it.

#include "platform/db/DiskFlush.h"
#include "platform/db/firebird/FirebirdConnection.h"
#include "platform/db/firebird/FirebirdLocation.h"

namespace platform::db::firebird {

// Flushes the file of the database that connection (through the server at location) is attached
// to: the file the server names, when the server's machine is this one (the same host name) and
// the file here is that database (its header's page size and creation time are the ones the
// server reports). Says why not otherwise. Throws DbError when the fsync itself fails.
DiskFlush flushServerFile(FirebirdConnection& connection, const FirebirdLocation& location);

} // namespace platform::db::firebird
