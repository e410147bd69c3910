/*
 * Gathers the server names this machine knows. FreeTDS and ODBC files give their section names;
 * Firebird alias files give the server part of each alias target. fromEnvironment picks the file
 * paths from environment variables with fixed fallbacks. collectKnownServers reads them in that
 * order under one shared deadline and appends to the caller's list without removing duplicates. A
 * missing, irregular or oversized file is skipped silently, and running out of time stops the
 * collection, keeping what was found.
 */
#include "update/wizard/ServerList.h"

#include "platform/os/Os.h"
#include "platform/text/Text.h"

#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace update::wizard {
namespace {

using Clock = std::chrono::steady_clock;

// Without HOME, or with an empty one, the empty path is returned, which eachLine treats as nothing
// to read.
std::string homeFile(const char* name) {
    const auto home = platform::os::environment("HOME");
    if (!home || home->empty()) {
        return {};
    }
    return platform::os::withTrailingDelimiter(*home) + name;
}

std::string setOrEmpty(const char* variable) {
    const auto value = platform::os::environment(variable);
    return value ? *value : std::string();
}

// Calls line for every line of a regular file of bounded size until it returns false or the
// time is up; false when the time is up.
bool eachLine(const std::string& path, Clock::time_point deadline,
              const std::function<void(const std::string&)>& line) {
    // Skipped files return true so callers move on to the next file; only the deadline returns
    // false.
    if (path.empty()) {
        return true;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::size_t>(info.st_size) > kMaxServerFileSize) {
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    std::string text;
    while (std::getline(in, text)) {
        // The deadline is checked before each line, so a read stopped by it keeps the lines
        // already handed over.
        if (Clock::now() > deadline) {
            return false;
        }
        line(platform::text::trimControls(text));
    }
    return true;
}

bool isComment(const std::string& line) {
    return line.empty() || line[0] == '#' || line[0] == ';';
}

// The name of a "[name]" line, or nothing.
std::optional<std::string> sectionName(const std::string& line) {
    // "[ Srv1 ]x" gives "Srv1"; "[]" gives the empty name, which collectSections drops; "[abc" has
    // no closing bracket and gives nothing.
    if (line.size() < 2 || line.front() != '[') {
        return std::nullopt;
    }
    const auto close = line.find(']');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    return platform::text::trimControls(line.substr(1, close - 1));
}

// Appends the sections of an ini-like file but those named in skip (letter case ignored).
bool collectSections(const std::string& path, Clock::time_point deadline,
                     std::initializer_list<const char*> skip, std::vector<std::string>& out) {
    return eachLine(path, deadline, [&](const std::string& line) {
        if (isComment(line)) {
            return;
        }
        const auto name = sectionName(line);
        if (!name || name->empty()) {
            return;
        }
        for (const char* s : skip) {
            if (platform::text::equalsNoCase(*name, s)) {
                return;
            }
        }
        out.push_back(*name);
    });
}

} // namespace

ServerSources ServerSources::fromEnvironment() {
    ServerSources sources;
    const std::string freeTds = setOrEmpty("FREETDSCONF");
    // FREETDSCONF replaces both default files; without it the user's file is read before the
    // system one.
    if (!freeTds.empty()) {
        sources.freeTdsFiles = {freeTds};
    } else {
        sources.freeTdsFiles = {homeFile(".freetds.conf"), "/etc/freetds/freetds.conf"};
    }
    const std::string userIni = setOrEmpty("ODBCINI");
    // ODBCINI names the user file itself, while ODBCSYSINI names a folder that holds odbc.ini.
    sources.odbcFiles.push_back(!userIni.empty() ? userIni : homeFile(".odbc.ini"));
    const std::string systemFolder = setOrEmpty("ODBCSYSINI");
    sources.odbcFiles.push_back(!systemFolder.empty()
                                    ? platform::os::withTrailingDelimiter(systemFolder) + "odbc.ini"
                                    : "/etc/odbc.ini");
    const std::string firebird = setOrEmpty("FIREBIRD");
    if (!firebird.empty()) {
        sources.firebirdAliasFiles.push_back(platform::os::withTrailingDelimiter(firebird) +
                                             "databases.conf");
    }
    // The fixed Firebird path is always read, after the FIREBIRD folder's databases.conf when that
    // variable is set.
    sources.firebirdAliasFiles.push_back("/etc/firebird/3.0/databases.conf");
    return sources;
}

std::string firebirdAliasServer(const std::string& target) {
    const std::string value = platform::text::trimControls(target);
    const auto colon = value.find(':');
    // No colon, or fewer than two characters before it as in "D:\db\x.fdb", means a local file and
    // no server.
    if (colon == std::string::npos || colon < 2) {
        return {};
    }
    if (value.compare(colon + 1, 2, "//") == 0) {
        // "inet://host/path", "inet://host:port/path"; xnet is this machine.
        if (platform::text::equalsNoCase(value.substr(0, colon), "xnet")) {
            return {};
        }
        const std::string rest = value.substr(colon + 3);
        const std::string authority = rest.substr(0, rest.find_first_of("/\\"));
        const auto portColon = authority.find(':');
        if (portColon == std::string::npos) {
            return platform::text::trimControls(authority);
        }
        const std::string port = platform::text::trimControls(authority.substr(portColon + 1));
        const std::string host = platform::text::trimControls(authority.substr(0, portColon));
        return port.empty() ? host : host + "/" + port;
    }
    // "srv:/db/x.fdb" gives "srv" and "srv/3051:/db/x.fdb" gives "srv/3051"; a server part that
    // begins with a slash gives nothing.
    const std::string server = platform::text::trimControls(value.substr(0, colon));
    // "host/port" keeps its port: the page's location is this name, ':' and the path, and a
    // server on another port than the default one is reached only so.
    if (server.find_first_of("/\\") == 0) {
        return {};
    }
    return server;
}

void collectKnownServers(const ServerSources& sources, std::vector<std::string>& servers) {
    // One deadline covers all files, so the time limit bounds the whole collection rather than
    // each file.
    const auto deadline = Clock::now() + sources.timeLimit;
    for (const std::string& file : sources.freeTdsFiles) {
        // Letter case is ignored when skipping: global in FreeTDS files, ODBC and ODBC Data
        // Sources in ODBC files.
        if (!collectSections(file, deadline, {"global"}, servers)) {
            return;
        }
    }
    for (const std::string& file : sources.odbcFiles) {
        if (!collectSections(file, deadline, {"ODBC", "ODBC Data Sources"}, servers)) {
            return;
        }
    }
    for (const std::string& file : sources.firebirdAliasFiles) {
        const bool inTime = eachLine(file, deadline, [&](const std::string& line) {
            if (isComment(line)) {
                return;
            }
            // Only lines holding '=' are alias lines, and the target after the first '=' is
            // parsed.
            const auto eq = line.find('=');
            if (eq == std::string::npos) {
                return;
            }
            const std::string host = firebirdAliasServer(line.substr(eq + 1));
            if (!host.empty()) {
                servers.push_back(host);
            }
        });
        if (!inTime) {
            return;
        }
    }
}

} // namespace update::wizard
