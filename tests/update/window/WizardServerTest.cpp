// The wizard window on a sample site whose database a Firebird server holds (the tests' private
// server, on a port of its own): the database page with the server chosen from the list and the
// whole update through it, and a server that refuses the account.

#include "tests/support/FirebirdServer.h"
#include "tests/support/IsqlSession.h"
#include "tests/update/window/ModalAnswer.h"
#include "tests/update/window/SampleSiteWindow.h"
#include "update/run/RunContext.h"
#include "update/window/DatabasePageView.h"
#include "update/window/LoginPageView.h"
#include "update/window/PageControl.h"
#include "update/window/UpdatePageView.h"
#include "update/window/Widgets.h"
#include "update/window/WindowHost.h"
#include "update/window/uExecute.h"
#include "update/wizard/Wizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace update::window {
namespace {

using testsupport::FirebirdServer;
using windowtest::choose;
using windowtest::click;
using windowtest::type;

class WizardServer : public ::testing::Test {
protected:
    FirebirdServer& server = FirebirdServer::shared();
    windowtest::SampleSiteWindow sample{STAND_IN, SAMPLE_PACKAGE_DIR, &server};
    // The client's configuration of the site: its databases.conf names the server with its port,
    // which is how the server list of the database page learns it.
    testsupport::ScopedEnv clientRoot{"FIREBIRD", server.clientRoot()};
    const std::string registryBefore = sample.registry();
    std::unique_ptr<TfrmUpdate> window = [this] {
        auto made = std::make_unique<TfrmUpdate>(WindowOptions{sample.package, true});
        made->show();
        return made;
    }();
    windowtest::ModalAnswer answers;

    run::WizardPage activePage() const { return window->host().activePage(); }

    // The database page with the server chosen from its list and the file on it.
    void selectServerDatabase(const std::string& password) {
        testsupport::writeFile(server.clientRoot() + "/databases.conf",
                               "catalex = " + server.location(sample.site.database) + "\n");
        choose(*window, "cbDBType", "FIREBIRD");
        DatabasePageView& page = *window->tsBaseSelect;
        page.cbForDB->click(); // not a local database server
        ASSERT_TRUE(page.cbServerName->isEnabled());
        page.cbServerName->showPopup();
        page.cbServerName->hidePopup();
        choose(*window, "cbServerName", QString::fromStdString(server.server()));
        type(*window, "eUserName", "SYSDBA");
        type(*window, "ePassword", QString::fromStdString(password));
        type(*window, "eForDB", QString::fromStdString(sample.site.database));
        click(*window, "btnCheckConnection");
    }
};

TEST_F(WizardServer, TheDatabasePageReachesTheServerOnItsPortAndTheUpdateRunsThroughIt) {
    selectServerDatabase(server.password());
    ASSERT_EQ(activePage(), run::WizardPage::UsrParams)
        << (answers.boxes().empty() ? "" : answers.boxes()[0].text);
    EXPECT_EQ(window->wizard().context.UpdaterState.SelectedConnectionString.find(
                  "Location=" + server.location(sample.site.database)) != std::string::npos,
              true)
        << window->wizard().context.UpdaterState.SelectedConnectionString;
    choose(*window, "ComboBoxUser", "ADMIN");
    type(*window, "LabeledEditParol", "admin");
    QTest::keyClick(window->tsUsrParams->LabeledEditParol, Qt::Key_Return);
    ASSERT_EQ(activePage(), run::WizardPage::Update)
        << (answers.boxes().empty() ? "" : answers.boxes()[0].text);

    answers.answer(QMessageBox::Yes);
    click(*window, "bbExecute");
    ASSERT_EQ(answers.boxes().size(), 2u);
    EXPECT_EQ(answers.boxes()[1].text, "Обновление данных завершено");
    EXPECT_EQ(sample.scalar("SELECT MAX(BDVERSION) FROM BO_VERSION"), "4.2");
    window->close();
    EXPECT_EQ(sample.registry(), registryBefore);
}

// Another program attached to the database (an isql-fb session): before its confirmation the
// run asks, naming the session, with No as the default; No runs nothing, Yes goes on to the
// confirmation and the update.
TEST_F(WizardServer, OtherAttachmentsAreAskedAboutBeforeTheConfirmation) {
    const testsupport::IsqlSession isql(server.location(sample.site.database), server.password(),
                                        server.connectionString(sample.site.database));
    selectServerDatabase(server.password());
    ASSERT_EQ(activePage(), run::WizardPage::UsrParams);
    choose(*window, "ComboBoxUser", "ADMIN");
    type(*window, "LabeledEditParol", "admin");
    QTest::keyClick(window->tsUsrParams->LabeledEditParol, Qt::Key_Return);
    ASSERT_EQ(activePage(), run::WizardPage::Update)
        << (answers.boxes().empty() ? "" : answers.boxes()[0].text);

    click(*window, "bbExecute"); // answered with its default button
    ASSERT_EQ(answers.boxes().size(), 1u);
    const windowtest::SeenBox question = answers.boxes()[0];
    EXPECT_EQ(question.caption, "Подтверждение");
    EXPECT_EQ(question.text.rfind("К базе данных подключены другие пользователи:\nSYSDBA, "
                                  "адрес 127.0.0.1/",
                                  0),
              0u)
        << question.text;
    EXPECT_NE(question.text.find("программа /usr/bin/isql-fb (процесс " +
                                 std::to_string(isql.pid()) + ")"),
              std::string::npos)
        << question.text;
    EXPECT_EQ(question.defaultButton, QMessageBox::No);
    EXPECT_EQ(question.buttons.size(), 2u);
    EXPECT_EQ(sample.scalar("SELECT MAX(BDVERSION) FROM BO_VERSION"), "4.1");
    EXPECT_TRUE(window->tsUpdate->bbExecute->isEnabled()) << "the run can be asked for again";

    answers.answer(QMessageBox::Yes);
    answers.answer(QMessageBox::Yes);
    click(*window, "bbExecute");
    ASSERT_EQ(answers.boxes().size(), 4u);
    EXPECT_EQ(answers.boxes()[1].text, question.text);
    EXPECT_EQ(answers.boxes()[2].text.rfind("Перед обновлением рекомендуется", 0), 0u)
        << answers.boxes()[2].text;
    EXPECT_EQ(answers.boxes()[3].text, "Обновление данных завершено");
    EXPECT_EQ(sample.scalar("SELECT MAX(BDVERSION) FROM BO_VERSION"), "4.2");
    window->close();
    EXPECT_EQ(sample.registry(), registryBefore);
}

TEST_F(WizardServer, AServerThatRefusesTheAccountIsToldAndThePageStays) {
    selectServerDatabase("not-the-password");
    EXPECT_EQ(activePage(), run::WizardPage::BaseSelect);
    ASSERT_EQ(answers.boxes().size(), 1u);
    EXPECT_EQ(answers.boxes()[0].caption, "Ошибка");
    EXPECT_EQ(answers.boxes()[0].text.rfind("Ошибка соединения с базой данных: the Firebird "
                                            "server " +
                                                server.server(),
                                            0),
              0u)
        << answers.boxes()[0].text;
    EXPECT_FALSE(window->pcMain->isTabVisible(1));
    EXPECT_EQ(sample.registry(), registryBefore);
}

} // namespace
} // namespace update::window
