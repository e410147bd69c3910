#pragma once

// Another program attached to a database, as a site's administrator leaves one: an isql-fb
// session that stays attached (its input a pipe that the test keeps open) until it is ended.

#include <string>
#include <sys/types.h>

namespace testsupport {

class IsqlSession {
public:
    // Starts isql-fb on the location (a server's "host/port:path", or a local file) as SYSDBA
    // with the password, and returns once the database lists its attachment (watched through
    // connectionString, as SYSDBA). Throws std::runtime_error when it does not attach within a
    // minute.
    IsqlSession(const std::string& location, const std::string& password,
                const std::string& connectionString);
    // Ends the session: its input closes, and it is killed when it does not end by itself.
    ~IsqlSession();
    IsqlSession(const IsqlSession&) = delete;
    IsqlSession& operator=(const IsqlSession&) = delete;

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
};

} // namespace testsupport
