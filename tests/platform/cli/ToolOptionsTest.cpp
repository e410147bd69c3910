/*
 * Checks parseCommandLine with its default rules, where operands may sit among options, and with
 * the ParseRules switches stopAtOperand, repeatsAllowed, namesAsWritten and keepUnknown. It also
 * covers the handler called for each option and the UsageError and UnknownOptionError messages.
 * Each test builds an OptionSpec table, parses a vector of words, and checks the operands,
 * options, arguments and kept unknown arguments that come back. The first word is parsed like any
 * other, as "cmd" turning up among the operands shows.
 */
#include "platform/cli/ToolOptions.h"

#include <gtest/gtest.h>

TEST(ToolOptions, ParsedInAnyOrderUntilDoubleDash) {
    using platform::cli::parseCommandLine;
    const std::vector<platform::cli::OptionSpec> specs = {
        {"value", true, 256}, {"flag", false, 257}, {"help", false, 'h', 'h'}};
    const auto line =
        parseCommandLine({"cmd", "--value=-a", "x", "--flag", "--", "--value", "-"}, specs);
    EXPECT_EQ(line.operands, (std::vector<std::string>{"cmd", "x", "--value", "-"}));
    EXPECT_EQ(line.argument(256), "-a");
    EXPECT_TRUE(line.has(257));
    // An option that needs an argument takes the next word even when that word looks like an
    // option.
    EXPECT_EQ(parseCommandLine({"--value", "--flag"}, specs).argument(256), "--flag");
    // With stopAtOperand, "cmd" ends option reading, so "-x" is kept as an operand instead of
    // being refused.
    EXPECT_EQ(parseCommandLine({"cmd", "-x"}, specs, {.stopAtOperand = true}).operands,
              (std::vector<std::string>{"cmd", "-x"}));
    struct Bad {
        std::vector<std::string> args;
        std::string message;
        bool unknownOption; // an UnknownOptionError, to which a program may add a hint
    };
    // Only an unknown name gives UnknownOptionError, and "--nope=1" is named without its "=1". A
    // missing argument, an unwanted argument and a repeated option are plain UsageErrors.
    const Bad bad[] = {
        {{"--nope"}, "unknown option '--nope'", true},
        {{"--nope=1"}, "unknown option '--nope'", true},
        {{"-q"}, "unknown option '-q'", true},
        {{"--value"}, "option '--value' needs an argument", false},
        {{"--flag=1"}, "option '--flag' takes no argument", false},
        {{"--help=1"}, "option '--help' takes no argument", false},
        {{"--flag", "--flag"}, "option '--flag' is given twice", false},
    };
    for (const auto& b : bad) {
        try {
            (void)parseCommandLine(b.args, specs);
            ADD_FAILURE() << b.message;
        } catch (const platform::cli::UsageError& e) {
            EXPECT_EQ(std::string(e.what()), b.message);
            EXPECT_EQ(dynamic_cast<const platform::cli::UnknownOptionError*>(&e) != nullptr,
                      b.unknownOption)
                << b.message;
        }
    }
}

// The rules of update and its helpers: options end at the first operand, the last of an option
// given twice counts, and messages name an option as it was written.
TEST(ToolOptions, UpdateRulesNameOptionsAsWritten) {
    using platform::cli::parseCommandLine;
    const std::vector<platform::cli::OptionSpec> specs = {
        {"package", true, 'p', 'p'}, {"plan", false, 256}, {"help", false, 'h', 'h'}};
    // These are the rules the update programs parse with.
    const platform::cli::ParseRules rules{
        .stopAtOperand = true, .repeatsAllowed = true, .namesAsWritten = true};
    // "--pack" is taken as the unique prefix of "--package", and "-p/b" carries its value
    // attached. Repeats are allowed, so the last value "/c" counts, and "x" stops reading, which
    // leaves the second "--plan" as an operand.
    const auto line = parseCommandLine(
        {"--pack", "/a", "-p/b", "--package=/c", "--plan", "x", "--plan"}, specs, rules);
    EXPECT_EQ(line.argument('p'), "/c");
    EXPECT_EQ(line.operands, (std::vector<std::string>{"x", "--plan"}));
    std::vector<std::string> written;
    for (const auto& option : line.options) {
        written.push_back(option.written);
    }
    // written keeps each option exactly as typed, attached value included, and in command-line
    // order.
    EXPECT_EQ(written, (std::vector<std::string>{"--pack", "-p/b", "--package=/c", "--plan"}));
    struct Bad {
        std::vector<std::string> args;
        std::string message;
    };
    // Under namesAsWritten the whole word, "=1" included, is named. A flag given a value
    // ("--plan=1") is an unknown option here rather than "takes no argument", and the wording is
    // "needs a value".
    const Bad bad[] = {
        {{"--nope=1"}, "unknown option '--nope=1'"},   {{"-q"}, "unknown option '-q'"},
        {{"--pack"}, "option '--pack' needs a value"}, {{"-p"}, "option '-p' needs a value"},
        {{"--plan=1"}, "unknown option '--plan=1'"},
    };
    for (const auto& b : bad) {
        try {
            (void)parseCommandLine(b.args, specs, rules);
            ADD_FAILURE() << b.message;
        } catch (const platform::cli::UsageError& e) {
            EXPECT_EQ(std::string(e.what()), b.message);
        }
    }
}

