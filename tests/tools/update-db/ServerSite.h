#pragma once

// What the tests of update-db through the tests' private Firebird server share: the sample
// product database on the server and a copy of the sample release package, the built program
// run on them.

#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "tests/support/FirebirdServer.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextMatch.h"
#include "tools/sample-site/SampleSite.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace updatedbtest {

using testsupport::contains;

inline std::string scalar(platform::db::Connection& c, const std::string& sql) {
    const auto q = c.query(sql);
    return q->eof() ? "<no row>" : q->isNull(0) ? "<null>" : q->text(0);
}

// The sample product database on a server, and the sample release package.
class ServerSite {
public:
    // The database file is named after the running test, and the name given.
    explicit ServerSite(testsupport::FirebirdServer& server, const std::string& name = "")
        : server_(server),
          database(server.dataFolder() + "/" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name() + name +
                   ".fdb") {
        tools::samplesite::SampleOptions options;
        options.sqlPassword = server.password();
        tools::samplesite::createSampleDatabase(server.location(database), options);
        std::filesystem::copy(SAMPLE_PACKAGE_DIR, package,
                              std::filesystem::copy_options::recursive);
        testsupport::writeFile(tmp / "password", server.password() + "\n");
    }
    ~ServerSite() {
        std::error_code ec;
        std::filesystem::remove(database, ec);
    }
    ServerSite(const ServerSite&) = delete;
    ServerSite& operator=(const ServerSite&) = delete;

    std::string connection(const std::string& location, const std::string& extra = "") const {
        return "Provider=LCPI.IBProvider.2;Location=" + location + ";User Id=SYSDBA" + extra;
    }
    // The usual command line on a location, the password from a file.
    std::vector<std::string> arguments(const std::string& location,
                                       const std::vector<std::string>& more = {}) const {
        std::vector<std::string> args = {"--package",          package.string(),
                                         "--connection",       connection(location),
                                         "--db-password-file", (tmp / "password").string()};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    // The usual command line on the database through the server.
    std::vector<std::string> onServer(const std::vector<std::string>& more = {}) const {
        return arguments(server_.location(database), more);
    }
    testsupport::ProgramOutcome run(const std::vector<std::string>& args) {
        testsupport::ProgramStreams streams;
        streams.timeLimit = std::chrono::minutes(3);
        return testsupport::runProgram(testsupport::builtProgram("update-db"), args,
                                       tmp / "streams", streams);
    }
    std::unique_ptr<platform::db::Connection> open() const {
        return platform::db::openConnection(server_.connectionString(database));
    }
    std::string scalar(const std::string& sql) const { return updatedbtest::scalar(*open(), sql); }

    testsupport::FirebirdServer& server_;
    testsupport::TempDir tmp;
    testsupport::ScopedEnv registry{"UPDATE_REGISTRY_DIR", (tmp / "registry").string()};
    testsupport::ScopedEnv noPassword{"UPDATE_DB_PASSWORD"};
    std::string database;
    std::filesystem::path package = tmp / "package";
};

} // namespace updatedbtest
