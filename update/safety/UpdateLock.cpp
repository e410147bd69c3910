/*
 * Allows only one update of a database at a time by holding a lock in the database on a dedicated
 * connection for the whole run. take() opens the connection and asks for the lock without waiting.
 * On Firebird, a no-wait transaction locks the first BO_VERSION row and stores the encoded
 * LockOwner in a session context variable. On MSSQL and Oracle, a session-owned application lock
 * is requested. On a conflict, refuse() reads the holders through per-dialect monitoring queries
 * and throws LockRefused; an empty BO_VERSION is refused as well. The UpdateLock that take()
 * returns releases the lock by rolling back and closing its connection, and held() pings that
 * connection.
 */
#include "update/safety/UpdateLock.h"

#include "platform/db/Connection.h"
#include "platform/os/Os.h"
#include "platform/text/Messages.h"
#include "platform/text/Text.h"
#include "update/engine/RunDialect.h"
#include "update/safety/RunJournal.h"

#include <pwd.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace update::safety {

namespace {

using engine::Dialect;
using platform::db::Connection;
using platform::db::DbError;
using platform::text::tr;

// The lock is a row lock inside a no-wait transaction, so a second run fails at once with an
// update conflict instead of waiting. An empty result shows that the table is empty.
constexpr const char* kFirebirdLock = "SELECT FIRST 1 ID FROM BO_VERSION ORDER BY ID WITH LOCK";
// The current attachment is excluded, so this connection never lists itself as a holder.
constexpr const char* kFirebirdHolder =
    "SELECT V.MON$VARIABLE_VALUE, A.MON$USER, A.MON$TIMESTAMP FROM MON$CONTEXT_VARIABLES V "
    "JOIN MON$ATTACHMENTS A ON A.MON$ATTACHMENT_ID = V.MON$ATTACHMENT_ID "
    "WHERE V.MON$VARIABLE_NAME = 'KORVEL_UPDATE_LOCK' AND "
    "A.MON$ATTACHMENT_ID <> CURRENT_CONNECTION";
// With @LockTimeout = 0 there is no wait. A negative result is turned into an error so that it
// reaches isLockConflict as a DbError.
constexpr const char* kMsSqlLock =
    "DECLARE @result int; EXEC @result = sp_getapplock @Resource = 'korvel-update', "
    "@LockMode = 'Exclusive', @LockOwner = 'Session', @LockTimeout = 0; "
    "IF @result < 0 RAISERROR('korvel-update lock held', 16, 1)";
// In LIKE, "[[]" matches a literal '[', so the pattern finds the resource name written in brackets
// inside resource_description.
constexpr const char* kMsSqlHolder =
    "SELECT S.host_process_id, S.login_name, S.host_name, "
    "CONVERT(varchar(19), S.login_time, 120), S.program_name FROM sys.dm_tran_locks L "
    "JOIN sys.dm_exec_sessions S ON S.session_id = L.request_session_id "
    "WHERE L.resource_type = 'APPLICATION' AND L.request_mode = 'X' AND "
    "L.resource_database_id = DB_ID() AND L.resource_description LIKE '%[[]korvel-update]%'";
// RELEASE_ON_COMMIT => FALSE keeps the lock across commits until the session ends. Only results 0
// and 4 are accepted; any other result raises the error.
constexpr const char* kOracleLock =
    "DECLARE R INTEGER; BEGIN R := DBMS_LOCK.REQUEST(ID => 1298631, "
    "LOCKMODE => DBMS_LOCK.X_MODE, TIMEOUT => 0, RELEASE_ON_COMMIT => FALSE); "
    "IF R NOT IN (0, 4) THEN RAISE_APPLICATION_ERROR(-20001, 'korvel-update lock held'); "
    "END IF; END;";
// The same lock id as kOracleLock's request, held in the mode the request takes.
constexpr const char* kOracleHolder =
    "SELECT S.PROCESS, S.OSUSER, S.MACHINE, TO_CHAR(S.LOGON_TIME, 'YYYY-MM-DD HH24:MI:SS'), "
    "S.PROGRAM FROM V$LOCK L JOIN V$SESSION S ON S.SID = L.SID "
    "WHERE L.TYPE = 'UL' AND L.ID1 = 1298631 AND L.LMODE = 6";
// MSSQL and Oracle lock without reading BO_VERSION, so emptiness is checked with a separate count.
constexpr const char* kRowCount = "SELECT COUNT(*) FROM BO_VERSION";
// A statement every dialect answers at once, without touching a table of the product.
constexpr const char* kFirebirdPing = "SELECT 1 FROM RDB$DATABASE";
constexpr const char* kMsSqlPing = "SELECT 1";
constexpr const char* kOraclePing = "SELECT 1 FROM DUAL";

// Only ASCII A to Z are changed; every other byte is kept as it is.
std::string lowered(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// The error a lock held by another transaction gives.
bool isLockConflict(Dialect dialect, const DbError& error) {
    const std::string text = lowered(error.what());
    if (dialect == Dialect::Firebird) {
        return text.find("conflict") != std::string::npos ||
               text.find("deadlock") != std::string::npos;
    }
    // The error text is lowered but kLockHeldMessage is not, so only a lowercase constant can
    // match.
    return text.find(kLockHeldMessage) != std::string::npos;
}

// A missing column or a NULL gives an empty string, so the fields of LockOwner stay empty rather
// than failing.
std::string valueText(const platform::db::Query& rows, int column) {
    return column < rows.columnCount() && !rows.isNull(column)
               ? platform::text::trimControls(rows.text(column))
               : std::string();
}

// Who holds the lock, as far as the database shows it to this user. Throws DbError.
std::vector<LockOwner> holdersOf(Connection& connection, Dialect dialect) {
    std::vector<LockOwner> holders;
    const char* sql = dialect == Dialect::Firebird ? kFirebirdHolder
                      : dialect == Dialect::MsSql  ? kMsSqlHolder
                                                   : kOracleHolder;
    const auto rows = connection.query(sql);
    for (; !rows->eof(); rows->next()) {
        LockOwner owner;
        if (dialect == Dialect::Firebird) {
            // A Firebird holder is decoded from its context variable. Any field the decode leaves
            // empty is filled from the attachment; the timestamp is cut to 19 characters,
            // "YYYY-MM-DD HH:MM:SS".
            owner = LockOwner::decode(valueText(*rows, 0));
            if (owner.user.empty()) {
                owner.user = valueText(*rows, 1);
            }
            if (owner.since.empty()) {
                owner.since = valueText(*rows, 2).substr(0, 19);
            }
        } else {
            owner.pid = valueText(*rows, 0);
            owner.user = valueText(*rows, 1);
            owner.host = valueText(*rows, 2);
            owner.since = valueText(*rows, 3);
            owner.program = valueText(*rows, 4);
        }
        holders.push_back(owner);
    }
    return holders;
}

[[noreturn]] void refuse(Connection& connection, Dialect dialect) {
    try {
        // The failed lock attempt is rolled back before the holders are read. An error during the
        // rollback is ignored so that the refusal is still thrown.
        connection.rollback();
    } catch (const DbError&) {
    }
    std::vector<LockOwner> holders;
    std::string unread;
    // If the holders cannot be read, the reason goes into the message instead of hiding the
    // refusal.
    try {
        holders = holdersOf(connection, dialect);
    } catch (const DbError& error) {
        unread = error.what();
    }
    const platform::text::Said message = platform::text::sayInBoth([&] {
        std::string holder;
        if (!unread.empty()) {
            holder = tr("its holder cannot be read: %s", {unread});
        } else if (holders.empty()) {
            holder = tr("its holder is not shown to this database user");
        } else {
            holder = tr("held by %s", {holders.front().describe()});
            for (std::size_t i = 1; i < holders.size(); ++i) {
                holder += "; " + holders[i].describe();
            }
        }
        return tr("another update of this database is running (%s); nothing was changed. "
                  "Start again when it has ended.",
                  {holder});
    });
    throw LockRefused(message, std::move(holders));
}

[[noreturn]] void refuseEmpty() {
    throw SafetyRefusal(platform::text::sayInBoth([] {
        return tr("the table BO_VERSION of this database is empty, which a product database "
                  "never is (it holds the row of its installation); nothing was changed");
    }));
}

// Separators and control characters become spaces, so that decode splits the text correctly:
// "a;b=c" becomes "a b c".
std::string cleanField(std::string value) {
    for (char& c : value) {
        if (c == ';' || c == '=' || static_cast<unsigned char>(c) < 0x20) {
            c = ' ';
        }
    }
    return value;
}

// Falls back to the numeric uid when the system has no user name for it.
std::string effectiveUser() {
    if (const passwd* entry = ::getpwuid(::geteuid());
        entry != nullptr && entry->pw_name != nullptr) {
        return entry->pw_name;
    }
    return std::to_string(::geteuid());
}

} // namespace

LockOwner LockOwner::thisProcess(const std::string& program) {
    return {effectiveUser(), platform::os::hostName(), std::to_string(::getpid()), journalTime(),
            program};
}

// Each known field is added in turn. For example, user "admin", host "h1", pid "42" and program
// "update-db" give "admin on h1, process 42 (update-db)".
std::string LockOwner::describe() const {
    std::string text = user.empty() ? tr("an unknown user") : user;
    if (!host.empty()) {
        // TRANSLATORS: a user on a machine.
        text = tr("%s on %s", {text, host});
    }
    if (!pid.empty()) {
        text = tr("%s, process %s", {text, pid});
    }
    if (!since.empty()) {
        // TRANSLATORS: the time the run took the lock, YYYY-MM-DD HH:MM:SS.
        text = tr("%s, since %s", {text, since});
    }
    if (!program.empty()) {
        text += " (" + program + ")";
    }
    return text;
}

std::string LockOwner::encode() const {
    std::string text = "user=" + cleanField(user) + ";host=" + cleanField(host) +
                       ";pid=" + cleanField(pid) + ";since=" + cleanField(since) +
                       ";program=" + cleanField(program);
    // The text is cut to 255 characters, so a long program name can be cut short or lost.
    return text.substr(0, 255);
}

LockOwner LockOwner::decode(const std::string& text) {
    LockOwner owner;
    std::size_t start = 0;
    // Parts are split at ';' and then at the first '='. Unknown keys and parts without '=' are
    // skipped, and an empty text gives an empty owner. "user=a;pid=7" gives user "a" and pid "7".
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(';', start), text.size());
        const std::string part = text.substr(start, end - start);
        const std::size_t equals = part.find('=');
        if (equals != std::string::npos) {
            const std::string key = part.substr(0, equals);
            const std::string value = part.substr(equals + 1);
            if (key == "user") {
                owner.user = value;
            } else if (key == "host") {
                owner.host = value;
            } else if (key == "pid") {
                owner.pid = value;
            } else if (key == "since") {
                owner.since = value;
            } else if (key == "program") {
                owner.program = value;
            }
        }
        start = end + 1;
    }
    return owner;
}

