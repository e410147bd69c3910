// The plan of the update page: which kinds are offered and ticked, and the reasons appended to
// the captions, from the configuration and the database's version.

#include "tests/support/RecordingHost.h"
#include "update/wizard/UpdatePage.h"

#include <gtest/gtest.h>

namespace update::wizard {
namespace {

using run::kPicturePending;
using run::planUpdate;
using run::RunContext;
using run::StatePicture;
using run::TBaseState;
using run::UpdatePlan;
// One row of the plan table. The first six fields are the inputs: the work elements, the current
// database version and three state flags. The rest are the expected captions, enabled and ticked
// states, and whether Execute is enabled. Only the tick is given for the transfer box, because its
// caption and enabled state are checked as the same in every row.
struct PlanCase {
    const char* name;
    // Placed between <ROOT> and </ROOT> as written, so an empty string gives a ROOT element with
    // no children.
    std::string work; // the work elements under ROOT
    std::string version;
    bool alwaysUpdateDb;
    bool plexarInstalled;
    bool noUpdateConf;
    // Expected: captions, enabled, ticked of the three kinds, then bbExecute.
    std::string dbCaption;
    bool dbEnabled, dbChecked;
    bool xmlChecked;
    std::string confCaption;
    bool confEnabled, confChecked;
    bool execute;
};

// In the rows, DB_UPDATE is what lets the database box be offered. Without it the caption gets
// "(не обновляется)", even when AlwaysUpdateDb is set.
const std::string kDb = "<DB_UPDATE/>";
// In the rows, the transfer box is ticked exactly when SCHEMA_UPDATE is present: the two rows
// built from kSchema tick it, and the rest do not.
const std::string kSchema = "<SCHEMA_UPDATE/>";
// Reasons are appended to these base captions as " (reason)", so an exact expected caption says
// both whether a reason was added and which one.
const std::string kDbCaption = "Обновление базы данных";
const std::string kConfCaption = "Обновление настроек ПЛЕКСАР";

// The test fixes the start list at "4.0; 4.1;" and the result at "4.2". A version in the list
// ticks the database box. "4.2" gives the already-installed reason. Any other version gives the
// cannot-update reason, unless AlwaysUpdateDb is set; then the box is enabled but left unticked.
// In every row, the settings box is ticked exactly when the database box is. Execute is enabled
// exactly when the database or settings box is enabled, or the transfer box is ticked.
const PlanCase kPlanCases[] = {
    {"InStartList", kDb + kSchema, "4.1", false, true, false, kDbCaption, true, true, true,
     kConfCaption, true, true, true},
    {"InStartListWithoutPlexar", kDb, "4.0", false, false, false, kDbCaption, true, true, false,
     kConfCaption + " (ПЛЕКСАР не установлена)", false, false, true},
    {"AlwaysUpdateOutsideTheList", kDb, "3.9", true, true, false, kDbCaption, true, false, false,
     kConfCaption, true, false, true},
    {"AlreadyInstalled", kDb, "4.2", false, true, false,
     kDbCaption + " (обновление версии 4.2 уже установлено)", false, false, false, kConfCaption,
     true, false, true},
    {"OutsideTheList", kDb, "3.9", false, true, true,
     kDbCaption + " (невозможно провести обновление с версии 3.9)", false, false, false,
     kConfCaption + " (не обновляется)", false, false, false},
    {"VersionUndefined", kDb, "не определена", false, false, false,
     kDbCaption + " (невозможно провести обновление с версии не определена)", false, false, false,
     kConfCaption + " (ПЛЕКСАР не установлена)", false, false, false},
    {"OnlyTheTransferWithoutPlexar", kSchema, "4.1", false, false, false,
     kDbCaption + " (не обновляется)", false, false, true,
     kConfCaption + " (ПЛЕКСАР не установлена)", false, false, false},
    {"NoDatabaseUpdateEvenWithAlways", "", "4.1", true, true, false,
     kDbCaption + " (не обновляется)", false, false, false, kConfCaption, true, false, true},
    // A version matches as the tail of a longer one in the list.
    {"TailOfALongerVersion", kDb, "1", false, true, false, kDbCaption, true, true, false,
     kConfCaption, true, true, true},
};

// A parameterised suite with no state of its own; each element of kPlanCases runs the test once.
class UpdatePlanTable : public testing::TestWithParam<PlanCase> {};

// Builds a fresh context from the row and applies the plan with ShowUpdatePlan. It then checks all
// three boxes, the Execute button, the pictures and the hidden buttons.
TEST_P(UpdatePlanTable, OffersTicksAndGivesReasons) {
    const PlanCase& c = GetParam();
    testsupport::RecordingHost host;
    RunContext context(host);
    // ConfigDocument is filled in place with the row's document; the plan reads its kinds of work
    // from that document.
    context.ConfigDocument.emplace(
        platform::xml::Document::parse("<ROOT>" + c.work + "</ROOT>", "updcfg.xml"));
    TBaseState& state = context.UpdaterState;
    state.CurrentDbVersion = c.version;
    state.StartDbVersions = "4.0; 4.1;";
    state.ResultDbVersion = "4.2";
    state.AlwaysUpdateDb = c.alwaysUpdateDb;
    state.PlexarInstalled = c.plexarInstalled;
    state.NoUpdateConf = c.noUpdateConf;

    // The page reads the context it is given, so the state must be filled in before the plan is
    // shown.
    UpdatePage page(context);
    page.ShowUpdatePlan();
    EXPECT_EQ(page.cbUpdateDB.caption, c.dbCaption);
    EXPECT_EQ(page.cbUpdateDB.enabled, c.dbEnabled);
    EXPECT_EQ(page.cbUpdateDB.checked, c.dbChecked);
    EXPECT_EQ(page.cbUpdateXML.caption, "Перенос групп справочников");
    EXPECT_TRUE(page.cbUpdateXML.enabled);
    EXPECT_EQ(page.cbUpdateXML.checked, c.xmlChecked);
    EXPECT_EQ(page.cbUpdateConf.caption, c.confCaption);
    EXPECT_EQ(page.cbUpdateConf.enabled, c.confEnabled);
    EXPECT_EQ(page.cbUpdateConf.checked, c.confChecked);
    EXPECT_EQ(page.bbExecute.enabled, c.execute);
    // Whatever is offered, all three state pictures on the host are set to pending.
    for (StatePicture picture :
         {StatePicture::UpdateDB, StatePicture::UpdateXML, StatePicture::UpdateConf}) {
        EXPECT_EQ(host.statePicture(picture), kPicturePending);
    }
    EXPECT_FALSE(page.bbInstruction.visible);
    EXPECT_FALSE(page.bbOpenDir.visible);
}

// Names each instance by the row's name, such as InStartList, so a failure points at its row.
INSTANTIATE_TEST_SUITE_P(Cases, UpdatePlanTable, testing::ValuesIn(kPlanCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

// ShowUpdatePlan does not reset the captions, so a second call appends each reason again. It does
// reset the ticks: the manual tick on the transfer box is cleared, because "<ROOT/>" has no
// SCHEMA_UPDATE.
TEST(UpdatePlan, ASecondPlanAppendsTheReasonsAgainAndATickedBoxFollowsTheNewPlan) {
    testsupport::RecordingHost host;
    RunContext context(host);
    context.ConfigDocument.emplace(platform::xml::Document::parse("<ROOT/>", "updcfg.xml"));
    UpdatePage page(context);
    page.ShowUpdatePlan();
    page.cbUpdateXML.checked = true;
    page.ShowUpdatePlan();
    EXPECT_EQ(page.cbUpdateDB.caption, "Обновление базы данных (не обновляется) (не обновляется)");
    EXPECT_EQ(page.cbUpdateConf.caption,
              "Обновление настроек ПЛЕКСАР (ПЛЕКСАР не установлена) (ПЛЕКСАР не установлена)");
    EXPECT_FALSE(page.cbUpdateXML.checked);
}

// Only a top element named ROOT is searched for work. Under CONFIG, a version that is in the start
// list still gets a disabled database box with "не обновляется".
TEST(UpdatePlan, ADocumentWhoseTopElementIsNotRootOffersNothing) {
    testsupport::RecordingHost host;
    RunContext context(host);
    context.ConfigDocument.emplace(platform::xml::Document::parse(
        "<CONFIG><DB_UPDATE/><SCHEMA_UPDATE/></CONFIG>", "updcfg.xml"));
    context.UpdaterState.StartDbVersions = "4.1;";
    context.UpdaterState.CurrentDbVersion = "4.1";
    const UpdatePlan plan = planUpdate(context);
    EXPECT_FALSE(plan.database.enabled);
    EXPECT_EQ(plan.database.reason, "не обновляется");
    EXPECT_FALSE(plan.transfer.checked);
}

// The type must match exactly: "FIREBIRD" and "INTRBASE" give the same text, while "firebird" and
// "" give an empty string. Lines are joined with "\r\n".
TEST(ConfirmationText, DependsOnTheDatabaseType) {
    const std::string advice =
        "Перед обновлением рекомендуется создать резервную копию базы данных.\r\n";
    EXPECT_EQ(confirmationText("ORACLE"), advice + "Продолжить обновление?");
    EXPECT_EQ(confirmationText("MSSQL"),
              advice + "Процесс обновления базы данных может занять много времени\r\n"
                       "Продолжить обновление?");
    const std::string firebird =
        advice + "Процесс обновления базы данных может занять много времени и требует не менее "
                 "500 Мбайт свободного места во временном каталоге.\r\nПродолжить обновление?";
    EXPECT_EQ(confirmationText("FIREBIRD"), firebird);
    EXPECT_EQ(confirmationText("INTRBASE"), firebird);
    EXPECT_EQ(confirmationText("firebird"), "");
    EXPECT_EQ(confirmationText(""), "");
}

} // namespace
} // namespace update::wizard
