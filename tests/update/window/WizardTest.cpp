// The whole wizard on a sample site, from the database page to the final message, with the
// message boxes answered as a user would.

#include "update/wizard/Wizard.h"

#include "tests/support/TempDir.h"
#include "tests/update/window/ModalAnswer.h"
#include "tests/update/window/SampleSiteWindow.h"
#include "update/run/RunContext.h"
#include "update/window/DatabasePageView.h"
#include "update/window/LoginPageView.h"
#include "update/window/PageControl.h"
#include "update/window/StatePictures.h"
#include "update/window/UpdatePageView.h"
#include "update/window/Widgets.h"
#include "update/window/WindowHost.h"
#include "update/window/uExecute.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <gtest/gtest.h>

namespace update::window {
namespace {

using windowtest::choose;
using windowtest::click;
using windowtest::type;

// Each test gets a fresh sample site, a copy of its registry text, a shown update window on the
// sample's package and a box recorder. Members are initialized in declaration order, so
// registryBefore is read before the window exists. It is the baseline that the tests compare
// against after a close or a failed login.
class Wizard : public ::testing::Test {
protected:
    windowtest::SampleSiteWindow sample{STAND_IN, SAMPLE_PACKAGE_DIR};
    const std::string registryBefore = sample.registry();
    // The window is created and shown inside an immediately invoked lambda, so a single member
    // initializer can do both. The tests need it visible because they click it, type into it and
    // wait for it to hide.
    std::unique_ptr<TfrmUpdate> window = [this] {
        auto made = std::make_unique<TfrmUpdate>(WindowOptions{sample.package, true});
        made->show();
        return made;
    }();
    // Tests queue answers with answer() in the order they expect the boxes. They then check what
    // boxes() recorded: each box's caption, text, icon and default button.
    windowtest::ModalAnswer answers;

    run::WizardPage activePage() const { return window->host().activePage(); }

    // The database page filled in for the sample database and "Выбрать" pressed.
    void selectDatabase() {
        // Choosing FIREBIRD must tick cbForDB and enable the file browse button, while the server
        // name stays disabled. This is the file-database layout that the path typed into eForDB
        // relies on.
        choose(*window, "cbDBType", "FIREBIRD");
        EXPECT_TRUE(window->tsBaseSelect->cbForDB->isChecked());
        EXPECT_TRUE(window->tsBaseSelect->btnFileDB->isEnabled());
        EXPECT_FALSE(window->tsBaseSelect->cbServerName->isEnabled());
        type(*window, "eUserName", "SYSDBA");
        type(*window, "ePassword", "masterkey");
        type(*window, "eForDB", QString::fromStdString(sample.site.database));
        // An ASSERT in a helper returns only from the helper. If "Выбрать" does not reach the
        // login page, the calling test still goes on and fails at its own checks.
        click(*window, "btnCheckConnection");
        ASSERT_EQ(activePage(), run::WizardPage::UsrParams);
    }

