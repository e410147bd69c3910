// The login page on real embedded Firebird sample databases (both ciphers, failures, the
// hand-over and the saved registry connection) and on scripted MSSQL connections (the queries
// as sent, errors that reach the generic error box).

#include "update/wizard/LoginPage.h"

#include "platform/db/ConnectionString.h"
#include "platform/registry/Registry.h"
#include "tests/update/wizard/PageFixture.h"
#include "tools/sample-site/SampleSite.h"
#include "update/connect/CredentialForms.h"
#include "update/run/SavedConnection.h"
#include "update/run/StartUp.h"

#include <gtest/gtest.h>

namespace update::wizard {
namespace {

using connect::decipherLoginText;
using connect::storedFormNew;
using connect::storedFormOld;
using platform::registry::Root;
using run::readWholeBinaryValue;
using run::WizardPage;
using testsupport::RecordingHost;

class LoginTest : public pagetest::PageFixture {
protected:
    // The settings list start versions and a result version.
    // ConfigurationThatCannotBeLoadedStopsTheHandOver deletes this file to make loading fail.
    LoginTest() {
        writeSettings("<VERSIONS START_BD_VERSION=\"4.0; 4.1\" RESULT_BD_VERSION=\"4.2\"/>");
    }

    testsupport::TempDir siteDir;
    std::string databasePath;
    int plans = 0;
    // The callback only counts its calls in plans. Each login that gets through the hand-over
    // raises it by one, and every failure path leaves it unchanged.
    LoginPage login{context, page, [this] { ++plans; }};

    // Makes a sample database, runs statements on it, and chooses it on the database page.
    void chooseSample(const tools::samplesite::SampleOptions& options = {},
                      const std::vector<std::string>& statements = {}) {
        // serial_ gives every sample its own file (cx0.fdb, cx1.fdb, ...), so a second
        // chooseSample in one test makes a new database instead of reusing the first.
        databasePath = (siteDir / ("cx" + std::to_string(serial_++) + ".fdb")).string();
        tools::samplesite::createSampleDatabase(databasePath, options);
        // Extra statements run on a separate SYSDBA connection, which is closed before the
        // database page opens the file.
        if (!statements.empty()) {
            auto c = platform::db::openConnection(
                platform::db::firebirdConnectionString(databasePath, "SYSDBA", "masterkey"));
            for (const std::string& sql : statements) {
                c->execute(sql);
            }
            c->close();
        }
        chooseType("FIREBIRD");
        page.eUserName.text = "SYSDBA";
        page.ePassword.text = "masterkey";
        page.eForDB.text = databasePath;
        page.btnCheckConnectionClick();
        // This ASSERT ends only this helper on failure, not the calling test, which then goes on
        // with whatever state the page has.
        ASSERT_TRUE(page.Con && page.Con->connected());
        // Showing the login page fills the user list from the page's open connection and sets
        // FailedLogins back to zero.
        login.tsUsrParamsShow();
    }

    void chooseUser(const std::string& name) {
        login.ComboBoxUser.select(login.ComboBoxUser.indexOf(name));
        login.ComboBoxUserChange();
    }
    // The password change handler runs before OK, as typing would trigger it. That handler also
    // hides the Update page.
    void logIn(const std::string& name, const std::string& password) {
        chooseUser(name);
        login.LabeledEditParol.text = password;
        login.LabeledEditParolChange();
        login.ButtonOKClick();
    }

    std::vector<std::string> boxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : host.boxes()) {
            texts.push_back(box.text);
        }
        return texts;
    }
    // Reads the connection value under kBdConnectionKey as raw bytes. Tests expect no value after
    // any failed or stopped login.
    static std::optional<std::string> storedConnection() {
        return readWholeBinaryValue(run::kBdConnectionKey, run::kConnectionStringValue);
    }
    static std::optional<std::string> storedType() {
        return platform::registry::readStringValue(Root::LocalMachine, run::kBdConnectionKey,
                                                   run::kServerTypeValue);
    }

private:
    int serial_ = 0;
};