UpdateLock::UpdateLock(std::unique_ptr<Connection> connection, Dialect dialect)
    : connection_(std::move(connection)), dialect_(dialect) {}

UpdateLock::~UpdateLock() {
    release();
}

// The reset makes a second call, such as the destructor's after an explicit release(), do nothing.
void UpdateLock::release() noexcept {
    if (!connection_) {
        return;
    }
    try {
        connection_->rollback();
        connection_->close();
    } catch (const std::exception&) {
        // The database releases the lock with the connection however it ends.
    }
    connection_.reset();
}

// A successful ping shows only that the connection holding the lock still answers. Its result is
// discarded.
bool UpdateLock::held() noexcept {
    if (!connection_) {
        return false;
    }
    try {
        const char* ping = dialect_ == Dialect::Firebird ? kFirebirdPing
                           : dialect_ == Dialect::MsSql  ? kMsSqlPing
                                                         : kOraclePing;
        connection_->query(ping);
        return true;
    } catch (const std::exception&) {
        // Lost, or answering with errors: the lock cannot be vouched for.
        return false;
    }
}

std::unique_ptr<UpdateLock> UpdateLock::take(run::ConnectionFactory& factory,
                                             const std::string& databaseType,
                                             const std::string& connectionString,
                                             const LockOwner& owner) {
    const Dialect dialect = engine::dialectOf(databaseType);
    std::unique_ptr<Connection> connection;
    try {
        // Only a failure to connect becomes DatabaseUnreachable; failures after that keep their
        // own types.
        connection = factory.open(connectionString);
    } catch (const DbError& error) {
        throw DatabaseUnreachable(error.what());
    }
    if (dialect == Dialect::Firebird) {
        connection->beginNoWaitTransaction();
        bool empty = false;
        try {
            empty = connection->query(kFirebirdLock)->eof();
        } catch (const DbError& error) {
            if (isLockConflict(dialect, error)) {
                refuse(*connection, dialect);
            }
            throw;
        }
        if (empty) {
            refuseEmpty();
        }
        // This runs in the same attachment that holds the row lock, so other runs can read this
        // owner while the lock lasts.
        connection->query("SELECT RDB$SET_CONTEXT('USER_SESSION', '" +
                          std::string(kLockContextName) + "', " +
                          platform::text::sqlLiteral(owner.encode()) + ") FROM RDB$DATABASE");
    } else {
        try {
            connection->execute(dialect == Dialect::MsSql ? kMsSqlLock : kOracleLock);
        } catch (const DbError& error) {
            if (isLockConflict(dialect, error)) {
                refuse(*connection, dialect);
            }
            throw;
        }
        const auto rows = connection->query(kRowCount);
        if (rows->eof() || valueText(*rows, 0) == "0") {
            refuseEmpty();
        }
    }
    // The UpdateLock is created only after the lock is granted and BO_VERSION is found non-empty,
    // so any refusal ends with the connection closed when it goes out of scope.
    return std::unique_ptr<UpdateLock>(new UpdateLock(std::move(connection), dialect));
}

} // namespace update::safety
