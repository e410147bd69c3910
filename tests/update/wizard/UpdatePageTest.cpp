// The run of the update page on the sample site: the three kinds through the engine and the
// stand-ins of the products' programs, their failures, an error that ends the run, and the run
// log file.

#include "tests/update/wizard/WizardFixture.h"
#include "update/run/LoadConfiguration.h"
#include "update/run/RunEvents.h"
#include "update/run/RunLog.h"
#include "update/run/RunLogFile.h"

#include <gtest/gtest.h>

namespace update::wizard {
namespace {

using run::kKindSettings;
using run::kLogSeparator;
using run::runLogFileName;
using run::runLogText;
using run::StatePicture;
using run::todayIsoDate;
using run::writeRunLogFile;
using testsupport::RecordingHost;
using wizardtest::WizardSite;

// Text of the error box that ends a run in which a kind failed; it points the user to the details
// button.
const std::string kFailedText = "В процессе обновления данных произошли ошибки. Для просмотра "
                                "отчета нажмите кнопку \"Детали >>\"";
// Text of the information box that ends a run in which no kind failed.
const std::string kDoneText = "Обновление данных завершено";

class UpdateRun : public WizardSite {
protected:
    UpdatePage& page() { return wizard->updatePage; }

    // State pictures in kind order: database, transfer, settings. The tests read 0 as not started,
    // 1 as running, 2 as done and 3 as failed.
    std::vector<int> pictures() const {
        return {host.statePicture(StatePicture::UpdateDB),
                host.statePicture(StatePicture::UpdateXML),
                host.statePicture(StatePicture::UpdateConf)};
    }

    // The box shown last, with the kinds of box before it.
    const RecordingHost::Box& lastBox() const { return host.boxes().back(); }

    // The window is usable again after the run, whatever happened.
    void expectWindowUsable() {
        EXPECT_TRUE(host.mainWindowEnabled());
        EXPECT_FALSE(host.busyCursor());
        // The execute button stays disabled after any run, so a second run must enable it by hand,
        // as the snapshot test does.
        EXPECT_FALSE(page().bbExecute.enabled);
    }
};

TEST_F(UpdateRun, AllThreeKindsOnTheSampleSite) {
    chooseAndLogIn();
    ASSERT_TRUE(page().cbUpdateDB.checked);
    ASSERT_TRUE(page().cbUpdateXML.checked);
    ASSERT_TRUE(page().cbUpdateConf.checked);
    ASSERT_TRUE(page().bbExecute.enabled);

    // No: nothing happens.
    host.scriptConfirmAnswer(false);
    // The confirmation is answered No: no picture moves, no log file is made, the button stays
    // enabled and the database keeps its old version.
    page().ExecuteUpdate();
    EXPECT_EQ(pictures(), (std::vector<int>{0, 0, 0}));
    EXPECT_FALSE(std::filesystem::exists(logFile()));
    EXPECT_TRUE(page().bbExecute.enabled);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM BO_VERSION WHERE BDVERSION = '4.2'"), 0);

    host.scriptConfirmAnswer(true);
    page().ExecuteUpdate();
    EXPECT_EQ(pictures(), (std::vector<int>{2, 2, 2}));
    // The database picture is set to 0 twice before it goes to running (1) and then done (2).
    EXPECT_EQ(host.statePictureHistory(StatePicture::UpdateDB), (std::vector<int>{0, 0, 1, 2}));
    // The current kind is left at the settings kind, the last of the three to run.
    EXPECT_EQ(wizard->context.CurrentUpdateKind, kKindSettings);
    expectWindowUsable();

    // The accepted run's confirmation is box 1 and names the database type; the final information
    // box comes last.
    ASSERT_EQ(host.boxes().size(), 3u);
    EXPECT_EQ(host.boxes()[1].kind, RecordingHost::BoxKind::Confirmation);
    EXPECT_EQ(host.boxes()[1].text, confirmationText("FIREBIRD"));
    EXPECT_EQ(lastBox().kind, RecordingHost::BoxKind::Information);
    EXPECT_EQ(lastBox().text, kDoneText);
    // The settings update always writes its three lines, so the window stays open.
    const std::vector<std::string> expected = {std::string(kLogSeparator),
                                               "Сформирован файл с логом импорта настроек в " +
                                                   site.plexar + "Doc/PxFullImportSettings.log",
                                               std::string(kLogSeparator)};
    EXPECT_EQ(host.logLines(), expected);
    // Because lines were logged, the details stay enabled and the window is not asked to close,
    // unlike the run that logs nothing.
    EXPECT_TRUE(host.detailsEnabled());
    EXPECT_FALSE(host.closeRequested());

    // The run log file holds exactly the lines shown in the window, formatted by runLogText.
    EXPECT_EQ(testsupport::readFile(logFile()), runLogText(expected));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM BO_VERSION WHERE BDVERSION = '4.2'"), 1);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM CX_CATALOG WHERE CODE STARTING WITH 'REF-'"), 2);
    EXPECT_NE(testsupport::readFile(site.plexar + "Doc/PxFullImportSettings.log")
                  .find("User=ADMIN\r\nGroup=Администраторы\r\n"),
              std::string::npos);
}

