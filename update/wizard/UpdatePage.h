#pragma once

// The update page (tsUpdate) without widgets: the state of its check boxes and buttons, the
// plan that ticks and enables the update kinds after a login, and the run of the ticked kinds
// ("Обновить", bbExecute). The caption lInfo, the bar pbCondition, the run log mDetails, the
// state pictures, sbDetails' enabled state and the message boxes are reached through the
// host; a window binds its widgets to the fields below and calls the handlers.

#include "update/engine/Engine.h"
#include "update/run/RunContext.h"
#include "update/run/UpdatePlan.h"
#include "update/wizard/WidgetState.h"

#include <functional>
#include <optional>
#include <string>

namespace update::wizard {

// What the last ExecuteUpdate did, for front ends that report it after the fact.
struct RunOutcome {
    bool refused = false;     // the check before the confirmation refused the run
    bool confirmed = false;   // the question was answered Yes, or none was asked
    bool failed = false;      // a kind failed (the failure flag)
    std::string escapedError; // the text of an error that ended the run, empty when none
    std::string logFile;      // the run log file's name
    std::string logFileError; // why the run log file could not be written, empty when it was
};

// The check box that saves the database before its update.
inline constexpr const char* kSnapshotCaption = "Сохранить копию базы данных перед обновлением";

// The confirmation asked before a run that includes the database or the settings update, by
// database type; empty for a type that asks nothing.
std::string confirmationText(const std::string& databaseType);

class UpdatePage {
public:
    explicit UpdatePage(run::RunContext& context);
    UpdatePage(const UpdatePage&) = delete;
    UpdatePage& operator=(const UpdatePage&) = delete;

    // Ticks and enables the kinds that apply after a successful login and appends the reasons
    // of those refused to their captions (as they stand: a further login appends again). The
    // snapshot's box is ticked when the database update is offered and this page can save the
    // database (a Firebird database; MSSQL needs a folder on the server, which only the command
    // line names, and Oracle none can be taken of).
    void ShowUpdatePlan();

    // The click on bbExecute: runs beforeConfirmation, asks for confirmation when the database
    // or the settings update is ticked, runs the ticked kinds in their order, saves the run log
    // file, and reports the outcome in a message box; a clean run that logged nothing closes the
    // window. An error that escapes a kind ends the run and is shown in the error box after the
    // closing part. Before the kinds it tells the run's events whether the database is to be
    // saved first (cbSnapshot); after the final message of a run whose database update failed
    // it calls afterFailedDatabaseUpdate.
    void ExecuteUpdate();

    // The toggle sbDetails: pressed unfolds the run log, released folds it (the window sets
    // the heights).
    void sbDetailsClick() { sbDetailsDown = !sbDetailsDown; }

    CheckState cbUpdateDB{run::kDatabaseCaption};
    CheckState cbUpdateXML{run::kTransferCaption};
    CheckState cbUpdateConf{run::kSettingsCaption};
    CheckState cbSnapshot{kSnapshotCaption, true};
    ControlState bbExecute{"Обновить"};
    // Pressed (down) or released; enabled is the host's detailsEnabled.
    bool sbDetailsDown = false;
    // Hidden in every state of the program.
    ControlState bbInstruction{"Инструкция", true, false};
    ControlState bbOpenDir{"Проводник", true, false};

    // The plan of the latest ShowUpdatePlan (reasons without the captions).
    const run::UpdatePlan& plan() const { return plan_; }
    // The outcome of the latest ExecuteUpdate; none before the first.
    const std::optional<RunOutcome>& outcome() const { return outcome_; }

    // The date in the run log file's name, YYYY-MM-DD (today's local date unless a test
    // says otherwise).
    std::function<std::string()> today;
    // Called after the final message of a run whose database update failed (the window offers
    // to put the database's snapshot back); none: nothing more.
    std::function<void()> afterFailedDatabaseUpdate;

    // Runs when bbExecute is clicked, before the confirmation: the front end's pre-flight check
    // of the run (RunPreflight.h). False refuses the run: nothing is asked or done, and the
    // outcome says refused. None: the run goes on to its confirmation.
    std::function<bool()> beforeConfirmation;

private:
    // Runs one kind: its picture from running to succeeded or failed, the failure flag set on
    // failure, pending messages processed afterwards.
    void runKind(int kind, run::StatePicture picture, bool& failed,
                 const std::function<bool()>& work);
    void offerAfterFailure();

    run::RunContext& context_;
    // The database update, kept for the window's life as its query objects are.
    engine::Engine engine_;
    run::UpdatePlan plan_;
    std::optional<RunOutcome> outcome_;
    // The database update of the current run ended as a failure (also by an error).
    bool databaseFailed_ = false;
};

} // namespace update::wizard