// By default the sample stores each password in the form its version calls for, and the login must
// pick the same form. Version text that sorts at or above "3.0.0" (4.1, 3.0.0, 3.1) uses one form.
// Lower text (3.0, 2.9, and 10.0, which sorts below as text) and a missing version table use the
// shift form.
TEST_F(LoginTest, AdministratorLogsInWithTheCipherOfTheDatabaseVersion) {
    struct Case {
        const char* what;
        bool withVersionTable;
        std::vector<std::string> versions;
    };
    const Case cases[] = {
        {"4.1: RC4 digits", true, {"3.5", "4.1"}},
        {"3.0.0: RC4 digits", true, {"3.0.0"}},
        {"3.1: RC4 digits", true, {"3.1"}},
        {"3.0: shift cipher", true, {"3.0"}},
        {"2.9: shift cipher", true, {"2.9"}},
        {"10.0 sorts before 3.0.0: shift cipher", true, {"10.0"}},
        {"no version table: shift cipher", false, {}},
    };
    for (const Case& c : cases) {
        tools::samplesite::SampleOptions options;
        options.withVersionTable = c.withVersionTable;
        options.versions = c.versions;
        plans = 0;
        chooseSample(options);
        // The sample holds three users in this order, and none is selected until the user picks
        // one.
        ASSERT_EQ(login.ComboBoxUser.items, (std::vector<std::string>{"ADMIN", "IVANOV", "GUEST"}))
            << c.what;
        EXPECT_EQ(login.ComboBoxUser.itemIndex, -1) << c.what;

        // Choosing ADMIN lists its two groups and preselects the first of them as its default.
        chooseUser("ADMIN");
        EXPECT_EQ(login.ComboBoxGroup.items,
                  (std::vector<std::string>{"Администраторы", "Конструкторы"}))
            << c.what;
        EXPECT_EQ(login.ComboBoxGroup.text, "Администраторы") << c.what;
        login.LabeledEditParol.text = "admin";
        login.ButtonOKClick();

        // A full success shows no box at all, calls the callback once, sets IsAdmin and copies the
        // user, group and SQL account into UpdaterState.
        EXPECT_EQ(boxTexts(), std::vector<std::string>{}) << c.what;
        EXPECT_EQ(plans, 1) << c.what;
        EXPECT_TRUE(login.IsAdmin) << c.what;
        const run::TBaseState& state = context.UpdaterState;
        EXPECT_EQ(state.UserName, "ADMIN") << c.what;
        EXPECT_EQ(state.UserPassword, "admin") << c.what;
        EXPECT_EQ(state.UserGroup, "Администраторы") << c.what;
        EXPECT_EQ(state.SqlUserName, "SYSDBA") << c.what;
        EXPECT_EQ(state.SqlPassword, "masterkey") << c.what;
        // The run's string carries the account under lower-case "user id" and "password" keys,
        // unlike the page's "User Id", so it is not the page's string copied over.
        EXPECT_EQ(state.RunConnectionString,
                  "Provider=LCPI.IBProvider.2;user id=SYSDBA;password=masterkey;Persist Security "
                  "Info=True;Location=" +
                      databasePath +
                      ";ctype=WIN1251;auto_commit=True;unicode_mode=False;unicode_stmt=False")
            << c.what;
        EXPECT_EQ(host.activePage(), WizardPage::Update) << c.what;
        EXPECT_TRUE(host.pageEnabled(WizardPage::Update)) << c.what;
        EXPECT_TRUE(host.pageTabVisible(WizardPage::Update)) << c.what;
        // LoadConfiguration ran: the engine's connection is open on the same database.
        ASSERT_NE(context.connections.fibDB, nullptr);
        EXPECT_TRUE(context.connections.fibDB->connected()) << c.what;
        // The registry holds the run's connection, enciphered, and the type.
        ASSERT_TRUE(storedConnection()) << c.what;
        EXPECT_EQ(decipherLoginText(*storedConnection()), state.RunConnectionString) << c.what;
        EXPECT_EQ(storedType(), "FIREBIRD") << c.what;
        // Closing the engine's connections means the next case starts without a connection open on
        // the previous file.
        context.connections.closeAll();
    }
}