// One way to make a single kind fail, with the pictures and first error line that failure must
// leave.
struct FailCase {
    const char* name;
    // An empty value still sets the variable, to an empty string.
    std::string failWith; // SAMPLE_CHILD_FAIL
    bool removeScript;    // a script file of the database update is missing
    std::vector<int> pictures;
    std::string error; // the error of the first run log entry
};

// The database kind fails by losing a script file; the transfer and settings kinds fail through
// SAMPLE_CHILD_FAIL naming the child program that should fail.
const FailCase kFailCases[] = {
    {"Database", "", true, {3, 2, 2}, "Не найден файл скрипта обновления базы данных"},
    {"Transfer",
     "RefGroupImport",
     false,
     {2, 3, 2},
     "Импорт справочников прерван (сбой по заказу)"},
    {"Settings", "PxConfig", false, {2, 2, 3}, "Ошибка при обновлении настроек:"},
};

class FailingKind : public UpdateRun, public testing::WithParamInterface<FailCase> {};

TEST_P(FailingKind, IsMarkedFailedWhileTheOthersStillRun) {
    const FailCase& c = GetParam();
    if (c.removeScript) {
        std::filesystem::remove(package + "Scripts/02_pictures.xml");
    }
    testsupport::ScopedEnv fail("SAMPLE_CHILD_FAIL", c.failWith);
    chooseAndLogIn();
    const std::size_t boxesBefore = host.boxes().size();
    host.scriptConfirmAnswer(true);
    page().ExecuteUpdate();

    EXPECT_EQ(pictures(), c.pictures);
    expectWindowUsable();
    // Exactly two new boxes: the confirmation and the final error box.
    ASSERT_EQ(host.boxes().size(), boxesBefore + 2);
    EXPECT_EQ(lastBox().kind, RecordingHost::BoxKind::Error);
    EXPECT_EQ(lastBox().text, kFailedText);
    const std::vector<std::string> lines = host.logLines();
    // Checking the size first keeps lines[4], where the first entry's error lands, in range.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[4], c.error);
    EXPECT_EQ(testsupport::readFile(logFile()), runLogText(lines));
    EXPECT_FALSE(host.closeRequested());
}

