// The statement runner's text: each line of the statement followed by CR LF, whatever line
// break the statement used.

#include "varnex/Entries.h"

#include <gtest/gtest.h>

TEST(RunnerText, EveryLineEndsWithCrLfWhateverItsBreak) {
    struct Case {
        const char* statement;
        const char* text;
    };
    const Case cases[] = {
        {"delete from T", "delete from T\r\n"},
        {"a\r\nb", "a\r\nb\r\n"},
        {"a\nb", "a\r\nb\r\n"},
        {"a\rb", "a\r\nb\r\n"},
        {"a\n\rb", "a\r\n\r\nb\r\n"},
        {"a\r\n\r\nb", "a\r\n\r\nb\r\n"},
        // A break at the end ends the last line; nothing follows it.
        {"a\r\n", "a\r\n"},
        {"a\n", "a\r\n"},
        {"a\r", "a\r\n"},
        {"\r\n", "\r\n"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string text;
        varnex::assignRunnerText(text, c.statement);
        EXPECT_EQ(text, c.text) << c.statement;
    }
}

TEST(RunnerText, ReplacesTheTextOfTheStatementBefore) {
    std::string text;
    varnex::assignRunnerText(text, "insert into REG_LOK_VALUES (REC_NUM) values (1000000)\nx");
    varnex::assignRunnerText(text, "drop table T");
    EXPECT_EQ(text, "drop table T\r\n");
    varnex::assignRunnerText(text, "");
    EXPECT_EQ(text, "");
}