    void logIn(const char* user, const char* password) {
        choose(*window, "ComboBoxUser", QString::fromUtf8(user));
        type(*window, "LabeledEditParol", QString::fromUtf8(password));
        // Return in the password field presses the page's default OK button (see EnterOnEachPage),
        // so this submits the login exactly as a user would.
        QTest::keyClick(window->tsUsrParams->LabeledEditParol, Qt::Key_Return);
    }
};

TEST_F(Wizard, FromTheDatabasePageToTheFinalMessage) {
    selectDatabase();
    LoginPageView& login = *window->tsUsrParams;
    EXPECT_TRUE(window->pcMain->isTabVisible(1));
    // The sample database has three users in the list, and none is preselected.
    ASSERT_EQ(login.ComboBoxUser->count(), 3);
    EXPECT_EQ(login.ComboBoxUser->currentIndex(), -1);

    choose(*window, "ComboBoxUser", "ADMIN");
    // Choosing a user fills the group list with that user's group before any password is typed.
    EXPECT_EQ(login.ComboBoxGroup->currentText(), "Администраторы"); // the default group
    logIn("ADMIN", "admin");
    // If the login does not reach the update page, the text of the first recorded box is printed
    // to show why.
    ASSERT_EQ(activePage(), run::WizardPage::Update)
        << (answers.boxes().empty() ? "" : answers.boxes()[0].text);
    EXPECT_TRUE(answers.boxes().empty());

    UpdatePageView& page = *window->tsUpdate;
    EXPECT_TRUE(page.cbUpdateDB->isChecked());
    EXPECT_TRUE(page.cbUpdateXML->isChecked());
    EXPECT_TRUE(page.cbUpdateConf->isChecked());
    EXPECT_TRUE(page.bbExecute->isEnabled());
    // Before a run, the database step's state picture is pending.
    EXPECT_EQ(page.imgUpdateDB->picture(), run::kPicturePending);
    // A successful login has already changed the registry; the close at the end of the test must
    // bring it back to registryBefore.
    EXPECT_NE(sample.registry(), registryBefore); // the run's connection is saved

    // Only one Yes is queued. The run shows a confirmation whose default is No, then an
    // information box, so exactly two boxes are recorded.
    answers.answer(QMessageBox::Yes);
    click(*window, "bbExecute");
    ASSERT_EQ(answers.boxes().size(), 2u);
    EXPECT_EQ(answers.boxes()[0].caption, "Подтверждение");
    EXPECT_EQ(answers.boxes()[0].defaultButton, QMessageBox::No);
    EXPECT_EQ(answers.boxes()[1].caption, "Информация");
    EXPECT_EQ(answers.boxes()[1].text, "Обновление данных завершено");
    EXPECT_EQ(page.imgUpdateDB->picture(), run::kPictureSucceeded);
    EXPECT_EQ(page.imgUpdateXML->picture(), run::kPictureSucceeded);
    EXPECT_EQ(page.imgUpdateConf->picture(), run::kPictureSucceeded);
    // The sample database starts at version 4.1, as FailedUpdate's restore checks, and a full run
    // takes it to 4.2.
    EXPECT_EQ(sample.scalar("SELECT MAX(BDVERSION) FROM BO_VERSION"), "4.2");
    // After the run, the execute button stays disabled, while the window is enabled again and no
    // busy cursor is left over.
    EXPECT_FALSE(page.bbExecute->isEnabled());
    EXPECT_TRUE(window->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The settings update wrote its lines into the run log: the window stays open.
    EXPECT_TRUE(page.sbDetails->isEnabled());
    EXPECT_TRUE(page.mDetails->toPlainText().contains("Сформирован файл с логом импорта"));
    EXPECT_TRUE(window->isVisible());

    // Unfolding the details makes the run log tall enough to read; at start its height is 0.
    click(*window, "sbDetails");
    EXPECT_TRUE(window->detailsUnfolded());
    EXPECT_GT(page.mDetails->height(), 100);

    // Closing writes the saved connection back, so the registry matches the copy taken before the
    // window existed.
    window->close();
    EXPECT_EQ(sample.registry(), registryBefore);
}

// Each wrong password raises one box. The third box is an information box, after which the window
// hides itself without any further action from the test. waitFor polls until it does.
TEST_F(Wizard, ThreeFailedLoginsCloseTheWindow) {
    selectDatabase();
    for (int attempt = 0; attempt < 3; ++attempt) {
        logIn("IVANOV", "wrong");
    }
    ASSERT_EQ(answers.boxes().size(), 3u);
    EXPECT_EQ(answers.boxes()[2].caption, "Информация");
    EXPECT_EQ(answers.boxes()[2].text, "Введен неверный пароль");
    EXPECT_TRUE(windowtest::waitFor([&] { return !window->isVisible(); }));
    // No login succeeded, so the registry was never changed and the close has nothing to restore.
    EXPECT_EQ(sample.registry(), registryBefore);
}

// Any change on the database page hides the later pages again.
TEST_F(Wizard, AChangeOnTheDatabasePageHidesTheLaterPages) {
    selectDatabase();
    // The test goes back to the first tab after a successful selection. Editing the user name must
    // then hide and disable the login tab again.
    window->pcMain->tabButton(0)->click();
    type(*window, "eUserName", "OTHER");
    EXPECT_FALSE(window->pcMain->isTabVisible(1));
    EXPECT_FALSE(window->pcMain->isPageEnabled(1));
    // With MSSQL selected, the server name becomes editable, browsing for a file is disabled and
    // the typed database path is cleared.
    choose(*window, "cbDBType", "MSSQL");
    EXPECT_TRUE(window->tsBaseSelect->cbServerName->isEditable());
    EXPECT_FALSE(window->tsBaseSelect->btnFileDB->isEnabled());
    EXPECT_EQ(window->tsBaseSelect->eForDB->text(), "");
    // ORACLE hides both the server name and the database-file box.
    choose(*window, "cbDBType", "ORACLE");
    EXPECT_FALSE(window->tsBaseSelect->cbServerName->isVisible());
    EXPECT_FALSE(window->tsBaseSelect->cbForDB->isVisible());
}

TEST_F(Wizard, TheWindowStaysUsableWhenTheRunLogCannotBeWritten) {
    // today is replaced, so the run log's file name is known in advance and the test can occupy
    // exactly that path.
    window->wizard().updatePage.today = [] { return std::string("2026-01-01"); };
    // A folder where the run log file would go.
    std::filesystem::create_directories(sample.site.catalex + "update_2026-01-01.log/x");
    selectDatabase();
    logIn("ADMIN", "admin");
    ASSERT_EQ(activePage(), run::WizardPage::Update);
    // Unticking the database and settings updates leaves only the transfer. That run asks no
    // confirmation, so the only recorded box is the error naming the log file.
    window->tsUpdate->cbUpdateDB->click();
    window->tsUpdate->cbUpdateConf->click(); // only the transfer: no question
    click(*window, "bbExecute");
    ASSERT_EQ(answers.boxes().size(), 1u);
    EXPECT_EQ(answers.boxes()[0].caption, "Ошибка");
    EXPECT_NE(answers.boxes()[0].text.find("update_2026-01-01.log"), std::string::npos)
        << answers.boxes()[0].text;
    EXPECT_TRUE(window->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(window->isVisible());
    // Still usable: back to the database page and on.
    window->pcMain->tabButton(0)->click();
    EXPECT_EQ(activePage(), run::WizardPage::BaseSelect);
    type(*window, "eUserName", "SYSDBA");
    EXPECT_FALSE(window->pcMain->isTabVisible(2));
}

// A database update that fails halfway, with the transfer and the settings update unticked;
// the snapshot's box ticked or not. The run's boxes are answered Yes to the confirmation, then as
// the test says.
class FailedUpdate : public Wizard {
protected:
    // The constructor runs after the base Wizard and this class's members are built. It overwrites
    // the package's first schema script: the first statement creates T_HALF and the second inserts
    // into a table that does not exist. The database update therefore fails after T_HALF has been
    // made, which halfUpdated detects.
    FailedUpdate() {
        testsupport::writeFile(sample.package + "Scripts/01_schema.xml",
                               "<SCRIPTS><HALF><E STOP_ON_EXCEPTION=\"1\">CREATE TABLE T_HALF (ID "
                               "INTEGER)</E><E STOP_ON_EXCEPTION=\"1\">INSERT INTO T_NOT_THERE "
                               "VALUES (1)</E></HALF></SCRIPTS>");
    }

    // The offer to restore, when one comes, is answered with offerAnswer (NoButton: its
    // default).
    void run(bool snapshot, QMessageBox::StandardButton offerAnswer = QMessageBox::NoButton) {
        // Only the database update stays ticked, and the snapshot box is unticked when snapshot is
        // false. The queued answers are Yes for the confirmation, Ok for the final message and,
        // optionally, the restore offer's answer. Box 1 must be the error.
        selectDatabase();
        logIn("ADMIN", "admin");
        ASSERT_EQ(activePage(), run::WizardPage::Update);
        UpdatePageView& page = *window->tsUpdate;
        EXPECT_TRUE(page.cbSnapshot->isChecked()) << "ticked by default";
        EXPECT_TRUE(page.cbSnapshot->isEnabled());
        page.cbUpdateXML->click();
        page.cbUpdateConf->click();
        if (!snapshot) {
            page.cbSnapshot->click();
        }
        answers.answer(QMessageBox::Yes); // the confirmation
        answers.answer(QMessageBox::Ok);  // the final message
        if (offerAnswer != QMessageBox::NoButton) {
            answers.answer(offerAnswer);
        }
        click(*window, "bbExecute");
        ASSERT_GE(answers.boxes().size(), 2u);
        EXPECT_EQ(answers.boxes()[1].caption, "Ошибка");
    }
    // Counts T_HALF in Firebird's system table of relations. A result of "1" means the first
    // script statement was kept, that is, the database was left half updated.
    bool halfUpdated() const {
        return sample.scalar("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = "
                             "'T_HALF'") == "1";
    }
    // Lists the .fdb files in state/snapshots. An empty list means that directory is missing or
    // holds no snapshot.
    std::vector<std::string> snapshots() const {
        std::vector<std::string> files;
        if (std::filesystem::exists(state / "snapshots")) {
            for (const auto& entry : std::filesystem::directory_iterator(state / "snapshots")) {
                if (entry.path().extension() == ".fdb") {
                    files.push_back(entry.path().string());
                }
            }
        }
        return files;
    }

    // state is declared before stateEnv, so it is ready when stateEnv reads it. Both are built
    // after the base Wizard made the window, so UPDATE_STATE_DIR is only set for what the run
    // reads later.
    std::filesystem::path state = sample.temp / "state";
    testsupport::ScopedEnv stateEnv{"UPDATE_STATE_DIR", state.string()};
};

TEST_F(FailedUpdate, AfterTheFinalMessageYesPutsTheSnapshotBack) {
    // Four boxes are expected: the confirmation, the error, the restore offer (answered Yes) and
    // the information that the restore was done.
    run(true, QMessageBox::Yes);
    ASSERT_EQ(snapshots().size(), 1u);
    const std::string snapshot = snapshots().front();
    ASSERT_EQ(answers.boxes().size(), 4u);
    const windowtest::SeenBox& offer = answers.boxes()[2];
    EXPECT_EQ(offer.caption, "Подтверждение");
    // The offer's default is No. Its text names the pre-update version 4.1 and the exact snapshot
    // path found on disk.
    EXPECT_EQ(offer.defaultButton, QMessageBox::No);
    EXPECT_NE(offer.text.find("Восстановить базу данных из копии, сохранённой перед обновлением "
                              "(версия 4.1)?"),
              std::string::npos)
        << offer.text;
    EXPECT_NE(offer.text.find(snapshot), std::string::npos) << offer.text;
    EXPECT_EQ(answers.boxes()[3].caption, "Информация");
    EXPECT_EQ(answers.boxes()[3].text,
              "База данных восстановлена из копии, сохранённой перед обновлением (версия 4.1)");
    // After the restore, T_HALF is gone and the version is back to 4.1. The progress bar ends at
    // 100, and the window is enabled with no busy cursor.
    EXPECT_FALSE(halfUpdated());
    EXPECT_EQ(sample.scalar("SELECT MAX(BDVERSION) FROM BO_VERSION"), "4.1");
    EXPECT_EQ(window->tsUpdate->pbCondition->value(), 100);
    EXPECT_TRUE(window->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The run log names the snapshot and the command that puts it back.
    EXPECT_TRUE(window->tsUpdate->mDetails->toPlainText().contains(
        QString::fromStdString("update-db --restore '" + snapshot + "'")));
}

TEST_F(FailedUpdate, NoIsTheDefaultAndLeavesTheDatabaseAsTheUpdateLeftIt) {
    // No offer answer is queued, so the offer gets its default, No. The database keeps T_HALF, and
    // the one snapshot file stays on disk.
    run(true);
    ASSERT_EQ(answers.boxes().size(), 3u);
    EXPECT_EQ(answers.boxes()[2].defaultButton, QMessageBox::No);
    EXPECT_TRUE(halfUpdated());
    EXPECT_EQ(snapshots().size(), 1u) << "the snapshot stays for a restore later";
}

TEST_F(FailedUpdate, WithoutTheSnapshotNoneIsTakenAndNoneOffered) {
    // With the snapshot unticked, only the confirmation and the error appear. No .fdb file is
    // written, and the half update stays.
    run(false);
    EXPECT_EQ(answers.boxes().size(), 2u);
    EXPECT_TRUE(snapshots().empty());
    EXPECT_TRUE(halfUpdated());
}

} // namespace
} // namespace update::window
