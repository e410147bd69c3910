/*
 * Runs one script statement on the run's connection, by dialect. Oracle and MSSQL execute
 * directly, while Firebird goes through executeCommitting. Oracle and Firebird also record the
 * text in the engine's query texts.
 */
#include "update/engine/Statement.h"

#include "platform/text/Text.h"
#include "update/engine/RunDialect.h"

namespace update::engine {

bool ExecuteStatement(Engine& engine, const std::string& text, std::string& error) {
    run::RunContext& context = engine.context;
    error = kUndefinedError;
    // Returns before runConnection, so a COMMIT entry succeeds even with no open connection.
    if (platform::text::asciiUpper(text) == "COMMIT") {
        return true;
    }
    platform::db::Connection& connection = runConnection(context);
    try {
        switch (runDialect(context)) {
        case Dialect::Oracle:
            engine.queryTexts.oraQ = text;
            connection.execute(text);
            break;
        case Dialect::Firebird:
            engine.queryTexts.fibQ = text;
            executeCommitting(connection, text);
            break;
        case Dialect::MsSql:
            connection.execute(text);
            break;
        }
    } catch (const platform::db::DbError& failure) {
        // A failure that left the connection closed is rethrown to abort the run instead of being
        // reported as the statement's failure.
        if (!connection.connected()) {
            throw;
        }
        error = failure.what();
        return false;
    } catch (const platform::text::TextError& failure) {
        error = failure.what();
        return false;
    }
    error.clear();
    return true;
}

} // namespace update::engine
