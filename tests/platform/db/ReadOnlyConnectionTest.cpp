/*
 * Checks that ReadOnlyConnection passes on only statements that start with the word SELECT and
 * refuses every write with DbError. The scripted inner connection journals each call it receives.
 * The final journal therefore shows that refused calls never reached it, and that the transaction
 * opened at construction ended in a rollback before close.
 */
#include "platform/db/ReadOnlyConnection.h"

#include "tests/support/ScriptedConnection.h"

#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace platform::db {
namespace {

using testsupport::ScriptedConnection;

TEST(ReadOnlyConnection, LetsOnlyReadingThrough) {
    auto inner = std::make_unique<ScriptedConnection>();
    // The reference is taken before the move, because `inner` is empty once it is handed to the
    // wrapper.
    ScriptedConnection& journal = *inner;
    ReadOnlyConnection c(std::move(inner), true);
    EXPECT_EQ(journal.journal, std::vector<std::string>({"begin"}));

    // SELECTED is refused, so the keyword must end at a non-letter. An empty statement and one
    // that starts with a comment are refused too.
    for (const std::string refused :
         {"INSERT INTO T VALUES (1)", "SELECTED", "EXECUTE PROCEDURE P", "", " -- SELECT"}) {
        EXPECT_THROW(c.query(refused), DbError) << refused;
    }
    EXPECT_THROW(c.execute("SELECT 1 FROM RDB$DATABASE"), DbError);
    std::istringstream data("x");
    EXPECT_THROW(c.writeBlob("T", "B", "K", "1", data), DbError);
    // A writer for many rows is made, and refuses each row.
    EXPECT_THROW(c.blobWriter("T", "B", "K")->write("1", data), DbError);
    // Leading CR LF and blanks, lower or mixed case, and a parenthesis or star right after the
    // keyword all count as reading.
    for (const std::string allowed : {"SELECT 1 FROM RDB$DATABASE", "\r\n select(1)", "Select*"}) {
        EXPECT_NO_THROW(c.query(allowed)) << allowed;
    }
    c.beginTransaction();
    EXPECT_TRUE(c.inTransaction());
    c.commit();
    EXPECT_FALSE(c.inTransaction());
    c.close();
    EXPECT_EQ(
        journal.journal,
        std::vector<std::string>({"begin", "query: SELECT 1 FROM RDB$DATABASE",
                                  "query: \r\n select(1)", "query: Select*", "rollback", "close"}));
}

} // namespace
} // namespace platform::db
