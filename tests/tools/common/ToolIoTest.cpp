/*
 * Tests two helpers the tools share. shownText passes valid UTF-8 through but escapes control
 * characters and invalid bytes for display. parseCommandLine separates options from operands and
 * reports misuse as a UsageError with fixed messages.
 */
#include "tools/common/ToolIo.h"

#include "tools/common/ToolOptions.h"

#include <gtest/gtest.h>

using tools::common::shownText;

TEST(ToolIo, ControlCharactersAndBrokenBytesAreShownEscaped) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"HKLM\\Software\\Каталекс «x» €", "HKLM\\Software\\Каталекс «x» €"},
        {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {std::string("\0\x01\x1f\x7f", 4), "\\x00\\x01\\x1F\\x7F"},
        {"\x1b[2J", "\\x1B[2J"},
        // C1 controls: U+009B is a terminal's control sequence introducer.
        {"\xc2\x9b"
         "1m \xc2\x80 \xc2\x9f \xc2\xa0",
         "\\u009B1m \\u0080 \\u009F \xc2\xa0"},
        // Bytes that are not UTF-8, each on its own.
        {"\xca\xee\xf0", "\\xCA\\xEE\\xF0"},
        {"x\xe2\x82", "x\\xE2\\x82"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shownText(c.text), c.shown);
    }
}

TEST(ToolOptions, ParsedInAnyOrderUntilDoubleDash) {
    using tools::common::parseCommandLine;
    // "value" takes an argument and "flag" does not; argument() and has() look options up by the
    // ids 256 and 257. "help" also carries 'h'.
    const std::vector<tools::common::OptionSpec> specs = {
        {"value", true, 256}, {"flag", false, 257}, {"help", false, 'h', 'h'}};
    // "--value=-a" takes "-a" even though it starts with a dash. Operands may sit between options,
    // and every word after "--" is an operand.
    const auto line =
        parseCommandLine({"cmd", "--value=-a", "x", "--flag", "--", "--value", "-"}, specs);
    EXPECT_EQ(line.operands, (std::vector<std::string>{"cmd", "x", "--value", "-"}));
    EXPECT_EQ(line.argument(256), "-a");
    EXPECT_TRUE(line.has(257));
    // An option that needs an argument takes the next word even when that word looks like an
    // option.
    EXPECT_EQ(parseCommandLine({"--value", "--flag"}, specs).argument(256), "--flag");
    // With the third argument true, the unknown "-x" is kept as an operand instead of raising a
    // UsageError.
    EXPECT_EQ(parseCommandLine({"cmd", "-x"}, specs, true).operands,
              (std::vector<std::string>{"cmd", "-x"}));
    struct Bad {
        std::vector<std::string> args;
        std::string message;
    };
    const Bad bad[] = {
        {{"--nope"}, "unknown option '--nope'"},
        {{"--nope=1"}, "unknown option '--nope'"},
        {{"-q"}, "unknown option '-q'"},
        {{"--value"}, "option '--value' needs an argument"},
        {{"--flag=1"}, "option '--flag' takes no argument"},
        {{"--help=1"}, "option '--help' takes no argument"},
        {{"--flag", "--flag"}, "option '--flag' is given twice"},
    };
    // Each bad line must throw a UsageError with exactly the listed message; a call that returns
    // records a failure.
    for (const auto& b : bad) {
        try {
            (void)parseCommandLine(b.args, specs);
            ADD_FAILURE() << b.message;
        } catch (const tools::common::UsageError& e) {
            EXPECT_EQ(std::string(e.what()), b.message);
        }
    }
}
