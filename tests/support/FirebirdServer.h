#pragma once

// A Firebird server of the tests' own, as a production site runs one: the system's server
// program started on a root folder of its own (its firebird.conf with a free port on the
// loopback address, its own security database with SYSDBA and a password chosen here, its own
// lock folder and databases.conf), never the system's service. It runs as the user of the test
// (root in CI is fine: the server needs no account of its own, and every file it opens is made
// by that same user). The server dies with the process that started it, so a test program that
// crashes leaves none behind.

#include "tests/support/TempDir.h"

#include <string>
#include <sys/types.h>

namespace testsupport {

class FirebirdServer {
public:
    // Prepares the root folder and starts the server; returns once it answers on its port.
    // Throws std::runtime_error with the server's own messages when it does not start.
    FirebirdServer();
    // Stops the server (by its process id) and removes its root folder.
    ~FirebirdServer();
    FirebirdServer(const FirebirdServer&) = delete;
    FirebirdServer& operator=(const FirebirdServer&) = delete;

    // The server of this test program: started at the first call, shared by every test that
    // needs one, stopped when the program ends. Sets UPDATE_FIREBIRD_PORT to its port, for the
    // programs that reach a database the server holds through its services.
    static FirebirdServer& shared();

    int port() const { return port_; }
    // "127.0.0.1/<port>", the server part of a location.
    std::string server() const;
    // The location of a database file of this machine on this server: "127.0.0.1/<port>:path".
    std::string location(const std::string& path) const;
    // "Provider=LCPI.IBProvider.2;Location=<location(path)>;User Id=SYSDBA;Password=..."
    std::string connectionString(const std::string& path) const;
    const std::string& password() const { return password_; }
    // A folder for the tests' database files (removed with the server).
    std::string dataFolder() const;
    // A Firebird root for client programs (their $FIREBIRD) whose firebird.conf names this
    // server's port as the default one, as a site's client configuration does: locations
    // without a port ("localhost:path") reach this server.
    std::string clientRoot() const;

    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0; }
    // Ends the server at once with SIGKILL, as a crash or `kill -9` would, and reaps it.
    void kill();
    // Starts the server again on the same root and port after kill().
    void restart();
    // Adds "name = path" to the server's databases.conf (read again by the server at the next
    // attachment: the file's time of change moves on by two seconds each time).
    void addAlias(const std::string& name, const std::string& path);

private:
    void prepareRoot();
    void start();
    void stop();

    TempDir dir_;
    std::string root_;
    std::string password_;
    int port_ = 0;
    pid_t pid_ = -1;
};

} // namespace testsupport
