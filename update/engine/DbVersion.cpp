/*
 * Builds and executes the INSERT that adds a BO_VERSION row after an update, choosing the server
 * time function and the way of executing by the run's dialect. Each attempted text is stored in
 * the engine's query texts, so a failure log shows the statement that failed.
 */
#include "update/engine/DbVersion.h"

#include "platform/text/Text.h"
#include "update/engine/RunDialect.h"
#include "update/run/RunConnection.h"
#include "update/run/RunLog.h"

namespace update::engine {

namespace {

std::string insertText(const run::RunContext& context, const char* now) {
    const run::TBaseState& state = context.UpdaterState;
    // Version and user name go through sqlLiteral, while now is pasted in as an SQL expression.
    return "INSERT INTO BO_VERSION (ID, BDVERSION, UPDATEUSER, UPDATEDATE,UPDATELOG) VALUES (" +
           std::to_string(state.NextVersionId) + ", " +
           platform::text::sqlLiteral(state.ResultDbVersion) + ", " +
           platform::text::sqlLiteral(state.UserName) + ", " + now + ", NULL)";
}

} // namespace

std::string versionStatement(const run::RunContext& context) {
    switch (runDialect(context)) {
    case Dialect::Oracle:
        return insertText(context, "SYSDATE");
    case Dialect::Firebird:
        return insertText(context, "CAST('NOW' AS TIMESTAMP)");
    case Dialect::MsSql:
        break;
    }
    // MsSql, and any value the switch does not return for, gets GETDATE().
    return insertText(context, "GETDATE()");
}

bool WriteDbVersion(Engine& engine) {
    run::RunContext& context = engine.context;
    // Ensured before the AlwaysUpdateDb check, so an unopenable connection throws even when
    // nothing would be recorded.
    platform::db::Connection& connection = run::ensureRunConnection(context);
    if (context.UpdaterState.AlwaysUpdateDb) {
        return true;
    }
    std::string* sql = nullptr;
    try {
        switch (runDialect(context)) {
        case Dialect::Oracle:
            sql = &engine.queryTexts.oraQ;
            *sql = versionStatement(context);
            connection.execute(*sql);
            break;
        case Dialect::Firebird:
            sql = &engine.queryTexts.fibQ;
            *sql = versionStatement(context);
            // Firebird executes through executeCommitting; Oracle uses a plain execute.
            executeCommitting(connection, *sql);
            break;
        case Dialect::MsSql: {
            sql = &engine.queryTexts.qCX;
            const std::string insert = versionStatement(context) + ";";
            *sql = "SET IDENTITY_INSERT BO_VERSION ON;\r\n" + insert +
                   "\r\nSET IDENTITY_INSERT BO_VERSION OFF;\r\n";
            try {
                // If the IDENTITY_INSERT batch fails, the bare INSERT is retried once; the retry's
                // error reaches the outer handler.
                connection.execute(*sql);
            } catch (const platform::db::DbError&) {
                // BO_VERSION whose ID is no identity column refuses identity insert.
                *sql = insert;
                connection.execute(*sql);
            }
            break;
        }
        }
    } catch (const platform::db::ConnectionLost&) {
        // Caught before DbError so a lost connection is rethrown, not logged.
        throw; // a lost connection aborts the update, it is no failed version row
    } catch (const platform::db::DbError& error) {
        run::WriteLogEntry(context, "",
                           std::string("Не удалось записать информацию о версии\r\n") +
                               error.what() + "\r\n" + *sql);
        return false;
    }
    return true;
}

} // namespace update::engine
