// The wizard as a whole: creation, the pages wired to one run, and the product's saved
// connection replaced at login and put back when the window closes.

#include "tests/update/wizard/WizardFixture.h"
#include "update/connect/CredentialForms.h"
#include "update/run/SavedConnection.h"

#include <gtest/gtest.h>

namespace update::wizard {
namespace {

using platform::registry::Root;
using run::StartOptions;
using run::WizardPage;
using wizardtest::WizardSite;

// The same key that the fixture's savedConnection reads; the product's saved connection is kept
// here under LocalMachine.
constexpr const char* kSavedKey = "SOFTWARE\\Korvel\\Catalex\\4.0\\BDConnection";

// Creating the wizard moves the host to the database page, even though the host was on the update
// page. The "./" at the end of the package folder is dropped. The database type list holds three
// entries and none is selected.
TEST(WizardStart, ShowsTheDatabasePageAndTakesTheSwitchAndThePackageFolder) {
    testsupport::RecordingHost host;
    host.setActivePage(WizardPage::Update);
    StartOptions options;
    options.logCheckErrors = true;
    options.packageFolder = "/srv/release-4.2/./";
    Wizard wizard(host, options);
    EXPECT_EQ(host.activePage(), WizardPage::BaseSelect);
    EXPECT_TRUE(wizard.context.LogCheckErrors);
    EXPECT_FALSE(wizard.context.ConnectionSaved);
    EXPECT_EQ(wizard.context.programFolder(), "/srv/release-4.2/");
    EXPECT_EQ(wizard.databasePage.cbDBType.items,
              (std::vector<std::string>{"FIREBIRD", "MSSQL", "ORACLE"}));
    EXPECT_EQ(wizard.databasePage.cbDBType.itemIndex, -1);

    // With default options, no check errors are logged and the program folder is the platform's
    // own.
    Wizard plain(host, StartOptions{});
    EXPECT_FALSE(plain.context.LogCheckErrors);
    EXPECT_EQ(plain.context.programFolder(), platform::os::programFolder());
}

// A successful login fills the updater state from the package folder and the sample database
// (version "4.1"). That version is in the start list, so the database box is ticked.
TEST_F(WizardSite, TheLoginShowsThePlanOnTheUpdatePage) {
    chooseAndLogIn();
    EXPECT_TRUE(host.pageTabVisible(WizardPage::Update));
    EXPECT_EQ(wizard->context.UpdaterState.ProgramFolder, package);
    EXPECT_EQ(wizard->context.UpdaterState.CurrentDbVersion, "4.1");
    EXPECT_TRUE(wizard->updatePage.cbUpdateDB.checked);
    EXPECT_TRUE(wizard->updatePage.bbExecute.enabled);
    EXPECT_EQ(wizard->updatePage.cbUpdateDB.caption, "Обновление базы данных");
}

// A failed login does not save the connection, so closing the wizard writes nothing: the registry
// file stays byte for byte the same.
TEST_F(WizardSite, AWrongPasswordLeavesTheRegistryAlone) {
    const std::string before = testsupport::readFile(site.registry + "HKLM.reg");
    chooseDatabase();
    EXPECT_FALSE(login("ADMIN", "wrong"));
    EXPECT_FALSE(wizard->context.ConnectionSaved);
    wizard->close();
    EXPECT_EQ(testsupport::readFile(site.registry + "HKLM.reg"), before);
}

// Writes a 3000-byte value, so the comparison at the end only passes if the whole value is read
// back and restored. Reading it back uses readWholeBinaryValue.
TEST_F(WizardSite, ClosingPutsBackTheConnectionFoundBeforeTheFirstLogin) {
    // A saved connection longer than the 1024 bytes a registry read takes.
    const std::string original(3000, '\x01');
    ASSERT_EQ(platform::registry::WriteRegBinary(Root::LocalMachine, kSavedKey, "ConnectionString",
                                                 original),
              0);
    ASSERT_EQ(
        platform::registry::WriteRegString(Root::LocalMachine, kSavedKey, "TypeSQLServer", "MSSQL"),
        0);
    chooseAndLogIn();
    const std::string during = savedConnection();
    EXPECT_EQ(update::connect::decipherLoginText(during),
              wizard->context.UpdaterState.RunConnectionString);

    // A second login through the tab of the login page keeps the first copies.
    host.setActivePage(WizardPage::UsrParams);
    // Activating the login tab again and logging in a second time must not take the replaced value
    // as the one to restore.
    wizard->pageActivated(WizardPage::UsrParams);
    ASSERT_TRUE(login("ADMIN", "admin"));

    // Closing writes back both the original type "MSSQL" and all 3000 bytes of the original
    // connection.
    wizard->close();
    std::string type;
    platform::registry::ReadRegString(Root::LocalMachine, kSavedKey, "TypeSQLServer", type);
    EXPECT_EQ(type, "MSSQL");
    EXPECT_EQ(update::run::readWholeBinaryValue(kSavedKey, "ConnectionString"), original);
}

// Closing twice before any login leaves the registry file unchanged, so a second close writes
// nothing either.
TEST_F(WizardSite, ClosingBeforeAnyLoginWritesNothing) {
    const std::string before = testsupport::readFile(site.registry + "HKLM.reg");
    chooseDatabase();
    wizard->close();
    wizard->close();
    EXPECT_EQ(testsupport::readFile(site.registry + "HKLM.reg"), before);
}

} // namespace
} // namespace update::wizard
