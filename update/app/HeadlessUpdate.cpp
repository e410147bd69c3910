#include "update/app/HeadlessUpdate.h"

#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/os/Os.h"
#include "platform/xml/Xml.h"
#include "update/console/Passwords.h"
#include "update/engine/DbUpdate.h"
#include "update/engine/DryRun.h"
#include "update/run/LoadConfiguration.h"
#include "update/run/RegistryStoreCheck.h"
#include "update/run/SavedConnection.h"
#include "update/run/StartUp.h"
#include "update/run/UpdatePlan.h"
#include "update/safety/DatabaseChanges.h"
#include "update/safety/RehearsalCopy.h"
#include "update/wizard/Wizard.h"

#include <filesystem>
#include <mutex>
#include <optional>

namespace update::app {

namespace {

using run::WizardPage;

struct Passwords {
    std::string user;
    std::string database;
};

// The package folder the run reads updcfg.xml from; empty when it holds no usable one (the
// reason is told).
std::string packageFolder(const CommandLine& line, std::ostream& err) {
    const std::string folder = platform::os::withTrailingDelimiter(
        line.start.packageFolder.empty()
            ? platform::os::programFolder()
            : std::filesystem::absolute(line.start.packageFolder).lexically_normal().string());
    const std::string config = folder + run::kConfigFileName;
    if (!platform::os::fileExists(config)) {
        err << "update: the package folder " << folder << " holds no " << run::kConfigFileName
            << "\n";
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
                                  "Database password" + (o.dbUser.empty() ? "" : " of " + o.dbUser))
                .value_or(std::string());
    }
    result.user = console::passwordFrom(o.passwordFile, "UPDATE_PASSWORD", "Password of " + o.user)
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
        err << "update: the database has no system user " << o.user << "\n";
        return false;
    }
    page.ComboBoxUser.select(user);
    page.ComboBoxUserChange();
    if (o.group) {
        const int group = page.ComboBoxGroup.indexOf(*o.group);
        if (group < 0) {
            err << "update: " << o.user << " is not a member of the group " << *o.group << "\n";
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
    } catch (const std::runtime_error& error) {
        host.showError(error.what(), true);
        return false;
    }
    return host.activePage() == WizardPage::Update;
}

const char* yesNo(bool value) {
    return value ? "yes" : "no ";
}

void printPlan(const wizard::Wizard& wizard, std::ostream& out) {
    const run::TBaseState& state = wizard.context.UpdaterState;
    const wizard::UpdatePage& page = wizard.updatePage;
    out << "database version " << state.CurrentDbVersion << ", after the update "
        << state.ResultDbVersion << "\n";
    const struct {
        const char* name;
        const wizard::CheckState& box;
    } kinds[] = {{"db      ", page.cbUpdateDB},
                 {"transfer", page.cbUpdateXML},
                 {"settings", page.cbUpdateConf}};
    for (const auto& kind : kinds) {
        out << kind.name << "  offered " << yesNo(kind.box.enabled) << "  ticked "
            << yesNo(kind.box.checked) << "  " << kind.box.caption << "\n";
    }
    out.flush();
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
            err << "update: not offered: " << run::captionWithReason(kind.caption, kind.kind.reason)
                << "\n";
            return false;
        }
    }
    for (const auto& kind : kinds) {
        kind.box.checked = kind.wanted;
    }
    return true;
}

// Why nothing can run, or the empty text.
std::string nothingToRun(const wizard::UpdatePage& page) {
    if (!page.bbExecute.enabled) {
        return "nothing to run: neither the database update nor the settings update is offered";
    }
    if (!page.cbUpdateDB.checked && !page.cbUpdateXML.checked && !page.cbUpdateConf.checked) {
        return "nothing to run: no kind is ticked";
    }
    return {};
}

// What a dry run or a rehearsal does not do: the kinds that start child programs.
void childKindsLeftOut(const wizard::UpdatePage& page, std::ostream& out) {
    if (page.cbUpdateXML.checked) {
        out << "not part of this run: " << run::kTransferCaption << " (a child program)\n";
    }
    if (page.cbUpdateConf.checked) {
        out << "not part of this run: " << run::kSettingsCaption << " (child programs)\n";
    }
}

int dryRun(wizard::Wizard& wizard, const HeadlessOptions& o, std::ostream& out, std::ostream& err) {
    run::RunContext& context = wizard.context;
    childKindsLeftOut(wizard.updatePage, out);
    if (!wizard.updatePage.cbUpdateDB.checked) {
        out << "the database update would not run\n";
        out.flush();
        return kExitNothingToRun;
    }
    out << "Dry run of the database update: nothing is changed.\nDatabase: " << context.DatabaseType
        << " " << engine::maskedConnectionString(context.UpdaterState.RunConnectionString) << "\n";
    if (const std::string stopped = engine::dryRunDatabaseUpdateAlone(context, out, o.sql);
        !stopped.empty()) {
        err << "update: " << stopped << "\n";
        return kExitFailed;
    }
    return kExitSuccess;
}

