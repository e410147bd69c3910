#include "update/app/HeadlessUpdate.h"

#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/os/Os.h"
#include "platform/text/Messages.h"
#include "platform/text/Text.h"
#include "platform/xml/Xml.h"
#include "update/console/Passwords.h"
#include "update/console/RunReport.h"
#include "update/engine/DbUpdate.h"
#include "update/engine/DryRun.h"
#include "update/run/ExposedConnection.h"
#include "update/run/LoadConfiguration.h"
#include "update/run/RegistryStoreCheck.h"
#include "update/run/ReleaseFolder.h"
#include "update/run/SavedConnection.h"
#include "update/run/StartUp.h"
#include "update/run/UpdatePlan.h"
#include "update/safety/DatabaseChanges.h"
#include "update/safety/RehearsalCopy.h"
#include "update/safety/RunSafety.h"
#include "update/wizard/RunPreflight.h"
#include "update/wizard/Wizard.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>

namespace update::app {

namespace {

using platform::text::tr;
using run::WizardPage;

struct Passwords {
    std::string user;
    std::string database;
};

// The package folder the run reads updcfg.xml from; empty when it holds no usable one (the
// reason is told).
std::string packageFolder(const CommandLine& line, std::ostream& err) {
    const run::ReleaseFolderPlaces places = run::releaseFolderPlaces(line.start.packageFolder);
    const std::optional<std::string> found = run::findReleaseFolder(places);
    if (!found) {
        err << "update: "
            << tr("neither the program's folder %s nor the current folder holds %s; name the "
                  "release folder with --package",
                  {run::releaseFolderPath(places.executableFolder), run::kConfigFileName})
            << '\n';
        return {};
    }
    const std::string folder = *found;
    const std::string config = folder + run::kConfigFileName;
    if (!platform::os::fileExists(config)) {
        err << "update: " << tr("the package folder %s holds no %s", {folder, run::kConfigFileName})
            << '\n';
        return {};
    }
    try {
        platform::xml::Document::load(config);
    } catch (const platform::xml::XmlError& error) {
        err << "update: " << error.what() << "\n";
        return {};
    }
    return folder;
}

Passwords passwords(const HeadlessOptions& o) {
    Passwords result;
    if (!o.windowsAccount) {
        result.database =
            console::passwordFrom(o.dbPasswordFile, "UPDATE_DB_PASSWORD",
                                  o.dbUser.empty() ? tr("Database password")
                                                   : tr("Database password of %s", {o.dbUser}))
                .value_or(std::string());
    }
    result.user =
        console::passwordFrom(o.passwordFile, "UPDATE_PASSWORD", tr("Password of %s", {o.user}))
            .value_or(std::string());
    return result;
}

// The database page: the fields as an administrator fills them, then "Выбрать". True when the
// login page is shown.
bool chooseDatabase(wizard::Wizard& wizard, const HeadlessOptions& o, const Passwords& passwords) {
    wizard::DatabasePage& page = wizard.databasePage;
    page.cbDBType.select(page.cbDBType.indexOf(o.dbType));
    page.cbDBTypeChange();
    if (o.dbType == "FIREBIRD") {
        page.cbForDB.checked = o.server.empty();
        page.cbForDBClick();
        if (!o.server.empty()) {
            int index = page.cbServerName.indexOf(o.server);
            if (index < 0) {
                page.cbServerName.items.push_back(o.server);
                index = static_cast<int>(page.cbServerName.items.size()) - 1;
            }
            page.cbServerName.select(index);
            page.cbServerNameChange();
        }
    } else if (o.dbType == "MSSQL") {
        page.cbForDB.checked = o.windowsAccount;
        page.cbForDBClick();
        page.cbServerName.text = o.server;
        page.cbServerNameChange();
    }
    if (!o.windowsAccount) {
        page.eUserName.text = o.dbUser;
        page.eUserNameChange();
        page.ePassword.text = passwords.database;
        page.ePasswordChange();
    }
    page.eForDB.text = o.database;
    page.eForDBChange();
    page.btnCheckConnectionClick();
    if (wizard.context.host.activePage() != WizardPage::UsrParams) {
        return false;
    }
    wizard.pageActivated(WizardPage::UsrParams);
    return true;
}

// The login page: the user, his group, the password, OK. True when the update page is shown.
bool logIn(wizard::Wizard& wizard, const HeadlessOptions& o, const Passwords& passwords,
           SignalGuard* guard, std::ostream& err) {
    wizard::LoginPage& page = wizard.loginPage;
    run::Host& host = wizard.context.host;
    const int user = page.ComboBoxUser.indexOf(o.user);
    if (user < 0) {
        err << "update: " << tr("the database has no system user %s", {o.user}) << '\n';
        return false;
    }
    page.ComboBoxUser.select(user);
    page.ComboBoxUserChange();
    if (o.group) {
        const int group = page.ComboBoxGroup.indexOf(*o.group);
        if (group < 0) {
            err << "update: " << tr("%s is not a member of the group %s", {o.user, *o.group})
                << '\n';
            return false;
        }
        page.ComboBoxGroup.select(group);
        page.ComboBoxGroupChange();
    }
    page.LabeledEditParol.text = passwords.user;
    page.LabeledEditParolChange();
    try {
        // The login replaces the saved connection: a signal waits until the copies are kept.
        std::unique_lock<std::mutex> hold;
        if (guard != nullptr) {
            hold = std::unique_lock<std::mutex>(guard->lock());
        }
        page.ButtonOKClick();
    } catch (const safety::SafetyRefusal&) {
        throw;
    } catch (const safety::JournalError&) {
        throw;
    } catch (const std::runtime_error& error) {
        host.showError(error.what(), true);
        return false;
    }
    return host.activePage() == WizardPage::Update;
}

// The three kinds of the update page with the names --only and the reports give them.
struct PageKind {
    const char* name;
    const wizard::CheckState& box;
    const run::KindPlan& plan;
    run::StatePicture picture;
};

std::vector<PageKind> pageKinds(const wizard::UpdatePage& page) {
    return {{"db", page.cbUpdateDB, page.plan().database, run::StatePicture::UpdateDB},
            {"transfer", page.cbUpdateXML, page.plan().transfer, run::StatePicture::UpdateXML},
            {"settings", page.cbUpdateConf, page.plan().settings, run::StatePicture::UpdateConf}};
}

// One line for each kind: its name, whether it is offered and ticked, its caption with the
// reason, in columns.
void printPlan(const wizard::Wizard& wizard, std::ostream& out) {
    using platform::text::padded;
    const run::TBaseState& state = wizard.context.UpdaterState;
    out << tr("database version %s, after the update %s",
              {state.CurrentDbVersion, state.ResultDbVersion})
        << '\n';
    const std::string yes = tr("yes");
    const std::string no = tr("no");
    const std::size_t width =
        std::max(platform::text::shownWidth(yes), platform::text::shownWidth(no));
    const auto yesNo = [&](bool value) { return padded(value ? yes : no, width); };
    for (const PageKind& kind : pageKinds(wizard.updatePage)) {
        out << padded(kind.name, 8) << "  " << tr("offered") << " " << yesNo(kind.box.enabled)
            << "  " << tr("ticked") << " " << yesNo(kind.box.checked) << "  " << kind.box.caption
            << '\n';
    }
    out.flush();
}

// The plan for scripts: the versions, each kind offered or not (with the reason) and ticked,
// and whether anything would run.
platform::text::Json planJson(const wizard::Wizard& wizard, int status) {
    using platform::text::Json;
    const run::TBaseState& state = wizard.context.UpdaterState;
    Json kinds = Json::array();
    for (const PageKind& kind : pageKinds(wizard.updatePage)) {
        kinds.push(Json::object()
                       .set("kind", kind.name)
                       .set("caption", kind.box.caption)
                       .set("offered", kind.box.enabled)
                       .set("ticked", kind.box.checked)
                       .set("reason", kind.plan.reason.empty() ? Json() : Json(kind.plan.reason)));
    }
    Json report = console::reportHeader("update", "plan", status);
    report.set("database_version", console::knownVersion(state.CurrentDbVersion))
        .set("version_after_update", state.ResultDbVersion)
        .set("kinds", kinds);
    return report;
}

// How each kind of the update page ended, from its state picture.
std::vector<console::KindOutcome> kindOutcomes(const wizard::UpdatePage& page,
                                               const HeadlessHost& host) {
    std::vector<console::KindOutcome> outcomes;
    for (const PageKind& kind : pageKinds(page)) {
        const int picture = host.statePicture(kind.picture);
        outcomes.push_back({kind.name, kind.box.checked,
                            picture == run::kPictureSucceeded ? "succeeded"
                            : picture == run::kPictureFailed  ? "failed"
                                                              : "not run"});
    }
    return outcomes;
}

// Ticks exactly the kinds of --only among those offered. False, after saying why, when one of
// them is not offered.
bool tickOnly(wizard::UpdatePage& page, const KindSelection& only, std::ostream& err) {
    const run::UpdatePlan& plan = page.plan();
    const struct {
        bool wanted;
        wizard::CheckState& box;
        const run::KindPlan& kind;
        const char* caption;
    } kinds[] = {{only.database, page.cbUpdateDB, plan.database, run::kDatabaseCaption},
                 {only.transfer, page.cbUpdateXML, plan.transfer, run::kTransferCaption},
                 {only.settings, page.cbUpdateConf, plan.settings, run::kSettingsCaption}};
    for (const auto& kind : kinds) {
        if (kind.wanted && !kind.box.enabled) {
            err << "update: "
                << tr("not offered: %s", {run::captionWithReason(kind.caption, kind.kind.reason)})
                << '\n';
            return false;
        }
    }
    for (const auto& kind : kinds) {
        kind.box.checked = kind.wanted;
    }
    return true;
}

// What a dry run or a rehearsal does not do: the kinds that start child programs.
void childKindsLeftOut(const wizard::UpdatePage& page, std::ostream& out) {
    if (page.cbUpdateXML.checked) {
        out << tr("not part of this run: %s (a child program)", {run::kTransferCaption}) << '\n';
    }
    if (page.cbUpdateConf.checked) {
        out << tr("not part of this run: %s (child programs)", {run::kSettingsCaption}) << '\n';
    }
}

// The report of a dry run for scripts: the header, the database, the kinds and why they
// would not run, and what the database update would do.
platform::text::Json dryRunJson(const wizard::Wizard& wizard, const engine::DryRunReport* dryRun,
                                const HeadlessOptions& o, int status) {
    using platform::text::Json;
    const run::RunContext& context = wizard.context;
    Json kinds = Json::array();
    for (const PageKind& kind : pageKinds(wizard.updatePage)) {
        const bool wouldRun = kind.box.checked && std::string(kind.name) == "db";
        const std::string reason = !kind.box.enabled   ? kind.plan.reason
                                   : !kind.box.checked ? "not ticked"
                                                       : "not part of a dry run (child programs)";
        kinds.push(Json::object()
                       .set("kind", kind.name)
                       .set("would_run", wouldRun)
                       .set("reason", wouldRun ? Json() : Json(reason)));
    }
    Json report = console::reportHeader("update", "dry-run", status);
    report.set("database_type", context.DatabaseType)
        .set("connection", engine::maskedConnectionString(context.UpdaterState.RunConnectionString))
        .set("database_version", console::knownVersion(context.UpdaterState.CurrentDbVersion))
        .set("version_after_update", context.UpdaterState.ResultDbVersion)
        .set("kinds", kinds)
        .set("dry_run", dryRun != nullptr ? engine::dryRunJson(*dryRun) : Json())
        .set("sql_file", o.sql ? Json(*o.sql) : Json());
    return report;
}

int dryRun(wizard::Wizard& wizard, const HeadlessOptions& o, std::ostream& out, std::ostream& err,
           platform::text::Json& report) {
    run::RunContext& context = wizard.context;
    childKindsLeftOut(wizard.updatePage, out);
    if (!wizard.updatePage.cbUpdateDB.checked) {
        out << tr("the database update would not run") << '\n';
        out.flush();
        report = dryRunJson(wizard, nullptr, o, kExitNothingToRun);
        return kExitNothingToRun;
    }
    out << tr("Dry run of the database update: nothing is changed.") << '\n'
        << tr("Database: %s %s",
              {context.DatabaseType,
               engine::maskedConnectionString(context.UpdaterState.RunConnectionString)})
        << '\n';
    engine::DryRunReport dryRun;
    if (const std::string stopped = engine::dryRunDatabaseUpdateAlone(context, out, o.sql, dryRun);
        !stopped.empty()) {
        err << "update: " << stopped << "\n";
        report = dryRunJson(wizard, &dryRun, o, kExitFailed);
        return kExitFailed;
    }
    report = dryRunJson(wizard, &dryRun, o, kExitSuccess);
    return kExitSuccess;
}

// What the run of drive has besides the wizard: the run safety of the login's start, and for a
// rehearsal the attachments of the original.
struct RunGuards {
    const safety::RunSafety& safety;
    std::optional<safety::OriginalAttachments> original;
};

// The pre-flight report of the page's run, written on err and kept in the run's report. The
// exit status it gives (0: the run goes on); a refusal is told.
int preflightGate(wizard::Wizard& wizard, const HeadlessOptions& o, const RunGuards& guards,
                  std::ostream& err, console::RunReport& run) {
    const safety::PreflightReport report = wizard::updatePagePreflight(
        wizard.context, wizard.updatePage, guards.safety, o.safety.allowAttached, guards.original);
    err << safety::preflightText(report) << std::flush;
    run.preflight = safety::preflightSummaryJson(report);
    if (const std::string refusal = safety::refusalLine(report); !refusal.empty()) {
        err << "update: " << refusal << "\n";
    }
    return report.status;
}

// The database update on the copy the login opened, as the update page runs it, without the
// kinds that start child programs; the pre-flight report first.
int rehearse(wizard::Wizard& wizard, HeadlessHost& host, const HeadlessOptions& o,
             const RunGuards& guards, std::ostream& out, std::ostream& err,
             console::RunReport& run) {
    run::RunContext& context = wizard.context;
    childKindsLeftOut(wizard.updatePage, out);
    out.flush();
    if (!wizard.updatePage.cbUpdateDB.checked) {
        out << tr("the database update would not run") << '\n';
        return kExitNothingToRun;
    }
    if (const int status = preflightGate(wizard, o, guards, err, run); status != kExitSuccess) {
        return status;
    }
    const bool succeeded = engine::runDatabaseUpdateAlone(context);
    host.finish();
    run.versionAfter = console::versionNow(context);
    for (console::KindOutcome& kind : run.kinds) {
        kind.result = kind.kind == "db" ? (succeeded ? "succeeded" : "failed") : "not run";
    }
    return succeeded ? kExitSuccess : kExitFailed;
}

// What drive reports besides the exit status: the run for its summary line, the report for
// scripts of a plan or a dry run.
struct Reports {
    console::RunReport run;
    platform::text::Json document;
};

// --preflight: the report of the run the page would start, on out.
int preflightOnly(wizard::Wizard& wizard, const HeadlessOptions& o, const RunGuards& guards,
                  std::ostream& out, platform::text::Json& document) {
    const safety::PreflightReport report = wizard::updatePagePreflight(
        wizard.context, wizard.updatePage, guards.safety, o.safety.allowAttached);
    out << safety::preflightText(report) << std::flush;
    const int status = out ? report.status : kExitFailed;
    document = console::reportHeader("update", "preflight", status);
    safety::addPreflightMembers(document, report);
    return status;
}

int drive(wizard::Wizard& wizard, const CommandLine& line, const Passwords& passwords,
          HeadlessHost& host, SignalGuard* guard, const RunGuards& guards, std::ostream& out,
          std::ostream& err, Reports& reports) {
    const HeadlessOptions& o = line.headlessOptions;
    try {
        if (!chooseDatabase(wizard, o, passwords) || !logIn(wizard, o, passwords, guard, err)) {
            return kExitRefused;
        }
    } catch (const safety::SafetyRefusal& refusal) {
        err << "update: " << refusal.what() << "\n";
        return kExitRefusedForSafety;
    } catch (const safety::JournalError& error) {
        err << "update: " << error.what() << "\n";
        return kExitFailed;
    }
    wizard::UpdatePage& page = wizard.updatePage;
    console::RunReport& run = reports.run;
    run.versionBefore = console::knownVersion(wizard.context.UpdaterState.CurrentDbVersion);
    run.versionAfter = run.versionBefore;
    if (o.only && !tickOnly(page, *o.only, err)) {
        return kExitNothingToRun;
    }
    // The snapshot as the command line says (the page offers none of MSSQL, whose folder only
    // the command line names); a rehearsal's copy needs none.
    page.cbSnapshot.checked = !o.safety.noSnapshot && !o.rehearse;
    run.kinds = kindOutcomes(page, host);
    const std::string nothing = wizard::nothingToRun(page);
    if (o.dryRun || o.rehearse) {
        host.finish();
        printPlan(wizard, out);
        return o.dryRun ? dryRun(wizard, o, out, err, reports.document)
                        : rehearse(wizard, host, o, guards, out, err, run);
    }
    if (o.safety.preflight) {
        host.finish();
        return preflightOnly(wizard, o, guards, out, reports.document);
    }
    if (o.plan) {
        host.finish();
        printPlan(wizard, out);
        const int status = nothing.empty() ? kExitSuccess : kExitNothingToRun;
        reports.document = planJson(wizard, status);
        return status;
    }
    if (!nothing.empty()) {
        err << "update: " << nothing << "\n";
        return kExitNothingToRun;
    }

    // The pre-flight report before the confirmation; a refusal runs nothing.
    int refusal = kExitSuccess;
    page.beforeConfirmation = [&] {
        refusal = preflightGate(wizard, o, guards, err, run);
        return refusal == kExitSuccess;
    };
    page.ExecuteUpdate();
    page.beforeConfirmation = nullptr;
    host.finish();
    run.kinds = kindOutcomes(page, host);
    const wizard::RunOutcome& outcome = *page.outcome();
    if (outcome.refused) {
        return refusal;
    }
    if (!outcome.confirmed) {
        if (host.confirmationUnanswered()) {
            err << "update: "
                << tr("the update asks for confirmation: give --yes, or run it on a terminal and "
                      "answer")
                << '\n';
            return kExitUsage;
        }
        err << "update: " << tr("the update was not confirmed; nothing was done") << '\n';
        return kExitFailed;
    }
    if (outcome.logFileError.empty()) {
        run.logFile = outcome.logFile;
    }
    run.versionAfter = console::versionNow(wizard.context);
    const bool clean =
        !outcome.failed && outcome.escapedError.empty() && outcome.logFileError.empty();
    return clean ? kExitSuccess : kExitFailed;
}

// Closes the wizard's window when the run ends, however it ends: the saved connection goes back
// (under the guard's lock, so that a signal does not do it at the same time) and the guard has
// nothing left to do.
struct Closing {
    wizard::Wizard& wizard;
    SignalGuard* guard;