// Each option reaches the handler before the next is read: what it throws comes before a
// fault further on, and false ends the reading.
TEST(ToolOptions, TheHandlerSeesEachOptionBeforeTheNextIsRead) {
    using platform::cli::parseCommandLine;
    const std::vector<platform::cli::OptionSpec> specs = {{"value", true, 256},
                                                          {"help", false, 'h', 'h'}};
    std::vector<std::string> seen;
    // The handler sees "-h" under its long name "--help" with an empty argument. Returning false
    // for it ends the reading, so "--nope" is never refused and "x" is never taken as an operand.
    const auto stopAtHelp = [&seen](const platform::cli::ParsedOption& option) {
        seen.push_back(option.name + "=" + option.argument);
        return option.id != 'h';
    };
    const auto line =
        parseCommandLine({"--value", "1", "-h", "--nope", "x"}, specs, {}, stopAtHelp);
    EXPECT_EQ(seen, (std::vector<std::string>{"--value=1", "--help="}));
    EXPECT_TRUE(line.has('h'));
    EXPECT_TRUE(line.operands.empty());

    // The handler's exception is what leaves the parse: the error for "--nope" would only come
    // later, and the handler throws first.
    const auto refuse = [](const platform::cli::ParsedOption& option) -> bool {
        throw platform::cli::UsageError("refused " + option.argument);
    };
    try {
        (void)parseCommandLine({"--value", "2", "--nope"}, specs, {}, refuse);
        ADD_FAILURE() << "accepted";
    } catch (const platform::cli::UsageError& e) {
        EXPECT_EQ(std::string(e.what()), "refused 2");
    }
}

// Kept unknown arguments: in order, each with the message that would refuse it, and the
// options after them still read; a missing value still ends the parse.
TEST(ToolOptions, UnknownArgumentsAreKeptInOrderWhenTheRulesSaySo) {
    using platform::cli::parseCommandLine;
    const std::vector<platform::cli::OptionSpec> specs = {
        {"package", true, 256}, {"plan", false, 257}, {"help", false, 'h', 'h'}};
    const platform::cli::ParseRules rules{.namesAsWritten = true, .keepUnknown = true};
    // "-hxz" is split into h, x and z, with h recognised and x and z each kept. Under these rules
    // there are no operands, so "word" and the "--plan" after "--" are kept as unexpected
    // arguments.
    const auto line = parseCommandLine(
        {"word", "--package", "/x", "-hxz", "--plan=1", "--nope=2", "--help=3", "--", "--plan"},
        specs, rules);
    std::vector<std::string> kept;
    for (const auto& unknown : line.unknown) {
        kept.push_back(unknown.argument + ": " + unknown.problem);
    }
    EXPECT_EQ(kept, (std::vector<std::string>{"word: unexpected argument 'word'",
                                              "-x: unknown option '-x'", "-z: unknown option '-z'",
                                              "--plan=1: unknown option '--plan=1'",
                                              "--nope=2: unknown option '--nope=2'",
                                              "--help=3: unknown option '--help=3'",
                                              "--plan: unexpected argument '--plan'"}));
    EXPECT_EQ(line.argument(256), "/x");
    EXPECT_TRUE(line.has('h'));
    EXPECT_TRUE(line.operands.empty());
    // keepUnknown keeps bad words, but a missing value still throws.
    EXPECT_THROW((void)parseCommandLine({"word", "--package"}, specs, rules),
                 platform::cli::UsageError);
}
