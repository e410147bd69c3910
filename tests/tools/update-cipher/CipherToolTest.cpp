// Runs the built update-cipher program (folder in UPDATE_TOOLS_DIR).

#include "platform/text/Text.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "update/connect/CredentialForms.h"
#include "update/connect/DigitText.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

using testsupport::ProgramOutcome;

// Each test gets its own temporary folder. Only tests that call useTable point the key table
// variable at a file of their own, and that lasts for the fixture's lifetime.
class CipherTool : public ::testing::Test {
protected:
    // Runs the tool with input as its standard input and its standard output going to outFile
    // (by default a file of the test).
    ProgramOutcome run(const std::vector<std::string>& args, const std::string& outFile = "",
                       const std::string& input = "") {
        testsupport::ProgramStreams streams;
        streams.input = input;
        streams.output = outFile;
        return testsupport::runProgram(testsupport::builtProgram("update-cipher"), args,
                                       tmp_.path(), streams);
    }

    // The single result line of a successful run.
    std::string result(const std::vector<std::string>& args, const std::string& input = "") {
        // These checks use EXPECT, not ASSERT, so a failed run still returns its output and the
        // caller's own comparison also reports the mismatch.
        const ProgramOutcome o = run(args, "", input);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "");
        EXPECT_FALSE(o.out.empty());
        EXPECT_EQ(o.out.back(), '\n');
        // The first newline must be the last character: "AB\n" passes, while for "AB\nx\n" find
        // gives 2, not 4, and it fails.
        EXPECT_EQ(o.out.find('\n'), o.out.size() - 1) << "one line: " << o.out;
        // Strips the one trailing newline; an empty output comes back as it is.
        return o.out.empty() ? o.out : o.out.substr(0, o.out.size() - 1);
    }

    // Runs the tools with a key table file of the test's own.
    void useTable(const std::string& text) {
        testsupport::writeFile(tmp_ / "table", text);
        // emplace replaces any earlier ScopedEnv. Members are destroyed in reverse order, so env_,
        // declared after tmp_, goes first, while the table file still exists.
        env_.emplace("UPDATE_SHIFT_KEY_TABLE", (tmp_ / "table").string());
    }

    testsupport::TempDir tmp_;
    std::optional<testsupport::ScopedEnv> env_;
};

// Two lines of ten values each. The shift tests rely on entry 0 being 1 and entry 10 being 11, as
// their own comment states.
const char* kTable = "1 2 3 4 5 6 7 8 9 31\n11 12 13 14 15 16 17 18 19 20\n";

} // namespace

// No table is set here, because the plain stored form does not use it. The last test shows store
// still works with a broken table. Each of the nine bytes of "masterkey" becomes three digits, 27
// in all.
TEST_F(CipherTool, StoreGivesTheKnownFormOfMasterkey) {
    EXPECT_EQ(result({"store", "masterkey"}), "198065021183005046159115221");
    EXPECT_EQ(result({"read", "198065021183005046159115221"}), "masterkey");
}

TEST_F(CipherTool, ValuesRoundTripThroughBothForms) {
    useTable(kTable);
    // Cyrillic letters, "Ё", "№" and "€" all lie within windows-1251, which the tool needs; a
    // value outside it is refused in a later test.
    for (const char* value : {"Пароль", "ЁжиК №5 €", "with blanks", "x"}) {
        const std::string stored = result({"store", value});
        EXPECT_TRUE(update::connect::isDigitText(stored)) << stored;
        EXPECT_EQ(result({"read", stored}), value);

        // The --old form is the shift cipher. It is only checked to differ from the value and to
        // read back, not to be digits.
        const std::string old = result({"store", "--old", value});
        EXPECT_NE(old, value);
        EXPECT_EQ(result({"read", "--old", old}), value);
    }
}

TEST_F(CipherTool, ShiftCommandsUseTheSiteTableAndMode) {
    useTable(kTable);
    // 'A' with key 1 (mode 1, entry 0) and key 11 (mode 2, entry 10).
    EXPECT_EQ(result({"shift-encode", "--mode", "1", "A"}), "a");
    EXPECT_EQ(result({"shift-encode", "--mode", "2", "A"}), "k");
    EXPECT_EQ(result({"shift-decode", "--mode", "2", "k"}), "A");
    // 'x' becomes the byte 0x98, which has no character: it comes out as U+0098.
    EXPECT_EQ(result({"shift-encode", "--mode", "1", "x"}), "\xC2\x98");
    EXPECT_EQ(result({"shift-decode", "--mode", "1", "\xC2\x98"}), "x");
    // store --old gives the same text as shift-encode in mode 1, so --old uses the first mode of
    // the table.
    EXPECT_EQ(result({"store", "--old", "Abc"}), result({"shift-encode", "--mode", "1", "Abc"}));
    const std::string user = result({"shift-encode", "--mode", "2", "Пользователь"});
    EXPECT_EQ(result({"shift-decode", "--mode", "2", user}), "Пользователь");
}