// A 4.1 database whose password was stored in the shift form is checked with the other form, so
// the right password fails. One failure is counted and nothing is handed over.
TEST_F(LoginTest, PasswordStoredWithTheOtherCipherIsWrong) {
    tools::samplesite::SampleOptions options;
    options.versions = {"4.1"};
    options.storePassword = [keys = context.shiftKeys](const std::string& plain) {
        return storedFormOld(plain, keys);
    };
    chooseSample(options);
    logIn("ADMIN", "admin");
    EXPECT_EQ(boxTexts(), std::vector<std::string>{kWrongPasswordText});
    EXPECT_EQ(login.FailedLogins, 1);
    EXPECT_EQ(plans, 0);
}

// A user without the administration privilege, a password in the wrong letter case and a user with
// no group each count as a failure. The third failure asks the host to close the window, with
// nothing saved or written to UpdaterState.
TEST_F(LoginTest, FailuresAreCountedAndTheThirdClosesTheWindow) {
    chooseSample();
    logIn("IVANOV", "ivanov"); // no privilege
    logIn("ADMIN", "Admin");   // letter case counts
    EXPECT_EQ(login.FailedLogins, 2);
    EXPECT_FALSE(host.closeRequested());
    // A user without a password passes the check with an empty one, but has no group.
    logIn("GUEST", "");
    EXPECT_TRUE(login.ComboBoxGroup.items.empty());
    EXPECT_EQ(login.FailedLogins, 3);
    EXPECT_TRUE(host.closeRequested());
    EXPECT_EQ(boxTexts(),
              (std::vector<std::string>{kNoPrivilegeText, kWrongPasswordText, kNoPrivilegeText}));
    for (const auto& box : host.boxes()) {
        EXPECT_EQ(box.kind, RecordingHost::BoxKind::Information);
        EXPECT_EQ(box.caption, "Информация");
    }
    EXPECT_EQ(plans, 0);
    EXPECT_FALSE(context.ConnectionSaved);
    EXPECT_FALSE(storedConnection());
    EXPECT_EQ(context.UpdaterState.UserName, "");
}

// A success after two failures does not reset the count. Only showing the page again does that,
// and it also reloads the three users and clears the current user.
TEST_F(LoginTest, ShowingThePageAgainResetsTheCount) {
    chooseSample();
    logIn("ADMIN", "x");
    logIn("ADMIN", "y");
    logIn("ADMIN", "admin");
    EXPECT_EQ(login.FailedLogins, 2);
    EXPECT_EQ(plans, 1);
    login.tsUsrParamsShow();
    EXPECT_EQ(login.FailedLogins, 0);
    EXPECT_EQ(login.ComboBoxUser.items.size(), 3u);
    EXPECT_EQ(login.currentUser(), nullptr);
    EXPECT_FALSE(host.closeRequested());
}

// Anna is inserted before Ann. Looking up "Ann" must return Ann's GUID, which shows that the
// lookup matches the whole name, not a prefix.
TEST_F(LoginTest, UserLocatedByTheWholeNameAndNoneChosenAsksForOne) {
    const std::string anna = "{00000000-0000-0000-0000-00000000A001}";
    const std::string ann = "{00000000-0000-0000-0000-00000000A002}";
    const std::string admins = "'{5B1E4C2A-7D3F-4E8A-9C61-0A2B3C4D5E01}'";
    chooseSample(
        {},
        {
            "INSERT INTO LOGON_USER (GUID, USERNAME, PAROL, DEFGROUPGUID) VALUES ('" + anna +
                "', 'Anna', '" + storedFormNew("anna") + "', " + admins + ")",
            "INSERT INTO LOGON_USER (GUID, USERNAME, PAROL) VALUES ('" + ann + "', 'Ann', '" +
                storedFormNew("ann") + "')",
            "INSERT INTO LOGON_LINK (USER_ID, GROUP_ID) VALUES ('" + anna + "', " + admins + ")",
            "INSERT INTO LOGON_LINK (USER_ID, GROUP_ID) VALUES ('" + ann + "', " + admins + ")",
        });

    // OK before any user is chosen: a request to choose one, no failure.
    login.LabeledEditParol.text = "ann";
    login.ButtonOKClick();
    ASSERT_EQ(host.boxes().size(), 1u);
    EXPECT_EQ(host.boxes()[0].kind, RecordingHost::BoxKind::Information);
    EXPECT_EQ(host.boxes()[0].text, "Выберите пользователя");
    // A request to choose a user is no failed login.
    EXPECT_EQ(login.FailedLogins, 0);

    // "Ann" is Ann, not the "Anna" listed before her.
    chooseUser("Ann");
    ASSERT_NE(login.currentUser(), nullptr);
    EXPECT_EQ(login.currentUser()->GUID, ann);
    EXPECT_EQ(login.ComboBoxGroup.text, ""); // no default group
    login.LabeledEditParol.text = "anna";
    login.ButtonOKClick();
    EXPECT_EQ(host.boxes().back().text, kWrongPasswordText);

    login.LabeledEditParol.text = "ann";
    // Ann has no default group, so the group is chosen by hand and its change handler run before
    // OK.
    login.ComboBoxGroup.select(login.ComboBoxGroup.indexOf("Администраторы"));
    login.ComboBoxGroupChange();
    login.ButtonOKClick();
    EXPECT_EQ(plans, 1);
    EXPECT_EQ(context.UpdaterState.UserName, "Ann");
    // Ann has no database account of her own: the page's account is taken over.
    EXPECT_EQ(context.UpdaterState.SqlUserName, "SYSDBA");
    EXPECT_EQ(context.UpdaterState.SqlPassword, "masterkey");
}

