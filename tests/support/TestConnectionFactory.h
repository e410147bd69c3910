#pragma once

// The connection factory of the tests of the update: Firebird and InterBase go to the real
// embedded engine, MSSQL, Oracle and every string that names no known provider get a fresh
// ScriptedConnection (prepared by `prepare` when set). The connection strings are recorded by
// provider, and a Firebird connection can be told to lose its database (LosingConnection).

#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/db/ForwardingConnection.h"
#include "tests/support/ScriptedConnection.h"
#include "update/run/EngineConnections.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A real connection that loses its database after a number of statements: the statement that
// would exceed it fails, and the connection is closed from then on.
class LosingConnection : public platform::db::ForwardingConnection {
public:
    LosingConnection(std::unique_ptr<platform::db::Connection> inner, int statements)
        : ForwardingConnection(std::move(inner)), left_(statements) {}

    void execute(const std::string& sql) override {
        spend();
        ForwardingConnection::execute(sql);
    }
    std::unique_ptr<platform::db::Query> query(const std::string& sql) override {
        spend();
        return ForwardingConnection::query(sql);
    }

private:
    void spend() {
        if (left_-- <= 0) {
            inner().close();
            throw platform::db::DbError("connection lost");
        }
    }
    int left_;
};

class TestConnectionFactory : public update::run::ConnectionFactory {
public:
    std::vector<std::string> firebirdCalls;
    std::vector<std::string> msSqlCalls; // MSSQL and every string that names no known provider
    std::vector<std::string> oracleCalls;
    // Every scripted connection handed out, in order (owned by the run).
    std::vector<ScriptedConnection*> handedOut;
    std::function<void(ScriptedConnection&)> prepare;
    // When set, the next Firebird connection loses its database after this many statements.
    std::optional<int> loseAfter;

    std::unique_ptr<platform::db::Connection> open(const std::string& connectionString) override {
        switch (providerOrMsSql(connectionString)) {
        case platform::db::Provider::Firebird:
            firebirdCalls.push_back(connectionString);
            return firebird(connectionString);
        case platform::db::Provider::Oracle:
            oracleCalls.push_back(connectionString);
            return scripted();
        case platform::db::Provider::MsSql:
            break;
        }
        msSqlCalls.push_back(connectionString);
        return scripted();
    }
    ScriptedConnection& last() const { return *handedOut.back(); }

private:
    static platform::db::Provider providerOrMsSql(const std::string& connectionString) {
        try {
            return platform::db::providerOf(connectionString);
        } catch (const platform::db::DbError&) {
            return platform::db::Provider::MsSql;
        }
    }
    std::unique_ptr<platform::db::Connection> firebird(const std::string& connectionString) {
        auto connection = ConnectionFactory::open(connectionString);
        if (loseAfter) {
            const int statements = *loseAfter;
            loseAfter.reset();
            return std::make_unique<LosingConnection>(std::move(connection), statements);
        }
        return connection;
    }
    std::unique_ptr<platform::db::Connection> scripted() {
        auto c = std::make_unique<ScriptedConnection>();
        if (prepare) {
            prepare(*c);
        }
        handedOut.push_back(c.get());
        return c;
    }
};

} // namespace testsupport