TEST_F(CipherTool, Help) {
    const ProgramOutcome o = run({"--help"});
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("Usage: update-cipher"), std::string::npos);
    EXPECT_NE(o.out.find("UPDATE_SHIFT_KEY_TABLE"), std::string::npos);
    EXPECT_NE(o.out.find("read --strict STORED"), std::string::npos);
}

// A usage error means status 2 and nothing on standard output. The message starts with
// "update-cipher: " and ends with the pointer to --help.
TEST_F(CipherTool, WrongCommandLinesEndWithStatusTwoAndThePointerToHelp) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Messages are matched as substrings, so a case may give only the start of one, as in "the
    // mode must be 1 or 2".
    const Case cases[] = {
        {{}, "no command"},
        {{"encode", "x"}, "unknown command \"encode\""},
        {{"store"}, "text is missing"},
        {{"store", "--old"}, "text is missing"},
        {{"read"}, "stored value is missing"},
        {{"store", "a", "b"}, "store: one text expected, 2 given"},
        {{"store", "-x"}, "unknown option '-x' (a text that begins with '-' follows '--')"},
        {{"store", "--old=1", "x"}, "option '--old' takes no argument"},
        {{"store", "--mode", "1", "x"}, "--mode is not valid here"},
        {{"shift-encode", "x"}, "--mode 1|2 is missing"},
        {{"shift-encode", "--mode"}, "option '--mode' needs an argument"},
        {{"shift-encode", "--old", "--mode", "1", "x"}, "--old is not valid here"},
        {{"shift-decode", "--mode", "3", "x"}, "the mode must be 1 or 2, not \"3\""},
        {{"shift-decode", "--mode", "one", "x"}, "the mode must be 1 or 2"},
        {{"shift-encode", "--mode", "1"}, "the text is missing"},
        {{"store", "--strict", "x"}, "--strict is valid only for read without --old"},
        {{"read", "--old", "--strict", "x"}, "--strict is valid only for read without --old"},
        {{"shift-decode", "--strict", "--mode", "1", "x"}, "--strict is valid only"},
    };
    for (const auto& c : cases) {
        const ProgramOutcome o = run(c.args);
        // An empty argument list is shown as "(none)" in the failure text.
        const std::string shown = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(o.status, 2) << shown;
        EXPECT_EQ(o.out, "") << shown;
        // rfind with position 0 can only match at the very start, so this is a starts-with test.
        EXPECT_EQ(o.err.rfind("update-cipher: ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << shown << ": " << o.err;
        const std::string tryHelp = "\nTry 'update-cipher --help'.\n";
        // Checking the size first keeps compare in range and also requires some message before the
        // pointer.
        EXPECT_TRUE(o.err.size() > tryHelp.size() &&
                    o.err.compare(o.err.size() - tryHelp.size(), tryHelp.size(), tryHelp) == 0)
            << shown << ": " << o.err;
    }
}

// Unlike usage errors, these refusals of the values themselves carry no pointer to --help.
TEST_F(CipherTool, ValuesThatCannotBeUsedEndWithStatusTwoAndTheReason) {
    // The stored form of a value holding a control character: not text.
    const std::string controlValue =
        update::connect::BytesToDigits(update::connect::loginRc4(std::string("a\x01", 2)));
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"store", "日本"}, "windows-1251"},
        {{"store", "\xFF"}, "invalid UTF-8"},
        {{"shift-decode", "--mode", "2", "日本"}, "windows-1251"},
        {{"read", "--strict", "12x"}, "not a stored value"},
        {{"read", "--strict", "1234"}, "not a stored value"},
        {{"read", "--strict", "256"}, "not a stored value"},
        {{"read", "234x1z098", "--strict"}, "not a stored value"},
        {{"read", controlValue}, "does not decode to text"},
        {{"read", "--old", "日本"}, "windows-1251"},
    };
    for (const auto& c : cases) {
        const ProgramOutcome o = run(c.args);
        // Every case has at least two arguments, so args[1] is always there for the failure text.
        EXPECT_EQ(o.status, 2) << c.args[1];
        EXPECT_EQ(o.out, "") << c.args[1];
        EXPECT_EQ(o.err.rfind("update-cipher: ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << c.args[1] << ": " << o.err;
        EXPECT_EQ(o.err.find("Try '"), std::string::npos) << o.err;
    }
}

// read takes what the login takes: a stored value with groups that store would not write gives
// the value the login would see, and each such group is named on standard error.
TEST_F(CipherTool, ReadTakesTheStoredValueAsTheLoginDoes) {
    // Groups are taken three characters at a time: "234x1z098" splits into "234", "x1z" and "098",
    // the bad middle group is skipped, and the rest reads as AB. A group out of range keeps its
    // low 8 bits: 490 - 256 = 234, -22 + 256 = 234, and 749 - 2 * 256 = 237.
    const struct {
        const char* stored;
        const char* value;
        const char* notes;
    } cases[] = {
        {"234098", "AB", ""},
        {"234x1z098", "AB",
         "update-cipher: stored value: group 2 \"x1z\" is not a number: skipped\n"},
        {"490098", "AB",
         "update-cipher: stored value: group 1 \"490\" is above 255: read as its low 8 bits, "
         "234\n"},
        {"23409837", "ABC", "update-cipher: stored value: group 3 \"37\" is short: read as 37\n"},
        {"-22098", "AB",
         "update-cipher: stored value: group 1 \"-22\" is negative: read as its low 8 bits, "
         "234\n"},
        {"234 98", "AB",
         "update-cipher: stored value: group 2 \" 98\" is not three digits: read as 98\n"},
        {"xyz", "", "update-cipher: stored value: group 1 \"xyz\" is not a number: skipped\n"},
        {"7490x1z09", "F",
         "update-cipher: stored value: group 1 \"749\" is above 255: read as its low 8 bits, "
         "237\n"
         "update-cipher: stored value: group 2 \"0x1\" is not a number: skipped\n"
         "update-cipher: stored value: group 3 \"z09\" is not a number: skipped\n"},
    };
    for (const auto& c : cases) {
        // "--" ends the options, so "-22098" is taken as the stored value, not as an option.
        const ProgramOutcome o = run({"read", "--", c.stored});
        EXPECT_EQ(o.status, 0) << c.stored << ": " << o.err;
        EXPECT_EQ(o.out, std::string(c.value) + "\n") << c.stored;
        EXPECT_EQ(o.err, c.notes) << c.stored;
        // The value the login reads from the same column.
        EXPECT_EQ(update::connect::readStoredNew(c.stored), c.value) << c.stored;
    }
    // What store writes is read without a word, also with --strict.
    EXPECT_EQ(result({"read", "--strict", "234098"}), "AB");
}

// 25 bad groups: the first 20 get a line each, the other 5 share one count line, and the value
// read is empty.
TEST_F(CipherTool, ReadNamesTwentyGroupsAndCountsTheRest) {
    std::string stored;
    for (int i = 0; i < 25; ++i) {
        stored += "x1z";
    }
    const ProgramOutcome o = run({"read", stored});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "\n");
    EXPECT_NE(o.err.find("group 20 \"x1z\" is not a number"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("group 21 "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("update-cipher: stored value: 5 more groups skipped or read otherwise\n"),
              std::string::npos)
        << o.err;
}

TEST_F(CipherTool, OutputThatCannotBeWrittenIsAFailureWithTheReason) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"store", "masterkey"}, std::vector<std::string>{"--help"},
          std::vector<std::string>{"--version"}}) {
        // Every write to /dev/full fails with "No space left on device". That gives status 1,
        // apart from the status 2 of bad input, and it holds for --help and --version too.
        const ProgramOutcome o = run(args, "/dev/full");
        EXPECT_EQ(o.status, 1) << args[0];
        EXPECT_EQ(o.err,
                  "update-cipher: cannot write to standard output: No space left on device\n");
    }
}