// Two groups share the name O'Brien. IVANOV is linked to one, while the privilege belongs to the
// other. IVANOV still counts as an administrator, because the privilege query matches by group
// name, as the query text in QueriesAsSent shows, and it upper-cases the action name.
TEST_F(LoginTest, PrivilegeByGroupNameInAnyLetterCase) {
    const std::string twinA = "{00000000-0000-0000-0000-0000000000B1}";
    const std::string twinB = "{00000000-0000-0000-0000-0000000000B2}";
    const std::string ivanov = "'{9F0D2E6B-1A4C-4B7D-8E3F-112233445502}'";
    chooseSample(
        {},
        {
            "INSERT INTO LOGON_GROUP (GUID, GROUPNAME) VALUES ('" + twinA + "', 'O''Brien')",
            "INSERT INTO LOGON_GROUP (GUID, GROUPNAME) VALUES ('" + twinB + "', 'O''Brien')",
            "INSERT INTO LOGON_LINK (USER_ID, GROUP_ID) VALUES (" + ivanov + ", '" + twinA + "')",
            "INSERT INTO LOGON_PRIVILEGES (GROUP_ID, ACTIONNAME) VALUES ('" + twinB +
                "', 'administration')",
        });
    chooseUser("IVANOV");
    EXPECT_EQ(login.ComboBoxGroup.items, (std::vector<std::string>{"Конструкторы", "O'Brien"}));
    // The default group stays selected in the list until the user picks O'Brien.
    EXPECT_EQ(login.ComboBoxGroup.text, "Конструкторы");
    login.ComboBoxGroup.select(1);
    login.ComboBoxGroupChange();
    login.LabeledEditParol.text = "ivanov";
    login.ButtonOKClick();
    EXPECT_TRUE(login.IsAdmin);
    EXPECT_EQ(context.UpdaterState.UserGroup, "O'Brien");
    EXPECT_EQ(plans, 1);
}

TEST_F(LoginTest, ChangesHideTheUpdatePage) {
    chooseSample();
    logIn("ADMIN", "admin");
    ASSERT_TRUE(host.pageTabVisible(WizardPage::Update));
    // Each change handler, called through a member pointer, must disable the Update page and hide
    // its tab again after it is shown.
    for (void (LoginPage::*handler)() :
         {&LoginPage::ComboBoxUserChange, &LoginPage::LabeledEditParolChange,
          &LoginPage::ComboBoxGroupChange}) {
        host.setPageEnabled(WizardPage::Update, true);
        host.setPageTabVisible(WizardPage::Update, true);
        (login.*handler)();
        EXPECT_FALSE(host.pageEnabled(WizardPage::Update));
        EXPECT_FALSE(host.pageTabVisible(WizardPage::Update));
    }
    // Cancel asks the host to close the window.
    login.ButtonCancelClick();
    EXPECT_TRUE(host.closeRequested());
}

