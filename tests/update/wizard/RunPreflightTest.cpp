// The pre-flight report of the update page's run on the sample site: it checks the room for the
// snapshot when the run takes one (the database update and the snapshot's box ticked), in the
// folder of the run safety's settings, and has no such finding otherwise.

#include "update/wizard/RunPreflight.h"

#include "tests/support/TextMatch.h"
#include "tests/update/wizard/WizardFixture.h"
#include "update/safety/RunSafety.h"

#include <gtest/gtest.h>

namespace update::wizard {
namespace {

using testsupport::contains;
using wizardtest::WizardSite;

TEST_F(WizardSite, ThePagesPreflightReportChecksTheRoomForTheSnapshotItsRunTakes) {
    chooseAndLogIn();
    const std::string folder = (temp / "snapshots").string() + "/";
    const safety::RunSafety safety(
        *wizard->context.factory,
        safety::RunSafety::Settings{
            "update", safety::Purpose::Look, false, {}, {true, folder, 1}, nullptr, {}});
    const struct {
        const char* name;
        bool database;
        bool snapshot;
        bool checked; // the report has the finding snapshot_room
    } cases[] = {
        {"the database update under its snapshot", true, true, true},
        {"the snapshot's box unticked", true, false, false},
        {"no database update", false, true, false},
    };
    UpdatePage& page = wizard->updatePage;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page.cbUpdateDB.checked = c.database;
        page.cbSnapshot.checked = c.snapshot;
        const safety::PreflightReport report =
            updatePagePreflight(wizard->context, page, safety, false);
        const auto room = std::find_if(
            report.findings.begin(), report.findings.end(),
            [](const safety::Finding& f) { return f.check == safety::check::kSnapshotRoom; });
        ASSERT_EQ(room != report.findings.end(), c.checked) << safety::preflightText(report);
        if (c.checked) {
            EXPECT_EQ(room->result, safety::FindingResult::Ok);
            EXPECT_TRUE(
                contains(room->detail.english, "MiB needed in " + folder + ", which has the room"))
                << room->detail.english;
        }
    }
}

} // namespace
} // namespace update::wizard
