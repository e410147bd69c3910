/*
 * Tests the shift key table, which holds 20 values from 1 to 31: the built-in table, and a
 * replacement file chosen through the fixture. The built-in table must keep its two halves of ten
 * different at every position and survive a round trip through its text form. A replacement file
 * is parsed with comments, commas, tabs and CRLF line ends, and it is read again on every load. A
 * malformed or unreadable file raises ShiftKeyTableError naming the file and never falls back to
 * the built-in table. The built-in table is returned only when no replacement is set.
 */
#include "update/connect/ShiftKeyTable.h"

#include "tests/update/connect/KeyTableFixture.h"

#include <gtest/gtest.h>

using namespace update::connect;

TEST(ShiftKeyTable, BuiltInTableIsUsable) {
    const ShiftKeyTable& table = builtInShiftKeyTable();
    // Every built-in value must lie in 1 to 31, the same range the parser enforces for a file.
    for (const auto v : table) {
        EXPECT_GE(v, 1);
        EXPECT_LE(v, 31);
    }
    // Positions 0 to 9 form one mode and 10 to 19 the other, as the comments in the file below
    // mark them, so position i is compared with position 10 + i.
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_NE(table[i], table[10 + i]) << "the modes must differ at position " << i;
    }
    // Writing the table as text with the fixture's helper and parsing that text back must give the
    // same 20 values.
    EXPECT_EQ(parseShiftKeyTable(connecttest::tableText(table), "text"), table);
}

class ShiftKeyTableFile : public connecttest::KeyTableFixture {};

TEST_F(ShiftKeyTableFile, ReplacementIsReadWithCommentsAndCommas) {
    // '#' starts a comment that runs to the end of the line, and commas and whitespace, including
    // a tab and the CR of a CRLF, separate values. Values also run across lines: five values on
    // each of the first two lines and ten on the third make up the 20.
    useTableText("# site table\n"
                 "31, 30, 29, 28, 27,   # mode 1\n"
                 "26,25,24,23,22\r\n"
                 "\t1 2 3 4 5 6 7 8 9 10 # mode 2\n"
                 "# end");
    const ShiftKeyTable expected = {31, 30, 29, 28, 27, 26, 25, 24, 23, 22,
                                    1,  2,  3,  4,  5,  6,  7,  8,  9,  10};
    EXPECT_EQ(loadShiftKeyTable(), expected);
}

TEST_F(ShiftKeyTableFile, AByteOrderMarkAtTheStartIsSkippedButNowhereElse) {
    const ShiftKeyTable table = connecttest::kTestTable;
    // The UTF-8 byte order mark is dropped only as the very first bytes of the file.
    useTableText("\xEF\xBB\xBF" + connecttest::tableText(table));
    EXPECT_EQ(loadShiftKeyTable(), table);
    // After a value, the same three bytes become part of a token that is no integer, so the load
    // fails.
    useTableText("1 \xEF\xBB\xBF" + connecttest::tableText(table));
    EXPECT_THROW(loadShiftKeyTable(), ShiftKeyTableError);
}

TEST_F(ShiftKeyTableFile, EveryLoadReadsTheFileAgain) {
    const ShiftKeyTable first = loadShiftKeyTable();
    EXPECT_EQ(first, connecttest::kTestTable);
    ShiftKeyTable changed = first;
    changed[0] = 30;
    // Rewriting the file with only the first value changed to 30 shows that the next load does not
    // return a remembered copy.
    testsupport::writeFile(tableFile(), connecttest::tableText(changed));
    EXPECT_EQ(loadShiftKeyTable(), changed);
}

TEST_F(ShiftKeyTableFile, MalformedReplacementIsAnErrorNeverTheBuiltInTable) {
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    // Nineteen values, one short of a full table, so that each case below breaks exactly one rule
    // by adding or changing a single token.
    const std::string nineteen = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19";
    const Case cases[] = {
        {"empty", "", "holds 0 values"},
        {"comments only", "# 1 2 3\n", "holds 0 values"},
        {"19 values", nineteen, "holds 19 values"},
        {"21 values", nineteen + " 20 21", "more than 20"},
        {"zero", nineteen + " 0", "the value 0 is outside 1 to 31"},
        {"32", "32 " + nineteen, "line 1: the value 32 is outside 1 to 31"},
        {"negative", nineteen + "\n-5", "line 2: the value -5 is outside 1 to 31"},
        {"not a number", nineteen + " x", "\"x\" is not an integer"},
        {"fraction", nineteen + " 1.5", "\"1.5\" is not an integer"},
        {"semicolons", "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20", "not an integer"},
    };
    for (const auto& c : cases) {
        useTableText(c.text);
        try {
            (void)loadShiftKeyTable();
            // A returned table here would be the built-in fallback, which a malformed replacement
            // must never yield.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ShiftKeyTableError& e) {
            const std::string message = e.what();
            // The message must name the file's path as well as the specific reason.
            EXPECT_NE(message.find(tableFile().string()), std::string::npos) << message;
            EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
        }
    }
}

TEST_F(ShiftKeyTableFile, UnreadableReplacementIsAnError) {
    struct Case {
        const char* what;
        std::string path;
        const char* message;
    };
    // A missing path and a directory each give their own reason, and both messages must contain
    // the path that was set.
    const Case cases[] = {
        {"missing file", (dir_ / "no-such-file").string(), "cannot be read"},
        {"folder", dir_.str(), "is a folder"},
    };
    for (const auto& c : cases) {
        useTableFile(c.path);
        try {
            (void)loadShiftKeyTable();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ShiftKeyTableError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.path), std::string::npos) << message;
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
        }
    }
}

TEST_F(ShiftKeyTableFile, AFailedReadIsTriedAgain) {
    useTableText("1 2 3");
    EXPECT_THROW((void)loadShiftKeyTable(), ShiftKeyTableError);
    // After the three-value file fails, the same file is rewritten with a valid table, and the
    // next load succeeds, so a failure is not remembered.
    testsupport::writeFile(tableFile(), connecttest::tableText(connecttest::kTestTable));
    EXPECT_EQ(loadShiftKeyTable(), connecttest::kTestTable);
}

TEST_F(ShiftKeyTableFile, WithoutAReplacementTheBuiltInTableIsUsed) {
    // A site table on this machine would be a file the test does not control, so the test skips.
    if (std::filesystem::exists(kSiteShiftKeyTableFile)) {
        GTEST_SKIP() << "this machine has a site key table";
    }
    useTableFile(""); // set but empty counts as not set
    EXPECT_EQ(loadShiftKeyTable(), builtInShiftKeyTable());
}
