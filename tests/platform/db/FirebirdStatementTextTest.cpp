// Which statements run as one execute-immediate call: only those that certainly yield nothing.

#include "platform/db/firebird/FirebirdStatementText.h"

#include <gtest/gtest.h>

using platform::db::firebird::yieldsNoResult;

// Each row pairs a statement with the answer yieldsNoResult must give: true only when the first
// word, after any blanks and comments, opens a data change or a definition and the text holds no
// RETURNING word; false for anything else, including empty text, a comment that is never closed,
// and a literal that happens to hold that word.
TEST(FirebirdStatementText, OnlyDefinitionsAndChangesWithoutReturningYieldNothing) {
    struct Case {
        const char* statement;
        // False means the statement must not run as one execute-immediate call.
        bool yieldsNothing;
    };
    // The rows probe the scan from both sides. Mixed case and leading whitespace still count.
    // Words such as INSERTS, RETURNING_CODE or $RETURNING are whole names, not keywords. A keyword
    // hidden inside a comment must neither start nor stop a match.
    const Case cases[] = {
        {"INSERT INTO T VALUES (1)", true},
        {"insert into T values (1)", true},
        {"  \r\n\tUpdate T set A = 1", true},
        {"DELETE FROM T", true},
        {"MERGE INTO T USING S ON T.A = S.A WHEN MATCHED THEN DELETE", true},
        {"UPDATE OR INSERT INTO T (A) VALUES (1) MATCHING (A)", true},
        {"CREATE TABLE T (A INTEGER)", true},
        {"create or alter procedure P returns (X integer) as begin suspend; end", true},
        {"RECREATE VIEW V AS SELECT 1 AS ONE FROM RDB$DATABASE", true},
        {"ALTER TABLE T ADD B VARCHAR(5)", true},
        {"DROP TABLE T", true},
        {"COMMENT ON TABLE T IS 'x'", true},
        {"GRANT SELECT ON T TO PUBLIC", true},
        {"REVOKE SELECT ON T FROM PUBLIC", true},
        {"DECLARE EXTERNAL FUNCTION F RETURNS INTEGER BY VALUE ENTRY_POINT 'f' MODULE_NAME 'm'",
         true},
        // Blanks and comments before the first word.
        {"-- the values\nINSERT INTO T VALUES (1)", true},
        {"/* first */ /* second\n */INSERT INTO T VALUES (1)", true},
        // Whole words only: these are names, not the words.
        {"INSERTS", false},
        {"INSERT INTO T (RETURNING_CODE) VALUES (1)", true},
        {"INSERT INTO T (NOT_RETURNING) VALUES (1)", true},
        {"INSERT INTO T ($RETURNING) VALUES (1)", true},
        {"DELETE FROM RETURNINGS", true},
        // Statements with outputs, results or a transaction of their own take the prepared path.
        {"INSERT INTO T VALUES (1) RETURNING A", false},
        {"insert into T values (1)\nreturning A", false},
        {"DELETE FROM T WHERE A = 1 RETURNING A", false},
        {"DELETE FROM T WHERE A = 1 RETURNING", false},
        {"UPDATE T SET A = 1 RETURNING(A)", false},
        {"insert into T values (1) Returning *", false},
        {"UPDATE T SET A = 'returning'", false}, // in doubt: a literal holds the word
        {"SELECT * FROM T", false},
        {"/* INSERT */ SELECT * FROM T", false},
        {"-- INSERT\nSELECT * FROM T", false},
        {"WITH X AS (SELECT 1 AS A FROM RDB$DATABASE) SELECT A FROM X", false},
        {"EXECUTE PROCEDURE P", false},
        {"EXECUTE BLOCK AS BEGIN INSERT INTO T VALUES (1); END", false},
        {"COMMIT", false},
        {"ROLLBACK", false},
        {"SET TRANSACTION", false},
        {"SET GENERATOR G TO 5", false},
        {"(INSERT INTO T VALUES (1))", false},
        {"", false},
        {"   ", false},
        {"-- only a comment", false},
        {"/* never closed INSERT INTO T VALUES (1)", false},
    };
    // The statement is streamed into the failure message because EXPECT_EQ alone would print only
    // true and false, and those cannot tell the rows apart.
    for (const auto& c : cases) {
        EXPECT_EQ(yieldsNoResult(c.statement), c.yieldsNothing) << c.statement;
    }
}
