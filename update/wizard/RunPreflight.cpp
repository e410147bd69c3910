/*
 * Turns the update page's state into a pre-flight request and reads the resulting report back for
 * the window. updatePagePreflight fills the request from the page's boxes and the run safety;
 * nothingToRun supplies the reason to refuse an empty run. onlyAttachmentsBlock tells the window
 * whether to ask about other attachments. otherAttachmentsQuestion or preflightRefusalText then
 * gives the text it shows.
 */
#include "update/wizard/RunPreflight.h"

#include "platform/cli/ToolOptions.h"
#include "platform/text/Messages.h"

namespace update::wizard {

std::string nothingToRun(const UpdatePage& page) {
    // A disabled run button is checked first, so its reason is given even when boxes are ticked.
    if (!page.bbExecute.enabled) {
        return platform::text::tr(
            "nothing to run: neither the database update nor the settings update is offered");
    }
    if (!page.cbUpdateDB.checked && !page.cbUpdateXML.checked && !page.cbUpdateConf.checked) {
        return platform::text::tr("nothing to run: no kind is ticked");
    }
    return {};
}

safety::PreflightReport
updatePagePreflight(run::RunContext& context, const UpdatePage& page,
                    const safety::RunSafety& safety, bool allowAttached,
                    const std::optional<safety::OriginalAttachments>& original) {
    safety::SnapshotSettings snapshot = safety.snapshotSettings();
    // A snapshot is asked for only when the database update and the snapshot box are both ticked.
    snapshot.take = page.cbUpdateDB.checked && page.cbSnapshot.checked;
    safety::PreflightRequest request =
        safety::preflightRequest("update", snapshot, allowAttached, safety.started());
    // The reason is built through sayInBoth; it stays empty when the page has something to run.
    request.nothingToRun = platform::text::sayInBoth([&] { return nothingToRun(page); });
    request.databaseUpdate = page.cbUpdateDB.checked;
    request.original = original;
    return safety::makePreflight(context, request);
}

bool onlyAttachmentsBlock(const safety::PreflightReport& report) {
    bool attachments = false;
    for (const safety::Finding& finding : report.findings) {
        // Only blocking problems count; any blocking problem other than attachments returns false
        // at once.
        if (!finding.blocking || finding.result != safety::FindingResult::Problem) {
            continue;
        }
        if (finding.check != safety::check::kAttachments) {
            return false;
        }
        attachments = true;
    }
    // Also false when nothing blocks at all, or when the status is not the refused-for-safety
    // exit.
    return attachments && report.status == platform::cli::kExitRefusedForSafety;
}

std::string otherAttachmentsQuestion(const safety::PreflightReport& report) {
    std::string text = "К базе данных подключены другие пользователи:";
    for (const safety::Attachment& a : report.attachments) {
        // An attachment with no user shows as "?"; each further part is added only when it is not
        // empty.
        text += "\r\n" + (a.user.empty() ? std::string("?") : a.user);
        if (!a.remoteAddress.empty()) {
            text += ", адрес " + a.remoteAddress;
        }
        if (!a.remoteProcess.empty()) {
            text += ", программа " + a.remoteProcess;
        }
        if (!a.remotePid.empty()) {
            text += " (процесс " + a.remotePid + ")";
        }
        if (!a.since.empty()) {
            text += ", с " + a.since;
        }
    }
    return text + "\r\nОбновление изменит базу данных, с которой они работают. Продолжить?";
}

std::string preflightRefusalText(const safety::PreflightReport& report) {
    return "Проверка перед обновлением не позволяет его начать:\r\n" + safety::refusalLine(report);
}

} // namespace update::wizard