    ~Closing() {
        {
            std::unique_lock<std::mutex> hold;
            if (guard != nullptr) {
                hold = std::unique_lock<std::mutex>(guard->lock());
            }
            try {
                wizard.close();
            } catch (const std::exception&) {
                // Closing the connections failed; the registry has been written back before.
            }
        }
        if (guard != nullptr) {
            guard->setRestore(nullptr);
        }
    }
};

} // namespace

namespace {

int runSteps(const CommandLine& line, HeadlessHost& host, SignalGuard* guard, std::ostream& out,
             std::ostream& err, Reports& reports) {
    const std::string folder = packageFolder(line, err);
    if (folder.empty()) {
        return kExitUsage;
    }
    // A registry store that cannot be read is told before anything starts: running as if it
    // were empty would lose the saved connection and the product's settings.
    if (!run::reportRefusedRegistryStore(host)) {
        return kExitFailed;
    }
    if (const std::string warning = run::savedConnectionWarning(); !warning.empty()) {
        err << "update: " << warning << "\n";
    }
    Passwords secrets;
    try {
        secrets = passwords(line.headlessOptions);
    } catch (const console::PasswordError& error) {
        err << "update: " << error.what() << "\n";
        return kExitUsage;
    }

    const HeadlessOptions& o = line.headlessOptions;
    // The copy outlives the wizard, whose connections to it close first.
    std::optional<safety::RehearsalCopy> copy;
    CommandLine onCopy = line;
    if (o.rehearse) {
        try {
            copy.emplace(o.server.empty() ? o.database : o.server + ":" + o.database,
                         safety::rehearsalFolder(o.workDir), o.dbUser, secrets.database);
        } catch (const safety::RehearsalError& error) {
            err << "update: " << tr("no rehearsal: %s", {error.what()}) << '\n';
            return kExitFailed;
        }
        onCopy.headlessOptions.database = copy->path();
        onCopy.headlessOptions.server.clear();
        out << safety::rehearsalStartLine(
                   o.server.empty() ? o.database : o.server + ":" + o.database, copy->fromBackup())
            << '\n';
        out.flush();
    }

    run::StartOptions start = line.start;
    start.packageFolder = folder;
    std::optional<safety::DatabaseSnapshot> before;
    int status = kExitFailed;
    // The lock and the journal of the run; a plan or a dry run only recovers an interrupted run.
    std::optional<safety::RunSafety> guarded;
    {
        wizard::Wizard wizard(host, start);
        const bool looking = o.plan || o.dryRun || o.safety.preflight;
        // The copy of a rehearsal is thrown away at the end: it needs no snapshot.
        safety::SnapshotSettings snapshot = o.safety.snapshot();
        snapshot.take = snapshot.take && !o.rehearse;
        const auto tell = [&err](const std::string& report) {
            err << "update: " << report << std::endl;
        };
        guarded.emplace(*wizard.context.factory,
                        safety::RunSafety::Settings{
                            "update", looking ? safety::Purpose::Look : safety::Purpose::Update,
                            false, tell, snapshot, &host, tell});
        wizard.context.events = &*guarded;
        std::optional<engine::ReadOnlyFactory> readOnly;
        if (o.dryRun) {
            readOnly.emplace(*wizard.context.factory);
            wizard.context.factory = &*readOnly;
        }
        // A plan, a dry run and a rehearsal start no child program that would read the saved
        // connection: it stays as it is.
        wizard.context.leaveSavedConnection = looking || o.rehearse;
        if (copy) {
            try {
                before = safety::snapshotOfFile(*wizard.context.factory, copy->path(), o.dbUser,
                                                secrets.database);
            } catch (const platform::db::DbError& error) {
                err << "update: " << tr("cannot open the copy: %s", {error.what()}) << '\n';
                return kExitRefused;
            }
        }
        if (guard != nullptr) {
            // A signal ends the program without unwinding: the copy goes with the restore.
            guard->setRestore([&wizard, &copy, &guarded](int signal) {
                run::restoreSavedConnection(wizard.context);
                guarded->stopBySignal(signal);
                if (copy) {
                    copy->remove();
                }
            });
        }
        const Closing closing{wizard, guard};
        RunGuards guards{*guarded, std::nullopt};
        if (copy) {
            // Others attached to the original are listed, but the copy is the rehearsal's alone.
            guards.original = safety::originalAttachments(*wizard.context.factory, *copy, o.dbUser,
                                                          secrets.database);
        }
        status = drive(wizard, onCopy, secrets, host, guard, guards, out, err, reports);
        if (!guarded->snapshotRefusal().empty()) {
            // The database update was refused before its first change.
            status = kExitRefusedForSafety;
        }
        if (const auto& taken = guarded->snapshot()) {
            reports.run.snapshot = safety::snapshotSummary(*taken);
        }
        if (copy && before) {
            wizard.context.connections.closeAll();
            try {
                const auto after = safety::snapshotOfFile(*wizard.context.factory, copy->path(),
                                                          o.dbUser, secrets.database);
                out << tr("What the update changed in the copy:") << '\n'
                    << safety::describeChanges(*before, after);
                out.flush();
            } catch (const platform::db::DbError& error) {
                err << "update: " << tr("cannot read the copy after the update: %s", {error.what()})
                    << '\n';
                status = status == kExitSuccess ? kExitFailed : status;
            }
        }
    }
    try {
        if (const std::string note = guarded->finish("exit status " + std::to_string(status));
            !note.empty()) {
            err << "update: " << note << "\n";
            status = kExitFailed;
        }
    } catch (const std::exception& error) {
        err << "update: " << error.what() << "\n";
        status = kExitFailed;
    }
    return status;
}

} // namespace

int runHeadless(const CommandLine& line, HeadlessHost& host, SignalGuard* guard, std::ostream& out,
                std::ostream& err, platform::text::Json* report) {
    const auto started = std::chrono::steady_clock::now();
    const HeadlessOptions& o = line.headlessOptions;
    Reports reports;
    reports.run.program = "update";
    if (o.rehearse) {
        reports.run.rehearsalOf = o.database;
    }
    const int status = runSteps(line, host, guard, out, err, reports);
    if (o.plan || o.dryRun || o.safety.preflight) {
        // Their reports are their own; one that stopped before it has the header alone.
        if (report != nullptr) {
            const char* mode = o.plan ? "plan" : o.dryRun ? "dry-run" : "preflight";
            *report = reports.document.isNull() ? console::reportHeader("update", mode, status)
                                                : reports.document;
        }
        return status;
    }
    reports.run.status = status;
    reports.run.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    out.flush();
    err << console::summaryLine(reports.run) << "\n";
    if (report != nullptr) {
        *report = console::reportJson(reports.run);
    }
    return status;
}

} // namespace update::app
