// Bulk writing: the database's forced writes are off while it lasts and back on afterwards, and
// what was committed is in the database file when it ends.

#include "platform/db/ConnectionString.h"
#include "tests/platform/db/RandomBytes.h"
#include "tests/platform/db/TestDatabase.h"
#include "tests/support/ForcedWrites.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

using namespace platform::db;
using dbtest::scalar;
using testsupport::forcedWrites;

class FirebirdBulkWrites : public ::testing::Test {
protected:
    void SetUp() override {
        c = db.create();
        c->execute("CREATE TABLE BLOBS (ID INTEGER NOT NULL, DATA BLOB SUB_TYPE 0)");
        c->execute("INSERT INTO BLOBS (ID) VALUES (1)");
        c->execute("INSERT INTO BLOBS (ID) VALUES (2)");
    }
    std::int64_t write(Connection& on, const std::string& id, const std::string& value) {
        std::istringstream in(value);
        return on.writeBlob("BLOBS", "DATA", "ID", id, in);
    }
    std::string valueSeenByAnother(const std::string& id) {
        return scalar(*db.open(), "SELECT DATA FROM BLOBS WHERE ID = " + id);
    }

    dbtest::TestDatabase db;
    std::unique_ptr<Connection> c;
};

TEST_F(FirebirdBulkWrites, ForcedWritesAreOffWhileItLastsAndBackOnAfterwards) {
    ASSERT_TRUE(forcedWrites(db.path())) << "the tests' databases are made with forced writes";
    c->beginBulkWrites();
    EXPECT_FALSE(forcedWrites(db.path()));
    // The connection works on as before: on its own and in transactions.
    EXPECT_EQ(write(*c, "1", "one"), 1);
    c->beginTransaction();
    EXPECT_EQ(write(*c, "2", "two"), 1);
    c->commit();
    c->endBulkWrites();
    EXPECT_TRUE(forcedWrites(db.path()));
    EXPECT_NO_THROW(c->endBulkWrites()) << "ending twice is harmless";
    EXPECT_EQ(scalar(*c, "SELECT DATA FROM BLOBS WHERE ID = 1"), "one");
    EXPECT_EQ(valueSeenByAnother("2"), "two");
}

// The engine holds none of the committed pages back: a copy of the file taken when bulk writing
// has ended, with the connection and another one still open, holds the value.
TEST_F(FirebirdBulkWrites, WhatWasCommittedIsInTheFileWhenItEnds) {
    constexpr std::uint64_t kSize = 6ULL << 20;
    const auto other = db.open();
    c->beginBulkWrites();
    dbtest::RandomBytesStream data(kSize, 77);
    ASSERT_EQ(c->writeBlob("BLOBS", "DATA", "ID", "1", data), 1);
    c->endBulkWrites();

    const std::string copy = (db.dir() / "copy.fdb").string();
    std::filesystem::copy_file(db.path(), copy);
    const auto copied = openConnection(firebirdConnectionString(copy, "SYSDBA", "masterkey"))
                            ->query("SELECT DATA FROM BLOBS WHERE ID = 1");
    dbtest::RandomBytesStream expected(kSize, 77);
    const dbtest::Fnv1a want = dbtest::hashOfStream(expected);
    dbtest::Fnv1a got;
    got.add(copied->text(0));
    EXPECT_EQ(got.size(), want.size());
    EXPECT_EQ(got.hash(), want.hash());
    EXPECT_EQ(scalar(*other, "SELECT OCTET_LENGTH(DATA) FROM BLOBS WHERE ID = 1"),
              std::to_string(kSize));
}

TEST_F(FirebirdBulkWrites, ClosingEndsItAndKeepsWhatWasCommitted) {
    c->beginBulkWrites();
    EXPECT_EQ(write(*c, "1", "kept"), 1);
    c->beginTransaction();
    EXPECT_EQ(write(*c, "2", "rolled back"), 1);
    c->close();
    EXPECT_FALSE(c->connected());
    EXPECT_TRUE(forcedWrites(db.path()));
    EXPECT_EQ(valueSeenByAnother("1"), "kept");
    EXPECT_EQ(valueSeenByAnother("2"), "<null>");
}

TEST_F(FirebirdBulkWrites, NeitherBeginsNorEndsInsideATransaction) {
    c->beginTransaction();
    EXPECT_THROW(c->beginBulkWrites(), DbError);
    EXPECT_TRUE(c->inTransaction()) << "the transaction stays open";
    c->commit();
    EXPECT_TRUE(forcedWrites(db.path()));

    c->beginBulkWrites();
    c->beginTransaction();
    EXPECT_EQ(write(*c, "1", "pending"), 1);
    EXPECT_THROW(c->endBulkWrites(), DbError);
    EXPECT_TRUE(c->inTransaction());
    c->commit();
    c->endBulkWrites();
    EXPECT_TRUE(forcedWrites(db.path()));
    EXPECT_EQ(valueSeenByAnother("1"), "pending");
}

TEST_F(FirebirdBulkWrites, ADatabaseWithoutForcedWritesKeepsItsSetting) {
    c->close();
    testsupport::setForcedWrites(db.path(), false);
    c = db.open();
    c->beginBulkWrites();
    EXPECT_EQ(write(*c, "1", "one"), 1);
    c->endBulkWrites();
    EXPECT_FALSE(forcedWrites(db.path()));
    EXPECT_EQ(valueSeenByAnother("1"), "one");
}

// Only the database's owner (or SYSDBA) may change the setting: another user's connection works
// on as it was, with the database's forced writes untouched.
TEST_F(FirebirdBulkWrites, AUserWhoMayNotChangeTheSettingWritesAsBefore) {
    c->execute("GRANT ALL ON BLOBS TO CLERK");
    const auto clerk = openConnection(firebirdConnectionString(db.path(), "CLERK", "secret"));
    clerk->beginBulkWrites();
    EXPECT_TRUE(clerk->connected());
    EXPECT_TRUE(forcedWrites(db.path()));
    EXPECT_EQ(write(*clerk, "1", "by the clerk"), 1);
    clerk->endBulkWrites();
    EXPECT_TRUE(forcedWrites(db.path()));
    EXPECT_EQ(valueSeenByAnother("1"), "by the clerk");
}

// Putting forced writes back on (a recovery) as a user who may not change the setting: while
// they are on there is nothing to switch and the file is flushed; while they are off the refusal
// stands.
TEST_F(FirebirdBulkWrites, PuttingThemOnAsAUserWhoMayNotChangeThemNeedsThemOnAlready) {
    const std::string clerk = firebirdConnectionString(db.path(), "CLERK", "secret");
    DiskFlush flush;
    EXPECT_NO_THROW(flush = setFirebirdForcedWritesOn(clerk));
    EXPECT_TRUE(flush.flushed) << flush.notFlushed;
    EXPECT_EQ(flush.file, db.path());

    c->close();
    testsupport::setForcedWrites(db.path(), false);
    EXPECT_THROW(setFirebirdForcedWritesOn(clerk), DbError);
    EXPECT_FALSE(forcedWrites(db.path()));
}