TEST_F(LoginTest, SecondLoginKeepsTheFirstCopiesAndClosingRestoresThemWhole) {
    // A saved connection longer than the 1024 bytes a registry read takes.
    std::string original;
    // The loop builds 3000 bytes from i % 251 + 1, which stays in 1..251 and is never zero: for
    // example, i=250 gives 251 and i=251 gives 1. The saved value can therefore be compared byte
    // for byte.
    for (int i = 0; original.size() < 3000; ++i) {
        original += static_cast<char>(i % 251 + 1);
    }
    ASSERT_EQ(platform::registry::WriteRegBinary(Root::LocalMachine, run::kBdConnectionKey,
                                                 run::kConnectionStringValue, original),
              platform::registry::kSuccess);
    // No "TypeSQLServer" before: it comes back empty.
    chooseSample();
    // The first login keeps the earlier registry value in context before writing its own. The
    // server type comes back empty because no type value existed.
    logIn("ADMIN", "admin");
    ASSERT_EQ(plans, 1);
    EXPECT_TRUE(context.ConnectionSaved);
    EXPECT_EQ(context.SavedConnectionString, original);
    EXPECT_EQ(context.SavedServerType, "");
    const std::string first = *storedConnection();

    // Back to the database page, another database, and a second login.
    chooseSample();
    // The engine connection from the first login is closed before the second login opens a new
    // one.
    context.connections.closeAll();
    logIn("ADMIN", "admin");
    ASSERT_EQ(plans, 2);
    EXPECT_NE(*storedConnection(), first);
    EXPECT_EQ(decipherLoginText(*storedConnection()), context.UpdaterState.RunConnectionString);
    // The second login writes a new value but keeps the copy taken at the first login.
    EXPECT_EQ(context.SavedConnectionString, original);

    // Closing the window writes the kept copy back in full and the type back as empty.
    run::FormCloseQuery(context);
    EXPECT_EQ(storedConnection(), original);
    EXPECT_EQ(storedType(), "");
}

TEST_F(LoginTest, ConfigurationThatCannotBeLoadedStopsTheHandOver) {
    // Without the configuration file, loading fails after the user fields and the run's string are
    // filled. One error box appears, no failure is counted, nothing is saved and the Update tab
    // stays hidden.
    std::filesystem::remove(configPath());
    chooseSample();
    logIn("ADMIN", "admin");
    ASSERT_EQ(host.boxes().size(), 1u);
    EXPECT_EQ(host.boxes()[0].kind, RecordingHost::BoxKind::Error);
    EXPECT_NE(host.boxes()[0].text.find("Отсутствует файл конфигурации"), std::string::npos);
    EXPECT_EQ(login.FailedLogins, 0);
    EXPECT_EQ(plans, 0);
    EXPECT_FALSE(context.ConnectionSaved);
    EXPECT_FALSE(storedConnection());
    // The user fields and the run's connection string keep what the hand-over put in.
    EXPECT_EQ(context.UpdaterState.UserName, "ADMIN");
    EXPECT_NE(context.UpdaterState.RunConnectionString, "");
    EXPECT_FALSE(host.pageTabVisible(WizardPage::Update));
}

// MSSQL on a scripted connection: what the login sends, and errors it does not catch.
class ScriptedLoginTest : public LoginTest {
protected:
    ScriptedLoginTest() {
        // Every scripted connection gets its answers from script when it is made. Tests replace
        // script before the database page opens, so the new script covers the whole login.
        factory.prepare = [this](testsupport::ScriptedConnection& c) { script(c); };
    }

    std::function<void(testsupport::ScriptedConnection&)> script =
        [](testsupport::ScriptedConnection& c) {
            // Each answer pairs a text found in the query with column names and rows. The GUID
            // "g'1" holds a quote, which the group query must double, as QueriesAsSent expects.
            // The SQL account cells are std::nullopt here.
            c.answer("FROM LOGON_USER", {{"GUID", "USERNAME", "PAROL", "USERNAMESQL", "PASSWORDSQL",
                                          "ROLES", "DEFGROUPGUID"},
                                         {},
                                         {{"g'1", "Admin", storedFormNew("pw"), std::nullopt,
                                           std::nullopt, std::nullopt, "grp"}}});
            c.answer("FROM LOGON_GROUP LG, LOGON_LINK LL",
                     {{"GROUPNAME", "GUID"}, {}, {{"Админы", "grp"}}});
            c.answer("MAX(BDVERSION)", {{"MAX"}, {}, {{"4.1"}}});
            c.answer("COUNT(*)", {{"COUNT"}, {}, {{"1"}}});
        };

