/*
 * Builds the fixtures for tests of Firebird server faults. SilentServer is a loopback listener
 * that is never accepted from, and closedPort takes its port after it is gone. writeWaitingPackage
 * writes scripts that record their progress in MARKS and block on updates of LOCKS rows, which the
 * create functions make. A test locks a row through one connection with lockRow and starts the
 * update. waitForWaitingStatement then polls the monitoring tables until another attachment is
 * stuck on that row, so the marks already inserted show where the run stands.
 */
#include "tests/support/ServerFaults.h"

#include "tests/support/TempDir.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

namespace {

// Every statement gets STOP_ON_EXCEPTION and LOG_ERROR, so a statement that fails because the
// server went away stops the script and is logged.
std::string element(const std::string& sql) {
    return "    <E STOP_ON_EXCEPTION=\"1\" LOG_ERROR=\"1\">" + sql + "</E>\n";
}

// This update blocks for as long as another transaction holds the row (see lockRow).
std::string waitFor(int row) {
    return element("UPDATE LOCKS SET N = N + 1 WHERE ID = " + std::to_string(row));
}

std::string mark(int n) {
    return element("INSERT INTO MARKS VALUES (" + std::to_string(n) + ")");
}

} // namespace

// The zeroed address has port 0, so bind lets the kernel choose a free port; getsockname reads the
// chosen one back.
SilentServer::SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The socket may exist even when bind, listen or getsockname fails, so it is closed before
        // the throw.
        if (fd_ >= 0) {
            ::close(fd_);
        }
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
}

SilentServer::~SilentServer() {
    ::close(fd_);
}

// The listener closes when gone leaves scope, so the returned port was just bound and now has no
// listener.
int closedPort() {
    const SilentServer gone;
    return gone.port();
}

void writeWaitingPackage(const std::filesystem::path& package) {
    // The replacement runs from "<DB_UPDATE>" up to, but not including, the first "</DB_UPDATE>",
    // so the closing tag stays. The trailing "\n  " indents that tag.
    std::string config = readFile(package / "updcfg.xml");
    const auto from = config.find("<DB_UPDATE>");
    const auto to = config.find("</DB_UPDATE>");
    if (from == std::string::npos || to == std::string::npos) {
        throw std::runtime_error("the package's updcfg.xml has no DB_UPDATE");
    }
    config.replace(from, to - from,
                   "<DB_UPDATE>\n"
                   "    <ITEM SUBD=\"FIREBIRD\" TIME_PERCENT=\"50\" SOURCE=\"0\" "
                   "FILENAME=\"Scripts\\first.xml\"/>\n"
                   "    <ITEM SUBD=\"FIREBIRD\" TIME_PERCENT=\"50\" SOURCE=\"0\" "
                   "FILENAME=\"Scripts\\second.xml\"/>\n  ");
    writeFile(package / "updcfg.xml", config);
    // The order mark 1, wait 1, mark 2, wait 2, mark 3 ties the marks to the waits: with row 2
    // locked, the marks 1 and 2 show the run is held at the second update.
    writeFile(package / "Scripts" / "first.xml", "<SCRIPTS>\n  <G>\n" + mark(1) + waitFor(1) +
                                                     mark(2) + waitFor(2) + mark(3) +
                                                     "  </G>\n</SCRIPTS>\n");
    // The second file runs only after the first, and with row 3 locked its run stops after mark 4.
    writeFile(package / "Scripts" / "second.xml",
              "<SCRIPTS>\n  <G>\n" + mark(4) + waitFor(3) + mark(5) + "  </G>\n</SCRIPTS>\n");
}

void createWaitingTables(platform::db::Connection& connection) {
    // LOCKS gets rows 1 to 3, the IDs that waitFor updates, each with N = 0.
    connection.execute("CREATE TABLE MARKS (N INTEGER)");
    connection.execute("CREATE TABLE LOCKS (ID INTEGER, N INTEGER)");
    for (int row = 1; row <= 3; ++row) {
        connection.execute("INSERT INTO LOCKS VALUES (" + std::to_string(row) + ", 0)");
    }
}

void createVersionTable(platform::db::Connection& connection) {
    connection.execute("CREATE TABLE BO_VERSION (ID INTEGER NOT NULL PRIMARY KEY, BDVERSION "
                       "VARCHAR(20), UPDATEUSER VARCHAR(60), UPDATEDATE TIMESTAMP, UPDATELOG "
                       "BLOB SUB_TYPE TEXT)");
    // Only ID and BDVERSION are set, so the update user, date and log start as NULL.
    connection.execute("INSERT INTO BO_VERSION (ID, BDVERSION) VALUES (1, '4.1')");
}

// The transaction is left open on purpose. N = N changes nothing but takes the row lock, which
// lasts until the caller commits or rolls back.
void lockRow(platform::db::Connection& connection, int row) {
    connection.beginTransaction();
    connection.execute("UPDATE LOCKS SET N = N WHERE ID = " + std::to_string(row));
}

// MON$STATE = 1 selects active statements. The connection's own attachment is excluded, and
// CONTAINING matches the row's WHERE clause as a substring without regard to case.
bool waitForWaitingStatement(platform::db::Connection& watcher, int row) {
    const std::string sql = "SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND "
                            "MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SQL_TEXT "
                            "CONTAINING 'WHERE ID = " +
                            std::to_string(row) + "'";
    // The table is polled every 50 ms for up to two minutes; the result is false on timeout.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline) {
        // Each query runs in a transaction of its own, which sees the monitoring tables anew.
        const auto rows = watcher.query(sql);
        // The eof check guards an empty result. Exactly one waiting statement counts, so a count
        // of 2 keeps polling.
        if (!rows->eof() && rows->integer(0) == 1) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace testsupport