TEST_F(CipherTool, DashTakesTheTextFromStandardInputWithoutALengthLimit) {
    // A trailing LF or CRLF on standard input is dropped before storing. The read on the next line
    // shows that input with no newline works too.
    EXPECT_EQ(result({"store", "-"}, "masterkey\n"), "198065021183005046159115221");
    EXPECT_EQ(result({"store", "-"}, "masterkey\r\n"), "198065021183005046159115221");
    EXPECT_EQ(result({"read", "-"}, "198065021183005046159115221"), "masterkey");
    useTable(kTable);
    EXPECT_EQ(result({"read", "--old", "-"}, result({"store", "--old", "Пароль"}) + "\n"),
              "Пароль");
    EXPECT_EQ(
        result({"shift-decode", "--mode=2", "-"}, result({"shift-encode", "--mode", "2", "Имя"})),
        "Имя");
    // Far beyond what a command line may hold.
    std::string secret;
    // Grows the text to at least 300 KiB. Each piece ends in its own growing offset, so no two
    // pieces are the same.
    while (secret.size() < 300 * 1024) {
        secret += "Секрет-" + std::to_string(secret.size());
    }
    const std::string stored = result({"store", "-"}, secret);
    // Three digits per windows-1251 byte. The Cyrillic letters take two bytes in UTF-8 but one in
    // windows-1251, so secret.size() would be the wrong base.
    EXPECT_EQ(stored.size(), 3 * platform::text::utf8ToCp1251(secret).size());
    EXPECT_EQ(result({"read", "-"}, stored + "\n"), secret);
    // A second line is no part of a text.
    const ProgramOutcome twoLines = run({"store", "-"}, "", "one\ntwo\n");
    EXPECT_EQ(twoLines.status, 2);
    EXPECT_NE(twoLines.err.find("control character 10"), std::string::npos) << twoLines.err;
}

