#pragma once

// The wizard without widgets: one run, the database page, the login page and the update page,
// wired as the main window wires them. The Qt window binds its widgets to the pages' fields
// and calls their handlers; the headless update drives the same handlers in order. Creating
// a Wizard is the window's creation (FormCreate, the database page shown), close() is the
// window's closing (FormCloseQuery) and destroying it the window's destruction (FormDestroy).

#include "update/run/Host.h"
#include "update/run/RunContext.h"
#include "update/run/StartUp.h"
#include "update/wizard/DatabasePage.h"
#include "update/wizard/LoginPage.h"
#include "update/wizard/UpdatePage.h"

namespace update::wizard {

class Wizard {
public:
    Wizard(run::Host& host, const run::StartOptions& options);
    ~Wizard();
    Wizard(const Wizard&) = delete;
    Wizard& operator=(const Wizard&) = delete;

    // Runs the show handler of a page that has become the active one (the login page reads
    // its users each time it is shown). The front end calls it whenever the host's active
    // page changes, whoever changed it.
    void pageActivated(run::WizardPage page);

    // Every request to close the window: the saved registry connection goes back and the
    // engine's connections close. Closing is always allowed; closing twice does no harm.
    void close();

    run::RunContext context;
    DatabasePage databasePage;
    UpdatePage updatePage;
    LoginPage loginPage;
};

} // namespace update::wizard
