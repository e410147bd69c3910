#pragma once

// A run of its own for each engine test: a program folder in a fresh folder, a recording
// window, and a connection factory that opens the real embedded Firebird engine for Firebird
// and InterBase and hands out scripted connections for MSSQL and Oracle.

#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/ScriptedConnection.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestConnectionFactory.h"
#include "update/engine/Engine.h"
#include "update/run/EngineConnections.h"
#include "update/run/RunContext.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace enginetest {

// The one place the engine tests make and open Firebird databases.
inline std::string databaseConnectionString(const std::string& path) {
    return platform::db::firebirdConnectionString(path, "SYSDBA", "masterkey");
}
inline std::unique_ptr<platform::db::Connection> createDatabase(const std::string& path) {
    return platform::db::createFirebirdDatabase(databaseConnectionString(path));
}
inline std::unique_ptr<platform::db::Connection> openDatabase(const std::string& path) {
    return platform::db::openConnection(databaseConnectionString(path));
}

class EngineTest : public ::testing::Test {
protected:
    EngineTest() {
        context.factory = &factory;
        context.UpdaterState.ProgramFolder = programDir.str() + "/";
        context.UpdaterState.UserName = "ADMIN";
        context.UpdaterState.ResultDbVersion = "4.1";
        context.UpdaterState.NextVersionId = 2;
    }

    // A Firebird run on a new database holding BO_VERSION with one row.
    void useFirebird(const std::string& type = "FIREBIRD") {
        dbPath = (programDir / "db.fdb").string();
        {
            auto c = createDatabase(dbPath);
            c->execute("CREATE TABLE BO_VERSION (ID INTEGER NOT NULL PRIMARY KEY, BDVERSION "
                       "VARCHAR(20), UPDATEUSER VARCHAR(40), UPDATEDATE TIMESTAMP, UPDATELOG "
                       "BLOB SUB_TYPE 1)");
            c->execute("INSERT INTO BO_VERSION VALUES (1, '4.0', 'SETUP', NULL, NULL)");
            c->close();
        }
        context.DatabaseType = type;
        context.UpdaterState.RunConnectionString =
            "Provider=LCPI.IBProvider.2;Location=" + dbPath + ";User Id=SYSDBA;Password=masterkey";
        context.UpdaterState.SqlUserName = "SYSDBA";
        context.UpdaterState.SqlPassword = "masterkey";
    }
    void useScripted(const std::string& type) {
        context.DatabaseType = type;
        context.UpdaterState.RunConnectionString =
            type == "ORACLE" ? "Provider=OraOLEDB.Oracle.1;Data Source=ora;User Id=u;Password=p"
                             : "Provider=SQLOLEDB.1;Data Source=srv;User Id=u;Password=p";
    }

    // A separate connection to the run's Firebird database, for looking at what the run did.
    std::unique_ptr<platform::db::Connection> inspect() const { return openDatabase(dbPath); }

    // Writes a script file of the given groups into the program folder.
    std::string writeScript(const std::string& name, const std::string& groups) const {
        const auto path = programDir / name;
        testsupport::writeFile(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SCRIPTS>\n" +
                                         groups + "</SCRIPTS>\n");
        return path.string();
    }

    std::vector<std::string> log() const { return host.logLines(); }
    // The whole run log as one text, lines joined by "\n".
    std::string logText() const {
        std::string text;
        for (const auto& line : host.logLines()) {
            text += line + "\n";
        }
        return text;
    }

    testsupport::TempDir programDir;
    testsupport::RecordingHost host;
    update::run::RunContext context{host};
    update::engine::Engine engine{context};
    testsupport::TestConnectionFactory factory;
    std::string dbPath;
};

// The first column of the first row of a query, as text ("<no row>", "<null>").
inline std::string scalar(platform::db::Connection& c, const std::string& sql) {
    const auto q = c.query(sql);
    if (q->eof()) {
        return "<no row>";
    }
    return q->isNull(0) ? "<null>" : q->text(0);
}

} // namespace enginetest