    // The login connection the database page opened last.
    testsupport::ScriptedConnection& con() {
        // dynamic_cast on a reference throws std::bad_cast if the page holds no scripted
        // connection.
        return dynamic_cast<testsupport::ScriptedConnection&>(*page.Con);
    }

    // The Windows account is chosen, so the page's own user and password fields are disabled
    // before the check runs and the users load.
    void chooseWindowsAccount() {
        chooseType("MSSQL");
        page.cbForDB.checked = true;
        page.cbForDBClick();
        page.cbServerName.text = "SRV";
        page.eForDB.text = "CX";
        page.btnCheckConnectionClick();
        login.tsUsrParamsShow();
    }
};

TEST_F(ScriptedLoginTest, QueriesAsSentAndAWindowsAccountWithoutSqlAccount) {
    chooseWindowsAccount();
    logIn("Admin", "pw");
    EXPECT_EQ(boxTexts(), std::vector<std::string>{});
    // Four statements must be sent, in this order: users, the chosen user's groups, the highest
    // version, then the privilege count for the chosen group name.
    EXPECT_EQ(con().statements(),
              (std::vector<std::string>{
                  "SELECT GUID, USERNAME, PAROL, USERNAMESQL, PASSWORDSQL, ROLES, DEFGROUPGUID "
                  "FROM LOGON_USER",
                  "SELECT LG.GROUPNAME, LG.GUID FROM LOGON_GROUP LG, LOGON_LINK LL WHERE "
                  "(LG.GUID=LL.GROUP_ID) AND (LL.USER_ID='g''1')",
                  "SELECT MAX(BDVERSION) FROM BO_VERSION",
                  "SELECT COUNT(*) FROM LOGON_GROUP LG, LOGON_PRIVILEGES LP WHERE "
                  "LG.GUID=LP.GROUP_ID AND (LG.GROUPNAME='Админы') AND "
                  "(Upper(LP.ACTIONNAME)='ADMINISTRATION')"}));
    // With a Windows account and no SQL account stored for the user, the SQL account stays empty
    // and the run's string equals the selected one.
    EXPECT_EQ(context.UpdaterState.SqlUserName, "");
    EXPECT_EQ(context.UpdaterState.SqlPassword, "");
    EXPECT_EQ(context.UpdaterState.RunConnectionString,
              context.UpdaterState.SelectedConnectionString);
    EXPECT_EQ(storedType(), "MSSQL");
    EXPECT_EQ(plans, 1);
}

TEST_F(ScriptedLoginTest, TypedSqlAccountKeepsItsCase) {
    // The wrapper runs the base script and then answers the user query again, with empty strings
    // rather than std::nullopt for the SQL account.
    script = [base = script](testsupport::ScriptedConnection& c) {
        base(c);
        c.answer(
            "FROM LOGON_USER",
            {{"GUID", "USERNAME", "PAROL", "USERNAMESQL", "PASSWORDSQL", "ROLES", "DEFGROUPGUID"},
             {},
             {{"g1", "Admin", storedFormNew("pw"), "", "", std::nullopt, "grp"}}});
    };
    chooseType("MSSQL");
    page.eUserName.text = "CxOwner";
    page.ePassword.text = "MixedPw";
    page.cbServerName.text = "SRV";
    page.eForDB.text = "CX";
    page.btnCheckConnectionClick();
    login.tsUsrParamsShow();
    logIn("Admin", "pw");
    // The account typed on the database page is taken over with its letter case kept, under the
    // run string's lower-case keys.
    EXPECT_EQ(context.UpdaterState.SqlUserName, "CxOwner");
    EXPECT_EQ(context.UpdaterState.SqlPassword, "MixedPw");
    EXPECT_NE(context.UpdaterState.RunConnectionString.find("user id=CxOwner;password=MixedPw;"),
              std::string::npos)
        << context.UpdaterState.RunConnectionString;
}

