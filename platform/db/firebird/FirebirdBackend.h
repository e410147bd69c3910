#pragma once

// The entry points of the Firebird backend, for openConnection and createFirebirdDatabase
// (ConnectionString.h) only. Nothing of the client library shows here.

#include "platform/db/Connection.h"
#include "platform/db/DiskFlush.h"

#include <memory>
#include <string>

namespace platform::db::firebird {

// The seconds a Firebird server has to answer a connection unless the connection string's
// "Connect Timeout" says otherwise (the default of the platform's own database connections).
inline constexpr int kDefaultConnectTimeout = 15;

// Where and as whom to connect. A location without a server part (no "host:" before the
// path) opens the file with the embedded engine of this process.
struct Params {
    std::string location;
    std::string user;
    std::string password;
    std::string charset = "WIN1251"; // WIN1251, UTF8 or UNICODE_FSS
    // How long a server may take to accept the connection and answer it, in seconds.
    int connectTimeout = kDefaultConnectTimeout;
};

// Opens a connection (SQL dialect 3). Throws DbError with the database's message.
std::unique_ptr<Connection> attachDatabase(const Params& params);
// Creates a new database file (dialect 3, page size 8192, default character set = charset)
// and returns the open connection to it.
std::unique_ptr<Connection> createDatabase(const Params& params);
// Puts the database's forced writes on, for every attachment, and flushes to the disk what was
// written while they were off. A local file: an attachment of its own sets them (which needs the
// rights of the database's owner), then the file is flushed. A server's database: the server's
// services set them (SYSDBA or the owner; when the server refuses while they are on already,
// nothing is left to switch), then its file is flushed from here when the server runs on this
// machine and this program can open it (FirebirdServerFile.h); otherwise the result says why not.
// Throws DbError.
DiskFlush switchForcedWritesOn(const Params& params);
// Puts the forced writes of a server's database off through the server's services (SYSDBA or the
// database's owner). Throws DbError, also for a location that names no server.
void switchServerForcedWritesOff(const Params& params);

} // namespace platform::db::firebird
