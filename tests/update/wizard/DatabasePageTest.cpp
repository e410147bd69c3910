// The database page: its layouts, the connection string built from its fields and applied
// back, its dialogs, the server list's drop-down and "Выбрать" on a real embedded Firebird
// database and on scripted MSSQL and Oracle connections.

#include "tests/update/wizard/PageFixture.h"
#include "tools/sample-site/SampleSite.h"

#include <gtest/gtest.h>

namespace update::wizard {
namespace {

using run::WizardPage;

class DatabasePageTest : public pagetest::PageFixture {};

// A fresh page lists the three types in this order with nothing chosen. The positions FIREBIRD 0,
// MSSQL 1 and ORACLE 2 are what later tests rely on when they set itemIndex directly, and
// PrevDBTypeIndex is 2 after ORACLE is chosen.
TEST_F(DatabasePageTest, StartsWithNothingChosen) {
    EXPECT_EQ(page.cbDBType.items, (std::vector<std::string>{"FIREBIRD", "MSSQL", "ORACLE"}));
    EXPECT_EQ(page.cbDBType.itemIndex, -1);
    EXPECT_EQ(page.PrevDBTypeIndex, -1);
    // The six input controls stay disabled until a type is chosen. The dialog and check buttons
    // are enabled from the start, so both can be pressed with no type, as
    // ConnectionThatCannotBeOpened does.
    for (const bool enabled :
         {page.cbForDB.enabled, page.eUserName.enabled, page.ePassword.enabled,
          page.cbServerName.enabled, page.eForDB.enabled, page.btnFileDB.enabled}) {
        EXPECT_FALSE(enabled);
    }
    EXPECT_TRUE(page.btnConfigConnection.enabled);
    EXPECT_TRUE(page.btnCheckConnection.enabled);
}

// For each type, this checks two things: the layout a change of type sets, and which controls
// ticking and unticking cbForDB disables. Each change of type must also hide the later pages
// again.
TEST_F(DatabasePageTest, LayoutOfEachTypeAndWhatTheBoxDisables) {
    struct Case {
        const char* type;
        bool boxShown;
        std::string boxCaption;
        bool boxTicked; // after the change of type
        std::string forDbCaption;
        bool serverShown;
        bool serverEditable;
        bool browseEnabled;
        bool serverEnabledTicked;
        bool accountEnabledTicked;
    };
    // Reading the rows: FIREBIRD ticks the box, keeps the server list read-only and leaves
    // browsing enabled, and ticking disables only the server. MSSQL unticks the box and makes the
    // server editable, and ticking disables only the account fields. ORACLE hides the box and the
    // server, and ticking disables neither.
    const Case cases[] = {
        {"FIREBIRD", true, "Локальный сервер базы данных", true, "Файл базы данных:", true, false,
         true, false, true},
        {"MSSQL", true, "Использовать учетные сведения ОС Windows", false, "Имя базы данных:", true,
         true, false, true, false},
        {"ORACLE", false, "", false, "Сетевой сервис:", false, false, false, true, true},
    };
    // The later pages are shown first in each pass, so laterPagesHidden can only pass if the
    // change of type hid them.
    for (const Case& c : cases) {
        // ORACLE leaves the box as the type before left it: MSSQL unticks it.
        showLaterPages();
        chooseType(c.type);
        EXPECT_TRUE(laterPagesHidden()) << c.type;
        EXPECT_EQ(page.cbForDB.visible, c.boxShown) << c.type;
        if (c.boxShown) {
            EXPECT_EQ(page.cbForDB.caption, c.boxCaption) << c.type;
        }
        EXPECT_EQ(page.cbForDB.checked, c.boxTicked) << c.type;
        EXPECT_EQ(page.lForDB.caption, c.forDbCaption) << c.type;
        EXPECT_EQ(page.cbServerName.visible, c.serverShown) << c.type;
        EXPECT_EQ(page.lServerName.visible, c.serverShown) << c.type;
        if (c.serverShown) {
            EXPECT_EQ(page.cbServerName.editable, c.serverEditable) << c.type;
        }
        EXPECT_EQ(page.btnFileDB.enabled, c.browseEnabled) << c.type;
        EXPECT_TRUE(page.btnFileDB.visible) << c.type;

        // Setting checked alone does not run the handler, so cbForDBClick is called by hand. The
        // click must hide the later pages too.
        page.cbForDB.checked = true;
        showLaterPages();
        page.cbForDBClick();
        EXPECT_TRUE(laterPagesHidden()) << c.type;
        EXPECT_EQ(page.cbServerName.enabled, c.serverEnabledTicked) << c.type;
        EXPECT_EQ(page.lServerName.enabled, c.serverEnabledTicked) << c.type;
        EXPECT_EQ(page.eUserName.enabled, c.accountEnabledTicked) << c.type;
        EXPECT_EQ(page.ePassword.enabled, c.accountEnabledTicked) << c.type;
        // Unticking enables the server and the account fields again for every type, including
        // ORACLE, whose box is hidden.
        page.cbForDB.checked = false;
        page.cbForDBClick();
        EXPECT_TRUE(page.cbServerName.enabled && page.eUserName.enabled) << c.type;
        // Back to unticked for the next type's start.
        chooseType("MSSQL");
    }
}

// Each case builds on a new page whose fields are filled after the type change, so the parameter
// list starts empty. The returned string and ConnParams.BuildText() must match, which shows that
// the build stores its result in ConnParams.
TEST_F(DatabasePageTest, ConnectionStringsFromFreshFields) {
    struct Case {
        const char* what;
        const char* type; // nullptr: none chosen
        bool ticked;
        std::string user, password, server, forDb;
        std::string expected;
    };
    // Worked rows: Persist Security Info is True only where a password is typed. An empty user
    // name drops User Id. A ticked FIREBIRD box gives Location as the bare file, while unticked
    // with server SRV gives "SRV:" plus the file. ORACLE ignores the server field and puts the
    // service into Data Source. No type gives an empty string.
    const Case cases[] = {
        {"MSSQL, Windows account", "MSSQL", true, "", "", "SRV", "CAT",
         "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;Data "
         "Source=SRV;Initial Catalog=CAT;Use Procedure for Prepare=1;Auto Translate=True;Packet "
         "Size=4096;Use Encryption for Data=False;Tag with column collation when possible=False"},
        {"MSSQL, SQL account", "MSSQL", false, "sa", "pw", "SRV", "CAT",
         "Provider=SQLOLEDB.1;User Id=sa;Password=pw;Persist Security Info=True;Data "
         "Source=SRV;Initial Catalog=CAT;Use Procedure for Prepare=1;Auto Translate=True;Packet "
         "Size=4096;Use Encryption for Data=False;Tag with column collation when possible=False"},
        {"FIREBIRD, local file, no password", "FIREBIRD", true, "U", "", "", "D:\\DB\\CX.FDB",
         "Provider=LCPI.IBProvider.2;User Id=U;Persist Security Info=False;Location=D:\\DB\\CX."
         "FDB;ctype=WIN1251;auto_commit=True;unicode_mode=False;unicode_stmt=False"},
        {"FIREBIRD, password typed", "FIREBIRD", true, "U", "p", "", "/srv/cx.fdb",
         "Provider=LCPI.IBProvider.2;User Id=U;Password=p;Persist Security Info=True;Location=/"
         "srv/cx.fdb;ctype=WIN1251;auto_commit=True;unicode_mode=False;unicode_stmt=False"},
        {"FIREBIRD, server and drive path", "FIREBIRD", false, "U", "", "SRV", "D:\\DB\\CX.FDB",
         "Provider=LCPI.IBProvider.2;User Id=U;Persist Security Info=False;Location=SRV:D:\\DB\\CX."
         "FDB;ctype=WIN1251;auto_commit=True;unicode_mode=False;unicode_stmt=False"},
        {"FIREBIRD, no user name", "FIREBIRD", true, "", "", "", "/db/cx.fdb",
         "Provider=LCPI.IBProvider.2;Persist Security Info=False;Location=/db/cx.fdb;ctype="
         "WIN1251;auto_commit=True;unicode_mode=False;unicode_stmt=False"},
        {"ORACLE", "ORACLE", false, "scott", "tiger", "ignored", "ORCL",
         "Provider=OraOLEDB.Oracle.1;User Id=scott;Password=tiger;Persist Security Info=True;"
         "Data Source=ORCL"},
        {"no type", nullptr, false, "u", "p", "s", "d", ""},
    };
    for (const Case& c : cases) {
        // Each case gets a new page on the shared context, so no keys from an earlier case remain
        // in ConnParams.
        DatabasePage fresh{context};
        // itemIndex is set first and the change handler called after it, which is the order in
        // which the combo box would report a pick.
        if (c.type != nullptr) {
            fresh.cbDBType.itemIndex = fresh.cbDBType.indexOf(c.type);
            fresh.cbDBTypeChange();
        }
        fresh.cbForDB.checked = c.ticked;
        fresh.eUserName.text = c.user;
        fresh.ePassword.text = c.password;
        fresh.cbServerName.text = c.server;
        fresh.eForDB.text = c.forDb;
        EXPECT_EQ(fresh.BuildConnectionString(), c.expected) << c.what;
        EXPECT_EQ(fresh.ConnParams.BuildText(), c.expected) << c.what;
    }
}

// Applying a string fills the fields. Later builds rewrite only the keys the fields stand for, so
// options such as Application Name and Packet Size keep their applied values through both toggles
// of the box.
TEST_F(DatabasePageTest, FieldsOwnTheirKeysAndLeaveTheOtherOptions) {
    chooseType("MSSQL");
    page.ApplyConnectionString("Provider=SQLOLEDB.1;User Id=sa;Password=x;Data Source=S;"
                               "Initial Catalog=C;Application Name=cx;Packet Size=8192");
    EXPECT_FALSE(page.cbForDB.checked);
    EXPECT_EQ(page.eUserName.text, "sa");

    // To the Windows account: the account keys go, also those the dialog put in.
    page.cbForDB.checked = true;
    page.cbForDBClick();
    std::string text = page.BuildConnectionString();
    // User Id must be gone from ConnParams itself, not just from the returned text. The removal
    // reaches keys that came from the applied string.
    EXPECT_EQ(page.ConnParams.GetValue("User Id"), "");
    EXPECT_EQ(text.find("User Id"), std::string::npos) << text;
    EXPECT_EQ(text.find("Password="), std::string::npos) << text;
    EXPECT_EQ(page.ConnParams.GetValue("Integrated Security"), "SSPI");
    EXPECT_EQ(page.ConnParams.GetValue("Application Name"), "cx");
    EXPECT_EQ(page.ConnParams.GetValue("Packet Size"), "8192");

    // And back: Integrated Security goes.
    page.cbForDB.checked = false;
    text = page.BuildConnectionString();
    EXPECT_EQ(text.find("Integrated Security"), std::string::npos) << text;
    EXPECT_EQ(page.ConnParams.GetValue("User Id"), "sa");

    // A password emptied stays as an empty item and is no longer persisted.
    page.ePassword.text.clear();
    // Emptying the password keeps Password as an empty item and turns Persist Security Info to
    // False. This is the same rule as for fresh fields: only a typed password is persisted.
    text = page.BuildConnectionString();
    // (The account keys came back at the end of the list when the box was unticked.)
    EXPECT_TRUE(text.ends_with(";User Id=sa;Password=")) << text;
    EXPECT_EQ(page.ConnParams.GetValue("Persist Security Info"), "False");
}

// Reporting the type already chosen keeps the list and the fields but still hides the later pages.
// A real change of type empties ConnParams and the database field, keeps the user, password and
// server text, and records the new index.
TEST_F(DatabasePageTest, ChangeOfTypeClearsTheListButTheSameTypeClearsNothing) {
    chooseType("MSSQL");
    page.eUserName.text = "sa";
    page.ePassword.text = "pw";
    page.cbServerName.text = "SRV";
    page.eForDB.text = "CAT";
    page.ApplyConnectionString("Provider=SQLOLEDB.1;User Id=sa;Password=pw;Data Source=SRV;"
                               "Initial Catalog=CAT;Application Name=cx");

    showLaterPages();
    page.cbDBTypeChange(); // the type already chosen, reported again
    EXPECT_EQ(page.ConnParams.GetValue("Application Name"), "cx");
    EXPECT_EQ(page.eForDB.text, "CAT");
    EXPECT_TRUE(laterPagesHidden());

    chooseType("ORACLE");
    EXPECT_EQ(page.ConnParams.count(), 0u);
    EXPECT_EQ(page.eForDB.text, "");
    EXPECT_EQ(page.eUserName.text, "sa");
    EXPECT_EQ(page.ePassword.text, "pw");
    EXPECT_EQ(page.cbServerName.text, "SRV");
    EXPECT_EQ(page.PrevDBTypeIndex, 2);
}

// Each Location splits into a server part and a file part. "SRV:D:\..." adds SRV to a list that
// was not enumerated and selects it. With an enumerated list that lacks SRV, nothing is selected,
// so the rebuild writes nothing before the colon. "SRV:" matches the enumerated "srv" and takes
// the list's spelling. A bare drive path or a local path ticks the box.
TEST_F(DatabasePageTest, FirebirdLocationsAppliedBack) {
    struct Case {
        const char* what;
        std::vector<std::string> items; // the server list before
        int tag;                        // 1: the list was enumerated
        std::string location;
        std::string forDb;
        bool ticked;
        std::vector<std::string> itemsAfter;
        std::string server;  // selected, "" for none
        std::string rebuilt; // the location the fields give back
    };
    const Case cases[] = {
        {"server and drive path, list not enumerated",
         {},
         0,
         "SRV:D:\\DB\\CX.FDB",
         "D:\\DB\\CX.FDB",
         false,
         {"SRV"},
         "SRV",
         "SRV:D:\\DB\\CX.FDB"},
        {"server and drive path, enumerated list lacks it",
         {"A", "B"},
         1,
         "SRV:D:\\DB\\CX.FDB",
         "D:\\DB\\CX.FDB",
         false,
         {"A", "B"},
         "",
         ":D:\\DB\\CX.FDB"},
        {"server in the enumerated list",
         {"A", "srv"},
         1,
         "SRV:/db/cx.fdb",
         "/db/cx.fdb",
         false,
         {"A", "srv"},
         "srv",
         "srv:/db/cx.fdb"},
        {"drive letter, list not enumerated",
         {},
         0,
         "D:\\DB\\CX.FDB",
         "D:\\DB\\CX.FDB",
         true,
         {"D"},
         "",
         "D:\\DB\\CX.FDB"},
        {"local path",
         {"A"},
         1,
         "/var/db/cx.fdb",
         "/var/db/cx.fdb",
         true,
         {"A"},
         "",
         "/var/db/cx.fdb"},
    };
    // Each case starts a new FIREBIRD page (index 0) and only then puts in the server list and its
    // tag, because applying the string reads both.
    for (const Case& c : cases) {
        DatabasePage fresh{context};
        fresh.cbDBType.itemIndex = 0;
        fresh.cbDBTypeChange();
        fresh.cbServerName.items = c.items;
        fresh.cbServerName.tag = c.tag;
        showLaterPages();
        fresh.ApplyConnectionString("Provider=LCPI.IBProvider.2;User Id=SYSDBA;Password=mk;"
                                    "Location=" +
                                    c.location + ";ctype=WIN1251");
        EXPECT_TRUE(laterPagesHidden()) << c.what;
        EXPECT_EQ(fresh.eUserName.text, "SYSDBA") << c.what;
        EXPECT_EQ(fresh.ePassword.text, "mk") << c.what;
        EXPECT_EQ(fresh.eForDB.text, c.forDb) << c.what;
        EXPECT_EQ(fresh.cbForDB.checked, c.ticked) << c.what;
        EXPECT_EQ(fresh.cbServerName.items, c.itemsAfter) << c.what;
        EXPECT_EQ(fresh.cbServerName.text, c.server) << c.what;
        // In every case the server box is enabled exactly when the box is unticked.
        EXPECT_EQ(fresh.cbServerName.enabled, !c.ticked) << c.what;
        // The build is called for its effect on ConnParams. The Location it stores is what the
        // rebuilt field is compared against.
        fresh.BuildConnectionString();
        EXPECT_EQ(fresh.ConnParams.GetValue("Location"), c.rebuilt) << c.what;
    }
}

// With Integrated Security=SSPI the box gets ticked and the account fields disabled. The User Id
// in the string is not copied, so eUserName keeps "kept". Data Source and Initial Catalog fill the
// server and database fields.
TEST_F(DatabasePageTest, MsSqlAndOracleStringsAppliedBack) {
    chooseType("MSSQL");
    page.eUserName.text = "kept";
    page.ApplyConnectionString("Provider=SQLOLEDB.1;Integrated Security=SSPI;Data Source=HOST\\"
                               "INST;Initial Catalog=CX;User Id=ignored");
    EXPECT_TRUE(page.cbForDB.checked);
    EXPECT_FALSE(page.eUserName.enabled);
    EXPECT_EQ(page.eUserName.text, "kept");
    EXPECT_EQ(page.cbServerName.text, "HOST\\INST");
    EXPECT_EQ(page.eForDB.text, "CX");

    // Only "SSPI" exactly means the Windows account.
    page.ApplyConnectionString("Provider=SQLOLEDB.1;Integrated Security=sspi;User Id=sa;"
                               "Password=pw;Data Source=S;Initial Catalog=C");
    EXPECT_FALSE(page.cbForDB.checked);
    EXPECT_EQ(page.eUserName.text, "sa");
    EXPECT_EQ(page.ePassword.text, "pw");

    // For ORACLE, User Id, Password and Data Source fill the fields. The rebuild keeps the applied
    // order and adds Persist Security Info, which the applied string lacked, after the existing
    // keys.
    chooseType("ORACLE");
    page.ApplyConnectionString("Provider=OraOLEDB.Oracle.1;User Id=scott;Password=tiger;"
                               "Data Source=ORCL");
    EXPECT_EQ(page.eUserName.text, "scott");
    EXPECT_EQ(page.ePassword.text, "tiger");
    EXPECT_EQ(page.eForDB.text, "ORCL");
    EXPECT_EQ(page.BuildConnectionString(),
              "Provider=OraOLEDB.Oracle.1;User Id=scott;Password=tiger;Data Source=ORCL;"
              "Persist Security Info=True");
}

// The dialog receives the current text of ConnParams. Only a text that differs is applied, which
// also hides the later pages. Keys it adds stay in the list when the fields change afterwards.
TEST_F(DatabasePageTest, DataLinkDialogAppliesOnlyAChangedString) {
    chooseType("FIREBIRD");
    page.eUserName.text = "U";
    page.eForDB.text = "/db/cx.fdb";

    // Without a dialog, and with a cancelled one, nothing changes.
    showLaterPages();
    // dataLinkDialog is still empty here, so the press must leave the list and the shown later
    // pages as they are.
    page.btnConfigConnectionClick();
    std::string given;
    // The dialog records the text it was given and returns it unchanged, which counts as no
    // change.
    page.dataLinkDialog = [&given](const std::string& text) {
        given = text;
        return text;
    };
    page.btnConfigConnectionClick();
    EXPECT_EQ(given, page.ConnParams.BuildText());
    EXPECT_FALSE(laterPagesHidden());

    page.dataLinkDialog = [](const std::string& text) { return text + ";Role=RDB$ADMIN"; };
    page.btnConfigConnectionClick();
    EXPECT_TRUE(laterPagesHidden());
    EXPECT_EQ(page.ConnParams.GetValue("Role"), "RDB$ADMIN");
    // The option outlives later edits of the fields.
    page.eForDB.text = "/db/other.fdb";
    const std::string text = page.BuildConnectionString();
    EXPECT_NE(text.find("Role=RDB$ADMIN"), std::string::npos) << text;
    EXPECT_NE(text.find("Location=/db/other.fdb"), std::string::npos) << text;
}

// The open request carries the folder of the current file with its trailing separator, the default
// extension and the filter. An empty optional stands for a cancel and keeps the field and the
// pages. An answer replaces the field and hides the later pages.
TEST_F(DatabasePageTest, BrowsingForTheFile) {
    chooseType("FIREBIRD");
    page.eForDB.text = "/srv/base/cx.fdb";
    OpenFileRequest asked;
    std::optional<std::string> answer;
    page.openFileDialog = [&](const OpenFileRequest& request) {
        asked = request;
        return answer;
    };
    showLaterPages();
    page.btnFileDBClick(); // cancelled
    EXPECT_EQ(asked.initialFolder, "/srv/base/");
    EXPECT_EQ(asked.defaultExtension, "*.fdb");
    EXPECT_EQ(asked.filter, "Файл базы данных (*.fdb)|*.fdb|Все файлы|*.*");
    EXPECT_EQ(page.eForDB.text, "/srv/base/cx.fdb");
    EXPECT_FALSE(laterPagesHidden());

    answer = "/srv/other/new.fdb";
    page.btnFileDBClick();
    EXPECT_EQ(page.eForDB.text, "/srv/other/new.fdb");
    EXPECT_TRUE(laterPagesHidden());
}

// Server names come from the section headers of the files in serverSources.freeTdsFiles, with
// [global] left out, so the file gives SQL1 and SQL2. A read that finds no file leaves tag 0, so
// the next drop-down reads again. A successful read sets tag 1 and selects the item that matches
// the typed text.
TEST_F(DatabasePageTest, ServerListDropDown) {
    testsupport::TempDir files;
    const std::string tds = (files / "freetds.conf").string();
    testsupport::writeFile(tds, "[global]\ntds version = 7.4\n[SQL1]\nhost = a\n[SQL2]\n");
    page.serverSources.freeTdsFiles = {(files / "missing.conf").string()};

    chooseType("FIREBIRD");
    page.cbServerName.text = "SQL2";
    page.cbServerNameDropDown();
    EXPECT_TRUE(page.cbServerName.items.empty());
    EXPECT_EQ(page.cbServerName.tag, 0); // walked again next time

    page.serverSources.freeTdsFiles = {tds};
    page.cbServerName.text = "SQL2";
    page.cbServerNameDropDown();
    EXPECT_EQ(page.cbServerName.items, (std::vector<std::string>{"SQL1", "SQL2"}));
    EXPECT_EQ(page.cbServerName.tag, 1);
    EXPECT_EQ(page.cbServerName.itemIndex, 1);
    EXPECT_EQ(page.cbServerName.text, "SQL2");

    // An enumerated list is not walked again.
    testsupport::writeFile(tds, "[OTHER]\n");
    // The file now names only OTHER, yet the list keeps its two items, because tag 1 stops the
    // read.
    page.cbServerNameDropDown();
    EXPECT_EQ(page.cbServerName.items.size(), 2u);

    // An editable box keeps a typed name that is no item.
    DatabasePage mssql{context};
    mssql.serverSources.freeTdsFiles = {tds};
    mssql.cbDBType.itemIndex = 1;
    mssql.cbDBTypeChange();
    mssql.cbServerName.text = "typed";
    // The MSSQL box is editable, so the drop-down leaves the typed text even though the list only
    // holds OTHER.
    mssql.cbServerNameDropDown();
    EXPECT_EQ(mssql.cbServerName.items, (std::vector<std::string>{"OTHER"}));
    EXPECT_EQ(mssql.cbServerName.text, "typed");
}

class ChooseTest : public pagetest::PageFixture {
protected:
    testsupport::TempDir siteDir;
};

// The check writes the type, account and built string into context and opens the connection
// through the fixture's factory. On success it shows no box, then enables, shows and activates the
// UsrParams page.
TEST_F(ChooseTest, FirebirdSampleDatabaseOpensAndShowsTheLoginPage) {
    const std::string path = (siteDir / "cx.fdb").string();
    tools::samplesite::createSampleDatabase(path);
    chooseType("FIREBIRD");
    page.eUserName.text = "SYSDBA";
    page.ePassword.text = "masterkey";
    page.eForDB.text = path;
    page.btnCheckConnectionClick();

    EXPECT_TRUE(host.boxes().empty());
    ASSERT_NE(page.Con, nullptr);
    EXPECT_TRUE(page.Con->connected());
    EXPECT_EQ(context.DatabaseType, "FIREBIRD");
    EXPECT_EQ(context.UpdaterState.DbUserName, "SYSDBA");
    EXPECT_EQ(context.UpdaterState.DbPassword, "masterkey");
    EXPECT_EQ(context.UpdaterState.SelectedConnectionString,
              "Provider=LCPI.IBProvider.2;User Id=SYSDBA;Password=masterkey;Persist Security "
              "Info=True;Location=" +
                  path + ";ctype=WIN1251;auto_commit=True;unicode_mode=False;unicode_stmt=False");
    EXPECT_EQ(factory.firebirdCalls.size(), 1u);
    EXPECT_TRUE(host.pageEnabled(WizardPage::UsrParams));
    EXPECT_TRUE(host.pageTabVisible(WizardPage::UsrParams));
    EXPECT_EQ(host.activePage(), WizardPage::UsrParams);

    // A second press closes the first connection before it opens the next one.
    page.btnCheckConnectionClick();
    EXPECT_TRUE(page.Con->connected());
    EXPECT_EQ(factory.firebirdCalls.size(), 2u);
}

// The real factory cannot open a missing file or an empty string. Both cases must give exactly one
// error box whose text starts with the fixed prefix and adds a non-empty cause, and Con must stay
// null.
TEST_F(ChooseTest, ConnectionThatCannotBeOpened) {
    // The program's own factory: an empty connection string names no provider.
    context.factory = &run::defaultConnectionFactory();
    struct Case {
        const char* what;
        const char* type; // nullptr: none chosen
    };
    for (const Case& c : {Case{"missing file", "FIREBIRD"}, Case{"no type", nullptr}}) {
        DatabasePage fresh{context};
        if (c.type != nullptr) {
            fresh.cbDBType.itemIndex = fresh.cbDBType.indexOf(c.type);
            fresh.cbDBTypeChange();
        }
        fresh.eUserName.text = "SYSDBA";
        fresh.eForDB.text = (siteDir / "missing.fdb").string();
        // The active page is set to BaseSelect and the later pages are shown before the press, so
        // the checks afterwards show that a failure neither moves to another page nor hides one.
        host.setActivePage(WizardPage::BaseSelect);
        showLaterPages();
        const std::size_t boxes = host.boxes().size();
        fresh.btnCheckConnectionClick();

        ASSERT_EQ(host.boxes().size(), boxes + 1) << c.what;
        const auto& box = host.boxes().back();
        EXPECT_EQ(box.kind, testsupport::RecordingHost::BoxKind::Error) << c.what;
        EXPECT_EQ(box.caption, "Ошибка") << c.what;
        EXPECT_EQ(box.text.rfind("Ошибка соединения с базой данных: ", 0), 0u) << box.text;
        EXPECT_GT(box.text.size(), std::string("Ошибка соединения с базой данных: ").size());
        EXPECT_EQ(fresh.Con, nullptr) << c.what;
        // The state written before the attempt stays; the pages are as they were.
        EXPECT_EQ(context.UpdaterState.DbUserName, "SYSDBA") << c.what;
        EXPECT_EQ(context.UpdaterState.SelectedConnectionString,
                  c.type == nullptr ? "" : fresh.ConnParams.BuildText())
            << c.what;
        EXPECT_EQ(context.DatabaseType, c.type == nullptr ? "" : c.type) << c.what;
        EXPECT_EQ(host.activePage(), WizardPage::BaseSelect) << c.what;
        EXPECT_TRUE(host.pageTabVisible(WizardPage::UsrParams)) << c.what;
    }
}

// factory.prepare is called for each new scripted connection. Here it checks whether the
// connection handed out before it is already closed, which is how the closing order is observed.
TEST_F(ChooseTest, MsSqlAndOracleThroughTheRunsFactory) {
    bool closedFirst = false;
    factory.prepare = [&](testsupport::ScriptedConnection&) {
        if (!factory.handedOut.empty()) {
            closedFirst = !factory.handedOut.back()->connected();
        }
    };
    chooseType("MSSQL");
    page.cbForDB.checked = true;
    page.cbForDBClick();
    page.cbServerName.text = "SRV";
    page.eForDB.text = "CX";
    page.btnCheckConnectionClick();
    ASSERT_EQ(factory.msSqlCalls.size(), 1u);
    // The factory receives exactly the string the check stored as SelectedConnectionString.
    EXPECT_EQ(factory.msSqlCalls[0], context.UpdaterState.SelectedConnectionString);
    EXPECT_EQ(context.DatabaseType, "MSSQL");
    ASSERT_NE(page.Con, nullptr);

    chooseType("ORACLE");
    page.eUserName.text = "scott";
    page.ePassword.text = "tiger";
    page.eForDB.text = "ORCL";
    page.btnCheckConnectionClick();
    ASSERT_EQ(factory.oracleCalls.size(), 1u);
    EXPECT_EQ(factory.oracleCalls[0],
              "Provider=OraOLEDB.Oracle.1;User Id=scott;Password=tiger;Persist Security Info=True;"
              "Data Source=ORCL");
    EXPECT_EQ(context.DatabaseType, "ORACLE");
    // The MSSQL connection was closed before the Oracle one opened.
    EXPECT_TRUE(closedFirst);
    EXPECT_EQ(host.activePage(), WizardPage::UsrParams);
}

} // namespace
} // namespace update::wizard
