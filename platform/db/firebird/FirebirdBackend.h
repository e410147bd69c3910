#pragma once

// The entry points of the Firebird backend, for openConnection and createFirebirdDatabase
// (ConnectionString.h) only. Nothing of the client library shows here.

#include "platform/db/Connection.h"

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
// Attaches with the database's forced writes set on (which needs the rights of the database's
// owner) and detaches again: the setting is stored in the database for every later attachment.
// A local database file is then flushed to the disk.
void switchForcedWritesOn(const Params& params);

} // namespace platform::db::firebird
