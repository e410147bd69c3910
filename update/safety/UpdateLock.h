#pragma once

// The update lock: one update of a database at a time, held on the database itself so that it
// holds between processes, users and machines. The holder keeps a connection of its own whose
// transaction holds a lock that the database releases when that connection ends, so the lock
// never goes stale and adds no object to the database:
// - Firebird and InterBase: the BO_VERSION row with the lowest ID (which no run changes),
//   selected WITH LOCK in a transaction that does not wait; the holder names itself in a context
//   variable of its attachment (USER_SESSION, "KORVEL_UPDATE_LOCK"), which a refused run reads
//   from the monitoring tables;
// - MSSQL: the application lock "korvel-update" of the session (sp_getapplock);
// - Oracle: the user lock 1298631 of the session (DBMS_LOCK.REQUEST).
// A database whose BO_VERSION is empty is no product database (it always holds its
// installation's row) and is refused.

#include "platform/db/Connection.h"
#include "platform/text/Messages.h"
#include "update/engine/RunDialect.h"
#include "update/run/EngineConnections.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace update::safety {

// A run refused for the database's safety (exit status 5); what() says why, in the user's
// language, english() in English.
class SafetyRefusal : public std::runtime_error {
public:
    explicit SafetyRefusal(const char* what) : SafetyRefusal(std::string(what)) {}
    explicit SafetyRefusal(const std::string& what) : SafetyRefusal(platform::text::Said(what)) {}
    explicit SafetyRefusal(const platform::text::Said& why)
        : std::runtime_error(why.shown), english_(why.english) {}
    const std::string& english() const { return english_; }

private:
    std::string english_;
};

// Who takes or holds the lock.
struct LockOwner {
    std::string user;    // the operating system's user
    std::string host;    // the machine
    std::string pid;     // the process id
    std::string since;   // the local time the lock was taken, "YYYY-MM-DD HH:MM:SS"
    std::string program; // "update" or "update-db"

    // This process, taking the lock now.
    static LockOwner thisProcess(const std::string& program);
    // "user on host, process pid, since time (program)", leaving out what is unknown.
    std::string describe() const;
    // The text a holder leaves for others to read, and back.
    std::string encode() const;
    static LockOwner decode(const std::string& text);
};

// The lock is held by another run. what() names the holder as far as the database tells it;
// holders() are the holders it shows (none when it shows none to this database user).
class LockRefused : public SafetyRefusal {
public:
    LockRefused(const platform::text::Said& why, std::vector<LockOwner> holders)
        : SafetyRefusal(why), holders_(std::move(holders)) {}
    const std::vector<LockOwner>& holders() const { return holders_; }

private:
    std::vector<LockOwner> holders_;
};

// The lock's own connection to the database cannot be opened: what() is the database's message.
class DatabaseUnreachable : public platform::db::DbError {
public:
    using platform::db::DbError::DbError;
};

// Identifiers and statements of each dialect (the tests of the dialects that no server here
// runs compare them).
inline constexpr const char* kLockContextName = "KORVEL_UPDATE_LOCK";
inline constexpr const char* kMsSqlLockResource = "korvel-update";
inline constexpr int kOracleLockId = 1298631;
// The message of the error that the MSSQL and Oracle statements raise when the lock is held.
inline constexpr const char* kLockHeldMessage = "korvel-update lock held";

class UpdateLock {
public:
    // Takes the lock of the database of the connection string (of the type's dialect) on a
    // connection of its own, opened through the factory. Throws LockRefused when another run holds
    // it, SafetyRefusal when BO_VERSION is empty, and platform::db::DbError when the database
    // cannot be reached (DatabaseUnreachable) or the lock cannot be asked for.
    static std::unique_ptr<UpdateLock> take(run::ConnectionFactory& factory,
                                            const std::string& databaseType,
                                            const std::string& connectionString,
                                            const LockOwner& owner);
    ~UpdateLock();
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;

    // Ends the holder's connection, which releases the lock. Releasing twice does no harm.
    void release() noexcept;

    // Whether the holder's connection still answers, so that the lock is still held: false once
    // the connection to the database was lost (the server stopped, the network gone), or after
    // release().
    bool held() noexcept;

private:
    UpdateLock(std::unique_ptr<platform::db::Connection> connection, engine::Dialect dialect);

    std::unique_ptr<platform::db::Connection> connection_;
    engine::Dialect dialect_;
};

} // namespace update::safety