// The database update on the copy the login opened, as the update page runs it, without the
// kinds that start child programs.
int rehearse(wizard::Wizard& wizard, HeadlessHost& host, std::ostream& out) {
    run::RunContext& context = wizard.context;
    childKindsLeftOut(wizard.updatePage, out);
    out.flush();
    if (!wizard.updatePage.cbUpdateDB.checked) {
        out << "the database update would not run\n";
        return kExitNothingToRun;
    }
    const bool succeeded = engine::runDatabaseUpdateAlone(context);
    host.finish();
    return succeeded ? kExitSuccess : kExitFailed;
}

int drive(wizard::Wizard& wizard, const CommandLine& line, const Passwords& passwords,
          HeadlessHost& host, SignalGuard* guard, std::ostream& out, std::ostream& err) {
    const HeadlessOptions& o = line.headlessOptions;
    if (!chooseDatabase(wizard, o, passwords) || !logIn(wizard, o, passwords, guard, err)) {
        return kExitRefused;
    }
    wizard::UpdatePage& page = wizard.updatePage;
    if (o.only && !tickOnly(page, *o.only, err)) {
        return kExitNothingToRun;
    }
    const std::string nothing = nothingToRun(page);
    if (o.dryRun || o.rehearse) {
        host.finish();
        printPlan(wizard, out);
        return o.dryRun ? dryRun(wizard, o, out, err) : rehearse(wizard, host, out);
    }
    if (o.plan) {
        host.finish();
        printPlan(wizard, out);
        return nothing.empty() ? kExitSuccess : kExitNothingToRun;
    }
    if (!nothing.empty()) {
        err << "update: " << nothing << "\n";
        return kExitNothingToRun;
    }

    page.ExecuteUpdate();
    host.finish();
    const wizard::RunOutcome& outcome = *page.outcome();
    if (!outcome.confirmed) {
        if (host.confirmationUnanswered()) {
            err << "update: the update asks for confirmation: give --yes, or run it on a "
                   "terminal and answer\n";
            return kExitUsage;
        }
        err << "update: the update was not confirmed; nothing was done\n";
        return kExitFailed;
    }
    if (outcome.logFileError.empty()) {
        err << "update: run log " << outcome.logFile << "\n";
    }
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

int runHeadless(const CommandLine& line, HeadlessHost& host, SignalGuard* guard, std::ostream& out,
                std::ostream& err) {
    const std::string folder = packageFolder(line, err);
    if (folder.empty()) {
        return kExitUsage;
    }
    // A registry store that cannot be read is told before anything starts: running as if it
    // were empty would lose the saved connection and the product's settings.
    if (!run::reportRefusedRegistryStore(host)) {
        return kExitFailed;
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
            err << "update: no rehearsal: " << error.what() << "\n";
            return kExitFailed;
        }
        onCopy.headlessOptions.database = copy->path();
        onCopy.headlessOptions.server.clear();
        out << "Rehearsal on a temporary copy of "
            << (o.server.empty() ? o.database : o.server + ":" + o.database) << " ("
            << (copy->fromBackup() ? "online backup and restore" : "file copy")
            << "); the original is not changed.\n";
        out.flush();
    }

    run::StartOptions start = line.start;
    start.packageFolder = folder;
    std::optional<safety::DatabaseSnapshot> before;
    int status = kExitFailed;
    {
        wizard::Wizard wizard(host, start);
        std::optional<engine::ReadOnlyFactory> readOnly;
        if (o.dryRun) {
            readOnly.emplace(*wizard.context.factory);
            wizard.context.factory = &*readOnly;
        }
        wizard.context.leaveSavedConnection = o.dryRun || o.rehearse;
        if (copy) {
            try {
                before = safety::snapshotOfFile(*wizard.context.factory, copy->path(), o.dbUser,
                                                secrets.database);
            } catch (const platform::db::DbError& error) {
                err << "update: cannot open the copy: " << error.what() << "\n";
                return kExitRefused;
            }
        }
        if (guard != nullptr) {
            // A signal ends the program without unwinding: the copy goes with the restore.
            guard->setRestore([&wizard, &copy] {
                run::restoreSavedConnection(wizard.context);
                if (copy) {
                    copy->remove();
                }
            });
        }
        const Closing closing{wizard, guard};
        status = drive(wizard, onCopy, secrets, host, guard, out, err);
        if (copy && before) {
            wizard.context.connections.closeAll();
            try {
                const auto after = safety::snapshotOfFile(*wizard.context.factory, copy->path(),
                                                          o.dbUser, secrets.database);
                out << "What the update changed in the copy:\n"
                    << safety::describeChanges(*before, after);
                out.flush();
            } catch (const platform::db::DbError& error) {
                err << "update: cannot read the copy after the update: " << error.what() << "\n";
                status = status == kExitSuccess ? kExitFailed : status;
            }
        }
    }
    return status;
}

} // namespace update::app
