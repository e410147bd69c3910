#pragma once

// A sample site (product database, install folders with the stand-ins of the products'
// programs, registry store), a copy of the sample release package, and a wizard on a recording
// host that drains a real message socket: the three pages driven as an administrator drives
// them.

#include "platform/db/ConnectionString.h"
#include "platform/registry/Registry.h"
#include "tests/support/ChildFixture.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/TempDir.h"
#include "tools/sample-site/SampleRegistry.h"
#include "tools/sample-site/SampleSite.h"
#include "tools/sample-site/SampleStandIns.h"
#include "update/run/ChildMessageReceiver.h"
#include "update/run/RunLogFile.h"
#include "update/wizard/Wizard.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

namespace wizardtest {

class WizardSite : public testing::Test {
protected:
    WizardSite()
        : runtimeEnv("XDG_RUNTIME_DIR", testsupport::privateFolder(temp / "run")),
          registryEnv("UPDATE_REGISTRY_DIR", (temp / "site/registry").string()),
          tempEnv("TEMP", (temp / "tmp").string()),
          site(tools::samplesite::siteFolders((temp / "site").string())),
          package((temp / "package").string() + "/") {
        namespace fs = std::filesystem;
        fs::create_directories(temp / "site/db");
        fs::create_directories(temp / "tmp");
        fs::create_directories(site.catalex);
        tools::samplesite::createSampleDatabase(site.database);
        tools::samplesite::writeSampleRegistry(site);
        tools::samplesite::installStandIns(site,
                                           testsupport::toolsFolder() + "update-sample-child");
        fs::copy(SAMPLE_PACKAGE_DIR, package, fs::copy_options::recursive);
        receiver = std::make_unique<update::run::ChildMessageReceiver>();
        host.setWindowHandle(receiver->handle());
        host.onProcessMessages = [this] {
            if (wizard) {
                receiver->processPending(wizard->context);
            }
        };
        update::run::StartOptions options;
        options.packageFolder = package;
        wizard.emplace(host, options);
    }

    ~WizardSite() override { wizard.reset(); }

    // Replaces text in the package's updcfg.xml.
    void editConfig(const std::string& from, const std::string& to) {
        std::string config = testsupport::readFile(package + "updcfg.xml");
        const auto at = config.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        config.replace(at, from.size(), to);
        testsupport::writeFile(package + "updcfg.xml", config);
    }

    // The database page: the sample database as a local Firebird file, "Выбрать"; the login
    // page is shown when it connects.
    void chooseDatabase() {
        update::wizard::DatabasePage& page = wizard->databasePage;
        page.cbDBType.select(0);
        page.cbDBTypeChange();
        page.eUserName.text = "SYSDBA";
        page.eUserNameChange();
        page.ePassword.text = "masterkey";
        page.ePasswordChange();
        page.eForDB.text = site.database;
        page.eForDBChange();
        page.btnCheckConnectionClick();
        ASSERT_EQ(host.activePage(), update::run::WizardPage::UsrParams);
        wizard->pageActivated(host.activePage());
    }

    // The login page: the user chosen from the list, the password typed, OK. True when the
    // update page is shown.
    bool login(const std::string& user, const std::string& password) {
        update::wizard::LoginPage& page = wizard->loginPage;
        page.ComboBoxUser.select(page.ComboBoxUser.indexOf(user));
        page.ComboBoxUserChange();
        page.LabeledEditParol.text = password;
        page.LabeledEditParolChange();
        page.ButtonOKClick();
        return host.activePage() == update::run::WizardPage::Update;
    }

    void chooseAndLogIn() {
        chooseDatabase();
        ASSERT_TRUE(login("ADMIN", "admin"));
    }

    std::string logFile() const {
        return site.catalex + "update_" + update::run::todayIsoDate() + ".log";
    }

    int rows(const std::string& sql) {
        auto connection = platform::db::openConnection(site.connection);
        return connection->query(sql)->integer(0);
    }

    std::string savedConnection() const {
        std::string bytes;
        platform::registry::ReadRegBinary(platform::registry::Root::LocalMachine,
                                          "SOFTWARE\\Korvel\\Catalex\\4.0\\BDConnection",
                                          "ConnectionString", bytes);
        return bytes;
    }

    testsupport::TempDir temp;
    testsupport::ScopedEnv runtimeEnv;
    testsupport::ScopedEnv registryEnv;
    testsupport::ScopedEnv tempEnv;
    tools::samplesite::SiteFolders site;
    std::string package;
    testsupport::RecordingHost host;
    std::unique_ptr<update::run::ChildMessageReceiver> receiver;
    std::optional<update::wizard::Wizard> wizard;
};

} // namespace wizardtest
