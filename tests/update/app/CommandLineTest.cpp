// The command line of update: the options shared with the window, the headless ones and the
// bare word LOGCHECKERROR.

#include "update/app/CommandLine.h"

#include <gtest/gtest.h>

namespace update::app {
namespace {

using Args = std::vector<std::string>;

// The smallest headless line that passes validation: type, database and user. The "no type", "no
// database" and "no user" cases each drop one of these and are refused, and most other cases
// append to this line with with().
const Args kFirebird = {"--headless",  "--db-type", "FIREBIRD", "--database",
                        "/srv/cx.fdb", "--user",    "ADMIN"};

// Takes base by value, so kFirebird stays unchanged, and appends more at its end. For example,
// with(kFirebird, {"--plan"}) gives eight arguments ending in "--plan".
Args with(Args base, const Args& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

// Window mode is chosen whenever --headless is absent, even with no arguments at all. The bare
// word is matched in any letter case and in any position, and --package takes its value either as
// the next argument or after "=".
TEST(CommandLine, TheWindowTakesThePackageAndTheSwitchAnywhereInAnyCase) {
    EXPECT_FALSE(parseCommandLine({}).headless);
    // The switch comes after the package value, so "/srv/r42" must be taken as the value of
    // --package and not as a stray word.
    const CommandLine line = parseCommandLine({"--package", "/srv/r42", "logCheckError"});
    EXPECT_FALSE(line.headless);
    EXPECT_EQ(line.start.packageFolder, "/srv/r42");
    EXPECT_TRUE(line.start.logCheckErrors);
    EXPECT_TRUE(parseCommandLine({"LOGCHECKERROR", "--package=/x"}).start.logCheckErrors);
    // The long option is a second spelling that sets the same flag as the bare word.
    EXPECT_TRUE(parseCommandLine({"--log-check-errors"}).start.logCheckErrors);
    // Checks that the switch is off unless it is given.
    EXPECT_FALSE(parseCommandLine({"--package", "/x"}).start.logCheckErrors);
    // Among the headless options, also after the others and after "--".
    EXPECT_TRUE(parseCommandLine(with(kFirebird, {"--", "LogCheckErrOR"})).start.logCheckErrors);
}

// Reads every headless field from one line that mixes the "--opt value" and "--opt=value" forms.
// It also shows that a lone "-" is taken as a value and not as an option.
TEST(CommandLine, HeadlessOptions) {
    const CommandLine line = parseCommandLine(with(
        kFirebird, {"--server", "fb1", "--db-user=SYSDBA", "--group", "Админы", "--only",
                    "transfer,db", "--plan", "--yes", "--password-file", "-", "--db-password-file",
                    "/root/db.pw", "--snapshot-dir", "/srv/snapshots", "--keep-snapshots", "3"}));
    // ASSERT stops the test here, because the field checks below only mean something for a
    // headless line.
    ASSERT_TRUE(line.headless);
    const HeadlessOptions& o = line.headlessOptions;
    EXPECT_EQ(o.dbType, "FIREBIRD");
    EXPECT_EQ(o.database, "/srv/cx.fdb");
    EXPECT_EQ(o.server, "fb1");
    EXPECT_EQ(o.dbUser, "SYSDBA");
    EXPECT_EQ(o.user, "ADMIN");
    EXPECT_EQ(o.group, "Админы");
    // only is an optional that is set here. The list "transfer,db" turns on transfer and database,
    // so "db" selects the database flag, and it leaves settings off.
    ASSERT_TRUE(o.only);
    EXPECT_TRUE(o.only->database);
    EXPECT_TRUE(o.only->transfer);
    EXPECT_FALSE(o.only->settings);
    EXPECT_TRUE(o.plan);
    EXPECT_TRUE(o.yes);
    EXPECT_EQ(o.passwordFile, "-");
    EXPECT_EQ(o.dbPasswordFile, "/root/db.pw");
    EXPECT_EQ(o.safety.snapshotDir, "/srv/snapshots");
    // The count is read as an integer. The "2x" and "0" cases in UsageErrors show that anything
    // other than a whole number of 1 or more is refused.
    EXPECT_EQ(o.safety.keepSnapshots, 3);
    EXPECT_FALSE(o.safety.noSnapshot);
    // The type comes back in upper case: "mssql" is stored as "MSSQL". The call supplies --server
    // and --snapshot-dir because MSSQL is refused without them.
    EXPECT_EQ(
        parseCommandLine({"--headless", "--db-type", "mssql", "--server", "s", "--database", "CAT",
                          "--user", "u", "--windows-account", "--snapshot-dir", "D:\\Backups"})
            .headlessOptions.dbType,
        "MSSQL");
    // For MSSQL, --no-snapshot takes the place of --snapshot-dir: this line has no folder and
    // still parses, with noSnapshot set.
    EXPECT_TRUE(parseCommandLine({"--headless", "--db-type", "MSSQL", "--server", "s", "--database",
                                  "CAT", "--user", "u", "--no-snapshot"})
                    .headlessOptions.safety.noSnapshot);
}

// Each case must throw UsageError, and its text must contain message. The messages are fragments,
// so the wording around them may change without breaking the test.
TEST(CommandLine, UsageErrors) {
    // what labels the case in the failure output. args is the full argument list, and message is
    // the fragment expected in the error.
    const struct {
        const char* what;
        Args args;
        const char* message;
    } cases[] = {
        {"unknown option", with(kFirebird, {"--frobnicate"}), "unknown option '--frobnicate'"},
        {"unknown short option", with(kFirebird, {"-xy"}), "unknown option '-x'"},
        {"unknown option before --headless", {"--frobnicate", "--headless"}, "'--frobnicate'"},
        {"headless option without --headless", {"--plan"}, "'--plan' needs --headless"},
        {"headless option beside an unknown one", {"extra", "--plan"}, "needs --headless"},
        // Named by the option, not by its value.
        {"headless option and its value without --headless",
         {"--db-type", "FIREBIRD"},
         "option '--db-type' needs --headless"},
        {"stray argument", with(kFirebird, {"extra"}), "unexpected argument 'extra'"},
        {"the switch with a slash", with(kFirebird, {"/LOGCHECKERROR"}),
         "unexpected argument '/LOGCHECKERROR'"},
        {"argument after --", with(kFirebird, {"--", "extra"}), "unexpected argument 'extra'"},
        {"the first of several", with(kFirebird, {"one", "--two"}), "unexpected argument 'one'"},
        {"missing value", {"--package"}, "needs a value"},
        {"missing value beside an unknown argument", {"extra", "--package"}, "needs a value"},
        {"no type", {"--headless", "--database", "x", "--user", "u"}, "--db-type"},
        {"bad type",
         {"--headless", "--db-type", "DB2", "--database", "x", "--user", "u"},
         "not 'DB2'"},
        {"no database", {"--headless", "--db-type", "ORACLE", "--user", "u"}, "--database"},
        {"no user", {"--headless", "--db-type", "ORACLE", "--database", "x"}, "--user"},
        {"MSSQL without server",
         {"--headless", "--db-type", "MSSQL", "--database", "x", "--user", "u"},
         "--server HOST is required"},
        {"ORACLE with server",
         {"--headless", "--db-type", "ORACLE", "--database", "x", "--user", "u", "--server", "s"},
         "not used for ORACLE"},
        {"Windows account for Firebird", with(kFirebird, {"--windows-account"}), "only for MSSQL"},
        {"unknown kind", with(kFirebird, {"--only", "db,tables"}), "not 'tables'"},
        {"no kind", with(kFirebird, {"--only", ""}), "names no kind"},
        {"dry run and rehearsal", with(kFirebird, {"--dry-run", "--rehearse"}), "exclude"},
        {"plan and dry run", with(kFirebird, {"--plan", "--dry-run"}), "exclude"},
        {"script without dry run", with(kFirebird, {"--sql", "x.sql"}), "needs --dry-run"},
        {"work folder without rehearsal", with(kFirebird, {"--work-dir", "/tmp"}),
         "needs --rehearse"},
        {"rehearsal of Oracle",
         {"--headless", "--db-type", "ORACLE", "--database", "x", "--user", "u", "--rehearse"},
         "needs a Firebird database"},
        {"both passwords on standard input",
         with(kFirebird, {"--password-file", "-", "--db-password-file", "-"}), "only one"},
        {"MSSQL snapshot without a folder",
         {"--headless", "--db-type", "MSSQL", "--server", "s", "--database", "x", "--user", "u"},
         "needs --snapshot-dir DIR"},
        {"no snapshots kept", with(kFirebird, {"--keep-snapshots", "0"}), "1 or more, not '0'"},
        {"a count that is no number", with(kFirebird, {"--keep-snapshots", "2x"}),
         "1 or more, not '2x'"},
    };
    // A case that parses without throwing is reported as accepted. An exception other than
    // UsageError is not caught and fails the whole test.
    for (const auto& c : cases) {
        try {
            parseCommandLine(c.args);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const UsageError& error) {
            // Uses a substring search rather than equality. For example, "needs --headless"
            // matches "option '--plan' needs --headless".
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << c.what << ": " << error.what();
        }
    }
}

// The window starts with what it knows and names the rest in one warning; the headless update
// refuses them (UsageErrors above).
TEST(CommandLine, TheWindowIgnoresWhatItDoesNotKnow) {
    // ignored lists, in their order, the arguments that window mode should skip. logCheckErrors
    // and package give the start values that must still be read despite those arguments.
    const struct {
        const char* what;
        Args args;
        Args ignored;
        bool logCheckErrors;
        const char* package;
    } cases[] = {
        {"the switch with a slash", {"/LOGCHECKERROR"}, {"/LOGCHECKERROR"}, false, ""},
        {"beside the switch itself",
         {"/LOGCHECKERROR", "LogCheckError"},
         {"/LOGCHECKERROR"},
         true,
         ""},
        {"options after a word are still read",
         {"extra", "--package", "/srv/r42", "--frobnicate", "-x", "again"},
         {"extra", "--frobnicate", "-x", "again"},
         false,
         "/srv/r42"},
        {"a group of short options, letter by letter", {"-xz"}, {"-x", "-z"}, false, ""},
        {"an option given a value it does not take",
         {"--log-check-errors=yes"},
         {"--log-check-errors=yes"},
         false,
         ""},
        {"everything after --", {"--", "--package", "/x"}, {"--package", "/x"}, false, ""},
        {"nothing unknown", {"--package=/x", "LOGCHECKERROR"}, {}, true, "/x"},
    };
    // The cases show that a short group such as "-xz" is ignored letter by letter, and that
    // everything after "--" is ignored, even a valid --package.
    for (const auto& c : cases) {
        try {
            // Window mode must never refuse a line, so any UsageError here fails the case and does
            // not end the loop.
            const CommandLine line = parseCommandLine(c.args);
            EXPECT_FALSE(line.headless) << c.what;
            EXPECT_EQ(line.ignored, c.ignored) << c.what;
            EXPECT_EQ(line.start.logCheckErrors, c.logCheckErrors) << c.what;
            EXPECT_EQ(line.start.packageFolder, c.package) << c.what;
        } catch (const UsageError& error) {
            ADD_FAILURE() << c.what << ": " << error.what();
        }
    }
}

// ignoredArgumentsWarning joins the arguments into one line, each quoted and separated by ", ". An
// empty list gives an empty string.
TEST(CommandLine, OneWarningLineNamesTheIgnoredArguments) {
    const struct {
        Args ignored;
        // The hint about the bare word is added for "/LOGCHECKERROR" and "--logcheckerror" but not
        // for "LOGCHECKERRORS", so the presence of the word alone does not decide it.
        const char* warning;
    } cases[] = {
        {{}, ""},
        {{"extra"}, "warning: ignoring the arguments it does not know: 'extra'"},
        {{"/LOGCHECKERROR", "--frobnicate"},
         "warning: ignoring the arguments it does not know: '/LOGCHECKERROR', '--frobnicate' "
         "(the switch is the bare word LOGCHECKERROR)"},
        {{"--logcheckerror"},
         "warning: ignoring the arguments it does not know: '--logcheckerror' "
         "(the switch is the bare word LOGCHECKERROR)"},
        {{"LOGCHECKERRORS"}, "warning: ignoring the arguments it does not know: 'LOGCHECKERRORS'"},
    };
    for (const auto& c : cases) {
        // The whole string is compared, so the prefix, the quoting and the separators are all
        // fixed by these cases.
        EXPECT_EQ(ignoredArgumentsWarning(c.ignored), c.warning);
    }
}

// "--headless --help" has no type, database or user, and kFirebird followed by "--frobnicate" is
// otherwise refused. Both still parse with help set, so help wins over the missing options and
// over the unknown one.
TEST(CommandLine, HelpAndVersionWinOverWhatIsMissing) {
    EXPECT_TRUE(parseCommandLine({"--headless", "--help"}).help);
    EXPECT_TRUE(parseCommandLine({"-h"}).help);
    EXPECT_TRUE(parseCommandLine({"--version"}).version);
    EXPECT_TRUE(parseCommandLine(with(kFirebird, {"--frobnicate", "--help"})).help);
    // Checks that the usage text starts its synopsis with "Usage: update " and names the bare word
    // LOGCHECKERROR.
    EXPECT_NE(usageText().find("Usage: update "), std::string::npos);
    EXPECT_NE(usageText().find("LOGCHECKERROR"), std::string::npos);
}

} // namespace
} // namespace update::app
