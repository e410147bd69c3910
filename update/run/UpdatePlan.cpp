/*
 * Works out the update page's offers from the loaded updcfg.xml and the versions in UpdaterState.
 * configElement is the only reader of the document, and with no document loaded there are no work
 * elements.
 */
#include "update/run/UpdatePlan.h"

#include "update/run/VersionList.h"

namespace update::run {

platform::xml::Element configElement(const RunContext& context, const char* name) {
    if (!context.ConfigDocument) {
        return {};
    }
    const platform::xml::Element root = context.ConfigDocument->root();
    if (!root || root.name() != "ROOT") {
        return {};
    }
    return root.child(name);
}

UpdatePlan planUpdate(const RunContext& context) {
    const TBaseState& state = context.UpdaterState;
    const bool hasDbUpdate = static_cast<bool>(configElement(context, "DB_UPDATE"));
    const bool inStart = versionInList(state.CurrentDbVersion, state.StartDbVersions);

    UpdatePlan plan;
    // AlwaysUpdateDb offers the update for a version outside StartDbVersions but does not tick it,
    // because checked needs inStart.
    plan.database.enabled = (inStart || state.AlwaysUpdateDb) && hasDbUpdate;
    if (!plan.database.enabled) {
        // Reason by case: with DB_UPDATE present, version 3.1 missing from the start list and
        // result 3.2, the text says it cannot update from 3.1; when the current version equals the
        // result, it says that update is already installed.
        if (!hasDbUpdate) {
            plan.database.reason = "не обновляется";
        } else if (state.CurrentDbVersion != state.ResultDbVersion) {
            plan.database.reason =
                "невозможно провести обновление с версии " + state.CurrentDbVersion;
        } else {
            plan.database.reason =
                "обновление версии " + state.ResultDbVersion + " уже установлено";
        }
    }
    plan.database.checked = hasDbUpdate && inStart;

    plan.transfer.checked = static_cast<bool>(configElement(context, "SCHEMA_UPDATE"));

    plan.settings.enabled = state.PlexarInstalled && !state.NoUpdateConf;
    // The settings update is ticked only together with the database update.
    plan.settings.checked =
        state.PlexarInstalled && inStart && !state.NoUpdateConf && plan.database.checked;
    if (!state.PlexarInstalled) {
        plan.settings.reason = "ПЛЕКСАР не установлена";
    } else if (state.NoUpdateConf) {
        plan.settings.reason = "не обновляется";
    }

    // The transfer keeps enabled at its default but plays no part here.
    plan.executeEnabled = plan.settings.enabled || plan.database.enabled;
    return plan;
}

std::string captionWithReason(const std::string& caption, const std::string& reason) {
    return reason.empty() ? caption : caption + " (" + reason + ")";
}

} // namespace update::run