TEST_F(CipherTool, DoubleDashEndsTheOptionsAndOptionsMayFollowTheText) {
    // After "--", "--old" is the text to store, not the option.
    EXPECT_EQ(result({"read", result({"store", "--", "--old"})}), "--old");
    useTable(kTable);
    EXPECT_EQ(result({"read", "--old", "--", result({"store", "--old", "--", "-x"})}), "-x");
    // Options may follow the text: "Abc" followed by "--old" is stored with --old and matches
    // shift-encode with --mode=1, also placed after the text.
    const std::string old = result({"store", "Abc", "--old"});
    EXPECT_EQ(old, result({"shift-encode", "Abc", "--mode=1"}));
    EXPECT_EQ(result({"read", old, "--old"}), "Abc");
}

// Tab, 0x01, DEL and 0x1F are refused in both forms with the same message, status 2 and no --help
// pointer.
TEST_F(CipherTool, StoreRefusesATextThatItsFormWouldNotGiveBack) {
    for (const bool old : {false, true}) {
        for (const std::string& text : {std::string("a\tb"), std::string("\x01"),
                                        std::string("x\x7F"), std::string("\x1F")}) {
            std::vector<std::string> args{"store"};
            if (old) {
                args.push_back("--old");
            }
            args.push_back(text);
            const ProgramOutcome o = run(args);
            // The reported code is the first control byte read as unsigned, e.g. 9 for "a\tb" and
            // 127 for "x\x7F".
            const std::string code = std::to_string(static_cast<unsigned char>(
                text[text.find_first_of(std::string("\t\x01\x7F\x1F"))]));
            EXPECT_EQ(o.status, 2) << old << " " << code;
            EXPECT_EQ(o.out, "");
            EXPECT_EQ(o.err, "update-cipher: the text holds the control character " + code +
                                 ", which its stored form would not give back\n");
        }
    }
}

TEST_F(CipherTool, MalformedKeyTableIsReportedOnlyWhereTheShiftCipherIsUsed) {
    // Only three values are given. The text after '#' is not counted, as the expected "holds 3
    // values" shows.
    useTable("1 2 3 # too few");
    const std::string table = (tmp_ / "table").string();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"store", "--old", "x"},
          std::vector<std::string>{"read", "--old", "x"},
          std::vector<std::string>{"shift-encode", "--mode", "2", "x"}}) {
        const ProgramOutcome o = run(args);
        EXPECT_EQ(o.status, 2) << args[0];
        // The message must name the path of the table file.
        EXPECT_NE(o.err.find(table), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("holds 3 values"), std::string::npos) << o.err;
    }
    // The plain form still works with the broken table, so only the shift paths read it.
    EXPECT_EQ(result({"store", "masterkey"}), "198065021183005046159115221");
}