TEST_F(ScriptedLoginTest, UnreadableVersionMeansTheShiftCipher) {
    // The version query fails and the user's password is stored in the shift form, so the login
    // succeeds only if a failed version read selects the shift form.
    script = [base = script, this](testsupport::ScriptedConnection& c) {
        base(c);
        c.fail("MAX(BDVERSION)", "no such table");
        c.answer("FROM LOGON_USER", {{"GUID", "USERNAME", "PAROL", "USERNAMESQL", "PASSWORDSQL",
                                      "ROLES", "DEFGROUPGUID"},
                                     {},
                                     {{"g1", "Admin", storedFormOld("pw", context.shiftKeys),
                                       std::nullopt, std::nullopt, std::nullopt, "grp"}}});
    };
    chooseWindowsAccount();
    logIn("Admin", "pw");
    EXPECT_EQ(boxTexts(), std::vector<std::string>{});
    EXPECT_EQ(plans, 1);
}

TEST_F(ScriptedLoginTest, UserListThatCannotBeRead) {
    script = [base = script](testsupport::ScriptedConnection& c) {
        base(c);
        c.fail("FROM LOGON_USER", "table unknown");
    };
    // The user query fails while the page is shown. The error box text is the query, a CRLF and
    // the cause. The list stays empty, and OK then asks for a user without counting a failure.
    chooseWindowsAccount();
    ASSERT_EQ(host.boxes().size(), 1u);
    EXPECT_EQ(host.boxes()[0].kind, RecordingHost::BoxKind::Error);
    EXPECT_EQ(host.boxes()[0].caption, "Ошибка");
    EXPECT_EQ(host.boxes()[0].text, std::string(kUsersQuery) + "\r\ntable unknown");
    EXPECT_TRUE(login.ComboBoxUser.items.empty());
    login.ButtonOKClick();
    EXPECT_EQ(host.boxes().back().text, kChooseUserText);
    EXPECT_EQ(login.FailedLogins, 0);
}

TEST_F(ScriptedLoginTest, GroupAndPrivilegeQueryErrorsReachTheFrontEnd) {
    // The base script is copied once before the loop, so each pass wraps the original rather than
    // the previous pass's wrapper.
    const auto base = script;
    for (const char* failing : {"LOGON_LINK", "COUNT(*)"}) {
        script = [base, failing](testsupport::ScriptedConnection& c) {
            base(c);
            c.fail(failing, "connection lost");
        };
        chooseWindowsAccount();
        login.ComboBoxUser.select(0);
        // The group query runs in the user change handler, so its error escapes there. The
        // privilege count runs in OK.
        if (std::string(failing) == "LOGON_LINK") {
            EXPECT_THROW(login.ComboBoxUserChange(), platform::db::DbError);
            continue;
        }
        login.ComboBoxUserChange();
        login.LabeledEditParol.text = "pw";
        EXPECT_THROW(login.ButtonOKClick(), platform::db::DbError);
        // An escaping database error counts no failure, calls no callback, saves nothing and shows
        // no box.
        EXPECT_EQ(login.FailedLogins, 0);
        EXPECT_EQ(plans, 0);
        EXPECT_FALSE(context.ConnectionSaved);
        EXPECT_TRUE(host.boxes().empty());
    }
}

TEST_F(ScriptedLoginTest, ConnectionOfTheVersionReadThatFailsStopsTheHandOver) {
    // The database page's connection opens; the engine's connection for the version read does
    // not.
    struct RefusingFactory : run::ConnectionFactory {
        ConnectionFactory* inner = nullptr;
        int opened = 0;
        std::unique_ptr<platform::db::Connection> open(const std::string& text) override {
            // opened++ yields 0 only on the first call, so exactly one open gets through.
            if (opened++ > 0) {
                throw platform::db::DbError("login refused");
            }
            return inner->open(text);
        }
    } refusing;
    refusing.inner = &factory;
    context.factory = &refusing;
    chooseWindowsAccount();
    chooseUser("Admin");
    login.LabeledEditParol.text = "pw";
    EXPECT_THROW(login.ButtonOKClick(), platform::db::DbError);
    EXPECT_EQ(login.FailedLogins, 0);
    EXPECT_EQ(plans, 0);
    EXPECT_FALSE(context.ConnectionSaved);
    EXPECT_FALSE(storedConnection());
    EXPECT_FALSE(host.pageTabVisible(WizardPage::Update));
    // The error escapes OK after the user name was written into UpdaterState, and the hand-over
    // stops before anything is saved or the Update tab is shown.
    EXPECT_EQ(context.UpdaterState.UserName, "Admin");
}

} // namespace
} // namespace update::wizard
