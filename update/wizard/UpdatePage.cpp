/*
 * Implements the update page's logic over the run context it shares with the engine and the other
 * pages. ShowUpdatePlan asks run::planUpdate for the plan and copies it into the check boxes, the
 * snapshot box, bbExecute and the state pictures. ExecuteUpdate checks beforeConfirmation, asks
 * the database type's question, disables the main window and passes each ticked kind through
 * runKind in the fixed order database, transfer, settings. It then writes the run log file, stores
 * the outcome and shows one final message. runKind and offerAfterFailure share databaseFailed_,
 * which ExecuteUpdate resets at the start of each run.
 */
#include "update/wizard/UpdatePage.h"

#include "update/engine/DbUpdate.h"
#include "update/external/TransferReferenceGroups.h"
#include "update/external/UpdateSettings.h"
#include "update/run/RunLog.h"
#include "update/run/RunLogFile.h"

#include <exception>

namespace update::wizard {

namespace {

constexpr const char* kBackupAdvice =
    "Перед обновлением рекомендуется создать резервную копию базы данных.\r\n";
constexpr const char* kContinue = "Продолжить обновление?";

// Where the settings import writes its log, relative to the Plexar folder.
constexpr const char* kSettingsImportLog = "Doc/PxFullImportSettings.log";

} // namespace

// Matches the type text exactly, so "oracle" in lower case, or any type not listed, gets the empty
// text and ExecuteUpdate asks nothing. All three questions start with the backup advice and end
// with kContinue; MSSQL adds the time warning, and INTRBASE and FIREBIRD also add the 500 Mbyte
// temporary space note.
std::string confirmationText(const std::string& databaseType) {
    if (databaseType == "ORACLE") {
        return std::string(kBackupAdvice) + kContinue;
    }
    if (databaseType == "MSSQL") {
        return std::string(kBackupAdvice) +
               "Процесс обновления базы данных может занять много времени\r\n" + kContinue;
    }
    if (databaseType == "INTRBASE" || databaseType == "FIREBIRD") {
        return std::string(kBackupAdvice) +
               "Процесс обновления базы данных может занять много времени и требует не менее "
               "500 Мбайт свободного места во временном каталоге.\r\n" +
               kContinue;
    }
    return {};
}

// today starts as the real date source; a test may replace it before ExecuteUpdate reads it when
// it names the log file.
UpdatePage::UpdatePage(run::RunContext& context)
    : today(&run::todayIsoDate), context_(context), engine_(context) {}

void UpdatePage::ShowUpdatePlan() {
    plan_ = run::planUpdate(context_);
    run::Host& host = context_.host;

    cbUpdateDB.enabled = plan_.database.enabled;
    cbUpdateDB.caption = run::captionWithReason(cbUpdateDB.caption, plan_.database.reason);
    cbUpdateDB.checked = plan_.database.checked;
    // Every kind's picture goes back to pending on each plan, whether or not that kind is offered.
    host.setStatePicture(run::StatePicture::UpdateDB, run::kPicturePending);

    // The plan gives the transfer kind no enabled state or reason, so cbUpdateXML keeps its
    // caption and enabled state.
    cbUpdateXML.checked = plan_.transfer.checked;
    host.setStatePicture(run::StatePicture::UpdateXML, run::kPicturePending);

    cbUpdateConf.enabled = plan_.settings.enabled;
    cbUpdateConf.checked = plan_.settings.checked;
    cbUpdateConf.caption = run::captionWithReason(cbUpdateConf.caption, plan_.settings.reason);
    host.setStatePicture(run::StatePicture::UpdateConf, run::kPicturePending);

    // The database is saved before its update where this page can do it.
    const std::string notSaved = context_.DatabaseType == "ORACLE" ? "для Oracle не создаётся"
                                 : context_.DatabaseType == "MSSQL"
                                     ? "для MSSQL: update --snapshot-dir"
                                     : "";
    // Built from kSnapshotCaption, not from the current caption, so a second plan does not pile
    // reasons onto this box the way it does for the other boxes.
    cbSnapshot.caption = run::captionWithReason(kSnapshotCaption, notSaved);
    // Example: with MSSQL, notSaved is non-empty, so the box is disabled and unticked; with
    // FIREBIRD it is empty, so the box follows the database update's enabled state.
    cbSnapshot.enabled = plan_.database.enabled && notSaved.empty();
    // Ticked exactly when enabled, so a box the user unticked under an earlier plan is ticked
    // again.
    cbSnapshot.checked = cbSnapshot.enabled;

    bbExecute.enabled = plan_.executeEnabled;
}

void UpdatePage::offerAfterFailure() {
    // Does nothing when the database update did not fail in this run or when no callback is set.
    if (databaseFailed_ && afterFailedDatabaseUpdate) {
        afterFailedDatabaseUpdate();
    }
}

void UpdatePage::runKind(int kind, run::StatePicture picture, bool& failed,
                         const std::function<bool()>& work) {
    run::Host& host = context_.host;
    // The current kind is recorded before the picture and the start event, so code that runs
    // during work can read it from the context.
    context_.CurrentUpdateKind = kind;
    host.setStatePicture(picture, run::kPictureRunning);
    if (context_.events != nullptr) {
        context_.events->kindStarting(kind);
    }
    bool result = false;
    try {
        result = work();
    } catch (const std::exception&) {
        // An error that ends the kind ends it as a failure.
        databaseFailed_ = databaseFailed_ || kind == run::kKindDatabase;
        if (context_.events != nullptr) {
            // Errors from kindEnded are swallowed here so that the rethrow below carries the
            // kind's own error.
            try {
                context_.events->kindEnded(kind, false);
            } catch (const std::exception&) {
                // The error that ended the kind is the one to tell.
            }
        }
        // Rethrows to ExecuteUpdate's catch, which skips the remaining kinds.
        throw;
    }
    // Only the database kind can set the flag, and || keeps a failure that is already recorded.
    databaseFailed_ = databaseFailed_ || (kind == run::kKindDatabase && !result);
    if (context_.events != nullptr) {
        context_.events->kindEnded(kind, result);
    }
    host.setStatePicture(picture, result ? run::kPictureSucceeded : run::kPictureFailed);
    // failed is only ever set, never cleared, so one failing kind marks the whole run as failed.
    if (!result) {
        failed = true;
    }
    // Lets the host show the new picture before the next kind starts.
    host.processMessages();
}

void UpdatePage::ExecuteUpdate() {
    run::Host& host = context_.host;
    RunOutcome outcome;
    // A refusal stores an outcome with only refused set, and returns before the cursor or the
    // window is touched.
    if (beforeConfirmation && !beforeConfirmation()) {
        outcome.refused = true;
        outcome_ = outcome;
        return;
    }
    // A run with only the transfer ticked asks nothing, and so does a database type with an empty
    // question.
    if (cbUpdateDB.checked || cbUpdateConf.checked) {
        const std::string question = confirmationText(context_.DatabaseType);
        if (!question.empty() && !host.confirm(question, false)) {
            // The answer No stores an outcome in which neither refused nor confirmed is set.
            outcome_ = outcome;
            return;
        }
    }
    outcome.confirmed = true;

    // Both are restored in the closing part, which runs whether or not an error escaped.
    host.setBusyCursor(true);
    host.setMainWindowEnabled(false);

    bool failed = false;
    // Reset for each run, so a database failure in an earlier run does not trigger the offer
    // again.
    databaseFailed_ = false;
    try {
        // Nothing in this method enables bbExecute again; it stays disabled until a later
        // ShowUpdatePlan sets it from the plan.
        bbExecute.enabled = false;
        host.setDetailsEnabled(false);
        // The log is cleared so that the run log file and the details hold only this run.
        host.clearLog();
        // The snapshot choice is reported once, before any kind starts, and only when the database
        // update is ticked.
        if (cbUpdateDB.checked && context_.events != nullptr) {
            context_.events->snapshotChosen(cbSnapshot.checked);
        }

        if (cbUpdateDB.checked) {
            runKind(run::kKindDatabase, run::StatePicture::UpdateDB, failed, [&] {
                const platform::xml::Element node = run::configElement(context_, "DB_UPDATE");
                // A missing DB_UPDATE node makes the kind fail without any error.
                return node && engine::ExecuteDbUpdate(engine_, node);
            });
        }
        if (cbUpdateXML.checked) {
            runKind(run::kKindTransfer, run::StatePicture::UpdateXML, failed, [&] {
                const platform::xml::Element node = run::configElement(context_, "SCHEMA_UPDATE");
                return node && external::TransferReferenceGroups(context_, node);
            });
        }
        if (cbUpdateConf.checked) {
            runKind(run::kKindSettings, run::StatePicture::UpdateConf, failed, [&] {
                const platform::xml::Element node = run::configElement(context_, "CONFIG_UPDATE");
                if (!node) {
                    return false;
                }
                // The import log lines are added and the details are enabled whatever
                // UpdateSettings returned; this enabled state later keeps the window open after a
                // clean run.
                const bool result = external::UpdateSettings(context_, node);
                host.appendLogLine(std::string(run::kLogSeparator));
                // The relative path is joined directly to PlexarFolder, with no separator added.
                host.appendLogLine("Сформирован файл с логом импорта настроек в " +
                                   context_.UpdaterState.PlexarFolder + kSettingsImportLog);
                host.appendLogLine(std::string(run::kLogSeparator));
                host.setDetailsEnabled(true);
                return result;
            });
        }
    } catch (const std::exception& error) {
        outcome.escapedError = error.what();
        // Keeps the error box from showing an empty text when what() is empty.
        if (outcome.escapedError.empty()) {
            outcome.escapedError = "неопределенная ошибка";
        }
    }
    outcome.failed = failed;

    // The closing part runs whatever happened above, and leaves the window usable even when
    // the run log file cannot be written.
    outcome.logFile = run::runLogFileName(context_.UpdaterState.CatalexFolder, today());
    try {
        run::writeRunLogFile(outcome.logFile, host.logLines());
    } catch (const std::exception& error) {
        outcome.logFileError = error.what();
    }
    // The window comes back before the messages, and outcome_ is stored before any message or the
    // after-failure callback, so both can read outcome().
    host.setMainWindowEnabled(true);
    host.setBusyCursor(false);
    outcome_ = outcome;

    // An escaped error or a log file error takes the place of the failure message; the general
    // failure text is not shown as well.
    if (!outcome.escapedError.empty() || !outcome.logFileError.empty()) {
        // The generic error box, once for each error: neither hides the other.
        for (const std::string* text : {&outcome.escapedError, &outcome.logFileError}) {
            if (!text->empty()) {
                host.showError(*text, true);
            }
        }
        offerAfterFailure();
        return;
    }
    if (failed) {
        host.showError("В процессе обновления данных произошли ошибки. Для просмотра отчета "
                       "нажмите кнопку \"Детали >>\"",
                       true);
        offerAfterFailure();
        return;
    }
    host.showInformation("Обновление данных завершено", true);
    // Only a run in which no kind enabled the details closes the window; a settings kind that
    // found its node always leaves it open.
    if (!host.detailsEnabled()) {
        host.requestClose();
    }
}

} // namespace update::wizard
