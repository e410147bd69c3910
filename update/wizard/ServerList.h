#pragma once

// The database servers this machine knows, offered in the server list of the database page.
// There is no network neighbourhood to walk; the names come from the client configuration
// files, in this order:
//   1. the server sections of FreeTDS's freetds.conf ([name]; [global] is none);
//   2. the data sources of unixODBC, user then system odbc.ini ([name]; [ODBC] and
//      [ODBC Data Sources] are none);
//   3. the servers of Firebird's databases.conf aliases ("alias = host:/path",
//      "alias = host/port:path", "alias = inet://host/path"; aliases of local files name no
//      server), with their ports.
// Names are kept in file order, duplicates included. A file that is missing, unreadable, not a
// regular file or larger than kMaxServerFileSize is passed over without a message; the walk
// stops when its time is up, keeping what it found.

#include <chrono>
#include <string>
#include <vector>

namespace update::wizard {

inline constexpr std::size_t kMaxServerFileSize = 1024 * 1024;

// Where the names are read from. Each list is read in its order.
struct ServerSources {
    std::vector<std::string> freeTdsFiles;
    std::vector<std::string> odbcFiles;
    std::vector<std::string> firebirdAliasFiles;
    // How long the whole walk may take.
    std::chrono::milliseconds timeLimit{2000};

    // The files of this machine:
    // - FreeTDS: $FREETDSCONF when set, else ~/.freetds.conf and /etc/freetds/freetds.conf;
    // - unixODBC: $ODBCINI when set, else ~/.odbc.ini; then $ODBCSYSINI/odbc.ini when set, else
    //   /etc/odbc.ini;
    // - Firebird: $FIREBIRD/databases.conf when set, then /etc/firebird/3.0/databases.conf.
    static ServerSources fromEnvironment();
};

// Appends the names found to servers, in the order above. Nothing is thrown for a file that
// cannot be read; the names appended before anything else goes wrong stay.
void collectKnownServers(const ServerSources& sources, std::vector<std::string>& servers);

// The server of a databases.conf target as the database page names it: "host" of "host:/path"
// and "inet://host/path", "host/port" of "host/port:path" and "inet://host:port/path" (the port
// kept, since the page's location is the server, ':' and the path); the empty text for a local
// file (no ":", a single drive letter before it, "xnet://").
std::string firebirdAliasServer(const std::string& target);

} // namespace update::wizard
