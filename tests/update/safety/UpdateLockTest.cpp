// The update lock on a real embedded database (two holders in one process are two attachments,
// as two programs would be) and, for MSSQL and Oracle, the statements it sends to a scripted
// connection.

#include "update/safety/UpdateLock.h"

#include "platform/db/ConnectionString.h"
#include "tests/support/ScriptedConnection.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextMatch.h"
#include "tools/sample-site/SampleSite.h"

#include <gtest/gtest.h>

namespace {

using testsupport::contains;
using update::safety::LockOwner;
using update::safety::LockRefused;
using update::safety::SafetyRefusal;
using update::safety::UpdateLock;

// Hands out the scripted connection once.
class OneConnection : public update::run::ConnectionFactory {
public:
    explicit OneConnection(std::unique_ptr<testsupport::ScriptedConnection> c)
        : connection_(std::move(c)), raw_(connection_.get()) {}
    std::unique_ptr<platform::db::Connection> open(const std::string&) override {
        return std::move(connection_);
    }
    testsupport::ScriptedConnection& connection() { return *raw_; }

private:
    std::unique_ptr<testsupport::ScriptedConnection> connection_;
    testsupport::ScriptedConnection* raw_;
};

class FirebirdLock : public ::testing::Test {
protected:
    void make(const tools::samplesite::SampleOptions& options = {}) {
        tools::samplesite::createSampleDatabase(database, options);
    }
    std::unique_ptr<UpdateLock> take(const std::string& program, const std::string& pid) {
        LockOwner owner{"alice", "host1", pid, "2024-05-06 07:08:09", program};
        return UpdateLock::take(
            update::run::defaultConnectionFactory(), "FIREBIRD",
            platform::db::firebirdConnectionString(database, "SYSDBA", "masterkey"), owner);
    }

    testsupport::TempDir tmp;
    std::string database = (tmp / "catalex.fdb").string();
};

TEST_F(FirebirdLock, ASecondHolderIsRefusedAtOnceNamingTheFirstUntilItReleases) {
    make();
    auto first = take("update-db", "4242");
    try {
        take("update", "77");
        FAIL() << "the second holder got the lock";
    } catch (const LockRefused& refused) {
        const std::string text = refused.what();
        EXPECT_TRUE(contains(text, "another update of this database is running")) << text;
        EXPECT_TRUE(contains(text, "alice on host1, process 4242, since 2024-05-06 07:08:09 "
                                   "(update-db)"))
            << text;
    }
    first->release();
    EXPECT_NO_THROW(take("update", "77")) << "released with the holder's connection";
}

TEST_F(FirebirdLock, AnEmptyVersionTableIsRefused) {
    tools::samplesite::SampleOptions options;
    options.versions.clear();
    make(options);
    try {
        take("update-db", "1");
        FAIL() << "an empty BO_VERSION was locked";
    } catch (const LockRefused&) {
        FAIL() << "refused as if another run held it";
    } catch (const SafetyRefusal& refused) {
        EXPECT_TRUE(contains(refused.what(), "BO_VERSION of this database is empty"));
    }
}

TEST_F(FirebirdLock, TheLockAddsNothingToTheDatabase) {
    make();
    const auto objects = [this] {
        auto c = platform::db::openConnection(
            platform::db::firebirdConnectionString(database, "SYSDBA", "masterkey"));
        return c->query("SELECT COUNT(*) FROM RDB$RELATIONS")->text(0) + "/" +
               c->query("SELECT COUNT(*) FROM RDB$PROCEDURES")->text(0) + "/" +
               c->query("SELECT COUNT(*) FROM BO_VERSION")->text(0);
    };
    const std::string before = objects();
    auto lock = take("update-db", "1");
    EXPECT_EQ(objects(), before);
}

struct DialectCase {
    const char* name;
    const char* type;
    const char* statementPart; // what the lock statement holds
    const char* holderPart;    // what the holder's query holds
};

class OtherDialectLock : public ::testing::TestWithParam<DialectCase> {};

TEST_P(OtherDialectLock, TakesTheSessionLockAndNamesTheHolderWhenRefused) {
    const DialectCase& c = GetParam();
    {
        auto scripted = std::make_unique<testsupport::ScriptedConnection>();
        scripted->answer("BO_VERSION", {{"COUNT"}, {}, {{"2"}}});
        OneConnection factory(std::move(scripted));
        auto lock = UpdateLock::take(factory, c.type, "x", LockOwner{});
        const auto statements = factory.connection().statements();
        ASSERT_EQ(statements.size(), 2U);
        EXPECT_TRUE(contains(statements[0], c.statementPart)) << statements[0];
        EXPECT_EQ(statements[1], "SELECT COUNT(*) FROM BO_VERSION");
    }
    {
        auto scripted = std::make_unique<testsupport::ScriptedConnection>();
        scripted->fail(c.statementPart, "Msg 50000: korvel-update lock held");
        scripted->answer(c.holderPart,
                         {{"PID", "USER", "HOST", "SINCE", "PROGRAM"},
                          {},
                          {{"311", "bob", "ws7", "2024-01-02 03:04:05", "update-db"}}});
        OneConnection factory(std::move(scripted));
        try {
            UpdateLock::take(factory, c.type, "x", LockOwner{});
            FAIL() << "not refused";
        } catch (const LockRefused& refused) {
            EXPECT_TRUE(contains(refused.what(),
                                 "bob on ws7, process 311, since 2024-01-02 03:04:05 (update-db)"))
                << refused.what();
        }
    }
    {
        auto scripted = std::make_unique<testsupport::ScriptedConnection>();
        scripted->answer("BO_VERSION", {{"COUNT"}, {}, {{"0"}}});
        OneConnection factory(std::move(scripted));
        EXPECT_THROW(UpdateLock::take(factory, c.type, "x", LockOwner{}), SafetyRefusal);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dialects, OtherDialectLock,
    ::testing::Values(DialectCase{"MsSql", "MSSQL",
                                  "EXEC @result = sp_getapplock @Resource = 'korvel-update', "
                                  "@LockMode = 'Exclusive', @LockOwner = 'Session', "
                                  "@LockTimeout = 0",
                                  "sys.dm_tran_locks"},
                      DialectCase{"Oracle", "ORACLE",
                                  "DBMS_LOCK.REQUEST(ID => 1298631, LOCKMODE => DBMS_LOCK.X_MODE, "
                                  "TIMEOUT => 0, RELEASE_ON_COMMIT => FALSE)",
                                  "V$LOCK"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(LockOwnerText, ReadsBackWhatTheHolderLeftAndSurvivesSeparators) {
    const LockOwner owner{"a;b", "h=1", "12", "2024-01-01 00:00:00", "update"};
    const LockOwner back = LockOwner::decode(owner.encode());
    EXPECT_EQ(back.user, "a b");
    EXPECT_EQ(back.host, "h 1");
    EXPECT_EQ(back.pid, "12");
    EXPECT_EQ(back.since, "2024-01-01 00:00:00");
    EXPECT_EQ(back.program, "update");
    EXPECT_EQ(LockOwner{}.describe(), "an unknown user");
}

} // namespace
