#pragma once

// What the tests of a Firebird server's faults share: a server that never answers, and a
// release package whose update waits at known statements, so that a test can stop the server
// while a script file runs and know where the run stood.

#include "platform/db/Connection.h"

#include <filesystem>

namespace testsupport {

// A socket of 127.0.0.1 that accepts connections and never says a word, as a hung server would.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A port of 127.0.0.1 where nobody listens.
int closedPort();

// Replaces the DB_UPDATE of the package's updcfg.xml by two script files: the first inserts
// the rows 1, 2 and 3 into MARKS, and before 2 and before 3 updates the row 1, then 2 of LOCKS;
// the second inserts 4 and 5, and before 5 updates the row 3 of LOCKS. Every statement counts
// (STOP_ON_EXCEPTION and LOG_ERROR on).
void writeWaitingPackage(const std::filesystem::path& package);
// Makes the tables MARKS (N INTEGER) and LOCKS (ID, N; rows 1 to 3).
void createWaitingTables(platform::db::Connection& connection);
// Makes the table BO_VERSION of a product database, holding the row of version 4.1.
void createVersionTable(platform::db::Connection& connection);
// Locks the row of LOCKS in an open transaction of connection: the update waits there.
void lockRow(platform::db::Connection& connection, int row);
// Waits (up to two minutes) until another attachment runs the update of that row of LOCKS.
bool waitForWaitingStatement(platform::db::Connection& watcher, int row);

} // namespace testsupport
