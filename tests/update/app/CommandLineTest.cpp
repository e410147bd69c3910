// The command line of update: the options shared with the window, the headless ones and the
// bare word LOGCHECKERROR.

#include "update/app/CommandLine.h"

#include <gtest/gtest.h>

namespace update::app {
namespace {

using Args = std::vector<std::string>;

const Args kFirebird = {"--headless",  "--db-type", "FIREBIRD", "--database",
                        "/srv/cx.fdb", "--user",    "ADMIN"};

Args with(Args base, const Args& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

TEST(CommandLine, TheWindowTakesThePackageAndTheSwitchAnywhereInAnyCase) {
    EXPECT_FALSE(parseCommandLine({}).headless);
    const CommandLine line = parseCommandLine({"--package", "/srv/r42", "logCheckError"});
    EXPECT_FALSE(line.headless);
    EXPECT_EQ(line.start.packageFolder, "/srv/r42");
    EXPECT_TRUE(line.start.logCheckErrors);
    EXPECT_TRUE(parseCommandLine({"LOGCHECKERROR", "--package=/x"}).start.logCheckErrors);
    EXPECT_TRUE(parseCommandLine({"--log-check-errors"}).start.logCheckErrors);
    EXPECT_FALSE(parseCommandLine({"--package", "/x"}).start.logCheckErrors);
    // Among the headless options, also after the others and after "--".
    EXPECT_TRUE(parseCommandLine(with(kFirebird, {"--", "LogCheckErrOR"})).start.logCheckErrors);
}

TEST(CommandLine, HeadlessOptions) {
    const CommandLine line = parseCommandLine(
        with(kFirebird,
             {"--server", "fb1", "--db-user=SYSDBA", "--group", "Админы", "--only", "transfer,db",
              "--plan", "--yes", "--password-file", "-", "--db-password-file", "/root/db.pw"}));
    ASSERT_TRUE(line.headless);
    const HeadlessOptions& o = line.headlessOptions;
    EXPECT_EQ(o.dbType, "FIREBIRD");
    EXPECT_EQ(o.database, "/srv/cx.fdb");
    EXPECT_EQ(o.server, "fb1");
    EXPECT_EQ(o.dbUser, "SYSDBA");
    EXPECT_EQ(o.user, "ADMIN");
    EXPECT_EQ(o.group, "Админы");
    ASSERT_TRUE(o.only);
    EXPECT_TRUE(o.only->database);
    EXPECT_TRUE(o.only->transfer);
    EXPECT_FALSE(o.only->settings);
    EXPECT_TRUE(o.plan);
    EXPECT_TRUE(o.yes);
    EXPECT_EQ(o.passwordFile, "-");
    EXPECT_EQ(o.dbPasswordFile, "/root/db.pw");
    EXPECT_EQ(parseCommandLine({"--headless", "--db-type", "mssql", "--server", "s", "--database",
                                "CAT", "--user", "u", "--windows-account"})
                  .headlessOptions.dbType,
              "MSSQL");
}

TEST(CommandLine, UsageErrors) {
    const struct {
        const char* what;
        Args args;
        const char* message;
    } cases[] = {
        {"unknown option", {"--frobnicate"}, "unknown option '--frobnicate'"},
        {"headless option without --headless", {"--plan"}, "'--plan' needs --headless"},
        {"stray argument", {"extra"}, "unexpected argument 'extra'"},
        {"missing value", {"--package"}, "needs a value"},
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
        {"both passwords on standard input",
         with(kFirebird, {"--password-file", "-", "--db-password-file", "-"}), "only one"},
    };
    for (const auto& c : cases) {
        try {
            parseCommandLine(c.args);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << c.what << ": " << error.what();
        }
    }
}

TEST(CommandLine, HelpAndVersionWinOverWhatIsMissing) {
    EXPECT_TRUE(parseCommandLine({"--headless", "--help"}).help);
    EXPECT_TRUE(parseCommandLine({"-h"}).help);
    EXPECT_TRUE(parseCommandLine({"--version"}).version);
    EXPECT_NE(usageText().find("Usage: update "), std::string::npos);
    EXPECT_NE(usageText().find("LOGCHECKERROR"), std::string::npos);
}

} // namespace
} // namespace update::app