INSTANTIATE_TEST_SUITE_P(Kinds, FailingKind, testing::ValuesIn(kFailCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(UpdateRun, AnErrorThatEscapesAKindEndsTheRunAndIsShownAfterTheLogIsSaved) {
    // A non-numeric TIME_PERCENT makes the database kind throw out of the kind instead of marking
    // it failed.
    editConfig("TIME_PERCENT=\"40\" SOURCE=\"0\" FILENAME=\"Scripts\\01_schema.xml\"",
               "TIME_PERCENT=\"forty\" SOURCE=\"0\" FILENAME=\"Scripts\\01_schema.xml\"");
    chooseAndLogIn();
    host.scriptConfirmAnswer(true);
    page().ExecuteUpdate();

    // The interrupted kind stays running; the later ones never start.
    EXPECT_EQ(pictures(), (std::vector<int>{1, 0, 0}));
    expectWindowUsable();
    EXPECT_EQ(lastBox().kind, RecordingHost::BoxKind::Error);
    EXPECT_NE(lastBox().text.find("forty"), std::string::npos) << lastBox().text;
    ASSERT_TRUE(page().outcome());
    // The outcome keeps the escaped error, and the box shows the same text.
    EXPECT_EQ(page().outcome()->escapedError, lastBox().text);
    // The log file exists even though the run was cut short, so it was saved before the error box.
    EXPECT_TRUE(std::filesystem::exists(logFile()));
    // The transfer never ran, so no REF- rows were imported.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM CX_CATALOG WHERE CODE STARTING WITH 'REF-'"), 0);
    EXPECT_FALSE(host.closeRequested());
}

// Only the database update is ticked, so it is the only kind that runs. It logs no lines, which
// leaves the details disabled, asks the window to close, and still writes an empty log file.
TEST_F(UpdateRun, ACleanRunThatLoggedNothingClosesTheWindow) {
    chooseAndLogIn();
    page().cbUpdateXML.checked = false;
    page().cbUpdateConf.checked = false;
    host.scriptConfirmAnswer(true);
    page().ExecuteUpdate();
    EXPECT_EQ(pictures(), (std::vector<int>{2, 0, 0}));
    EXPECT_EQ(lastBox().text, kDoneText);
    EXPECT_TRUE(host.logLines().empty());
    EXPECT_FALSE(host.detailsEnabled());
    EXPECT_TRUE(host.closeRequested());
    EXPECT_EQ(testsupport::readFile(logFile()), "");
}

TEST_F(UpdateRun, TheTransferAloneAsksNothingAndFailsWithoutItsElement) {
    // Renaming both tags hides the SCHEMA_UPDATE element from the configuration, so after login
    // the transfer box starts unticked.
    editConfig("<SCHEMA_UPDATE>", "<SCHEMA_UPDATE_OFF>");
    editConfig("</SCHEMA_UPDATE>", "</SCHEMA_UPDATE_OFF>");
    chooseAndLogIn();
    EXPECT_FALSE(page().cbUpdateXML.checked);
    page().cbUpdateDB.checked = false;
    page().cbUpdateConf.checked = false;
    page().cbUpdateXML.checked = true;
    const std::size_t boxesBefore = host.boxes().size();
    // No answer is scripted because no confirmation is shown when the database update is off; only
    // the final box is added.
    page().ExecuteUpdate();
    ASSERT_EQ(host.boxes().size(), boxesBefore + 1);
    EXPECT_EQ(lastBox().text, kFailedText);
    EXPECT_EQ(pictures(), (std::vector<int>{0, 3, 0}));
    // A kind without its element writes no entry.
    EXPECT_TRUE(host.logLines().empty());
}

TEST_F(UpdateRun, ARunLogFileThatCannotBeWrittenIsShownAndTheWindowIsUsable) {
    chooseAndLogIn();
    page().cbUpdateXML.checked = false;
    page().cbUpdateConf.checked = false;
    // A folder where the file should be: no file of that name can be made, not even by root.
    std::filesystem::create_directories(logFile() + "/x");
    host.scriptConfirmAnswer(true);
    page().ExecuteUpdate();
    EXPECT_EQ(pictures(), (std::vector<int>{2, 0, 0}));
    expectWindowUsable();
    EXPECT_EQ(lastBox().kind, RecordingHost::BoxKind::Error);
    // rfind from position 0 equal to 0 checks that the text starts with this prefix; the error's
    // reason follows.
    EXPECT_EQ(lastBox().text.rfind("Не удалось записать файл " + logFile() + ": ", 0), 0u)
        << lastBox().text;
    // No final message, so the window does not close either.
    for (const RecordingHost::Box& box : host.boxes()) {
        EXPECT_NE(box.text, kDoneText);
    }
    EXPECT_FALSE(host.closeRequested());
}

// What the page tells the run's events, in order, and whether the page called back after a
// failed database update.
class ToldEvents : public run::RunEvents {
public:
    // Each call appends one short entry, so the test can compare order and count.
    std::vector<std::string> told;
    void snapshotChosen(bool wanted) override {
        told.push_back(wanted ? "snapshot" : "no snapshot");
    }
    void kindStarting(int kind) override { told.push_back("kind " + std::to_string(kind)); }
};

TEST_F(UpdateRun, TheSnapshotsBoxIsToldBeforeTheKindsAndAFailedDatabaseUpdateCallsBack) {
    ToldEvents events;
    // The pointer is cleared at the end of the test, so the context keeps no pointer to this local
    // object once it is gone.
    wizard->context.events = &events;
    int callbacks = 0;
    page().afterFailedDatabaseUpdate = [&callbacks] { ++callbacks; };
    chooseAndLogIn();
    EXPECT_EQ(page().cbSnapshot.caption, kSnapshotCaption);
    EXPECT_TRUE(page().cbSnapshot.checked && page().cbSnapshot.enabled);
    page().cbUpdateXML.checked = false;
    page().cbUpdateConf.checked = false;
    page().cbSnapshot.checked = false;
    host.scriptConfirmAnswer(true);
    page().ExecuteUpdate();
    // The snapshot choice is told first, then kind 0, the database update. No other kind is
    // ticked.
    EXPECT_EQ(events.told, (std::vector<std::string>{"no snapshot", "kind 0"}));
    EXPECT_EQ(callbacks, 0) << "the database update succeeded";

    // A database update that fails calls back after the final message.
    std::filesystem::remove(package + "Scripts/02_pictures.xml");
    // Sets AlwaysUpdateDb so the second run takes the database update again, and sets the button
    // and boxes back by hand, since the first run left the button disabled.
    wizard->context.UpdaterState.AlwaysUpdateDb = true;
    page().bbExecute.enabled = true;
    page().cbUpdateDB.checked = true;
    page().cbSnapshot.checked = true;
    events.told.clear();
    host.scriptConfirmAnswer(true);
    page().ExecuteUpdate();
    EXPECT_EQ(events.told, (std::vector<std::string>{"snapshot", "kind 0"}));
    EXPECT_EQ(lastBox().text, kFailedText);
    // Exactly one callback follows the failed database update, after the final error box.
    EXPECT_EQ(callbacks, 1);
    wizard->context.events = nullptr;
}

// The page saves a database where it can: not Oracle, of which none can be taken, nor MSSQL,
// whose folder on the server only the command line names; nor when the database update is not
// offered.
TEST_F(UpdateRun, TheSnapshotsBoxIsOfferedForFirebirdOnly) {
    chooseAndLogIn();
    const struct {
        const char* type;
        bool offered;
        const char* caption;
    } cases[] = {
        {"FIREBIRD", true, kSnapshotCaption},
        {"MSSQL", false,
         "Сохранить копию базы данных перед обновлением (для MSSQL: update --snapshot-dir)"},
        {"ORACLE", false,
         "Сохранить копию базы данных перед обновлением (для Oracle не создаётся)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        wizard->context.DatabaseType = c.type;
        // ShowUpdatePlan reads the database type again and sets the snapshot box's tick, enabled
        // state and caption to match.
        page().ShowUpdatePlan();
        EXPECT_EQ(page().cbSnapshot.checked, c.offered);
        EXPECT_EQ(page().cbSnapshot.enabled, c.offered);
        EXPECT_EQ(page().cbSnapshot.caption, c.caption);
    }
    wizard->context.DatabaseType = "FIREBIRD";
    // With 3.9 as the only start version, after the configuration is reloaded the database update
    // box is disabled, and the snapshot box goes disabled and unticked with it.
    editConfig("START_BD_VERSION=\"4.0;4.1\"", "START_BD_VERSION=\"3.9\"");
    run::LoadConfiguration(wizard->context);
    page().ShowUpdatePlan();
    EXPECT_FALSE(page().cbUpdateDB.enabled);
    EXPECT_FALSE(page().cbSnapshot.enabled);
    EXPECT_FALSE(page().cbSnapshot.checked);
}

TEST(RunLogFile, NameHoldsTheIsoDateAndASecondRunReplacesTheFile) {
    // The folder is joined to "update_<date>.log" as given, with no separator added, so an empty
    // folder gives the bare name.
    EXPECT_EQ(runLogFileName("/srv/catalex/", "2026-12-13"), "/srv/catalex/update_2026-12-13.log");
    EXPECT_EQ(runLogFileName("", "2026-01-02"), "update_2026-01-02.log");
    const std::string today = todayIsoDate();
    // The date has ten characters made only of digits and dashes, as in 2026-01-02.
    ASSERT_EQ(today.size(), 10u);
    EXPECT_EQ(today.find_first_not_of("0123456789-"), std::string::npos);

    testsupport::TempDir dir;
    const std::string path = (dir / "update.log").string();
    // Each line is ended with CRLF, and a second write replaces the file instead of appending to
    // it.
    writeRunLogFile(path, {"/*", "Операция:один", "*/"});
    EXPECT_EQ(testsupport::readFile(path), "/*\r\nОперация:один\r\n*/\r\n");
    writeRunLogFile(path, {"x"});
    EXPECT_EQ(testsupport::readFile(path), "x\r\n");
    // Writing into a folder that does not exist throws std::runtime_error.
    EXPECT_THROW(writeRunLogFile((dir / "missing/update.log").string(), {"x"}), std::runtime_error);
}

} // namespace
} // namespace update::wizard
