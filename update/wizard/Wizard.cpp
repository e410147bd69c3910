/*
 * Builds and wires the pages and forwards window events to the run's start-up and close handlers.
 * Members are built in declaration order, so context exists before the pages take references to
 * it.
 */
#include "update/wizard/Wizard.h"

#include "update/run/ReleaseFolder.h"
#include "update/run/StartUp.h"

namespace update::wizard {

Wizard::Wizard(run::Host& host, const run::StartOptions& options)
    : context(host), databasePage(context), updatePage(context),
      loginPage(context, databasePage, [this] { updatePage.ShowUpdatePlan(); }) {
    if (!options.packageFolder.empty()) {
        const std::string folder = run::releaseFolderPath(options.packageFolder);
        // The folder is captured by value, so the lambda does not depend on options after the
        // constructor returns.
        context.programFolder = [folder] { return folder; };
    }
    run::FormCreate(context, {});
    context.LogCheckErrors = options.logCheckErrors;
    host.setActivePage(run::WizardPage::BaseSelect);
}

Wizard::~Wizard() {
    run::FormDestroy(context);
}

void Wizard::pageActivated(run::WizardPage page) {
    if (page == run::WizardPage::UsrParams) {
        loginPage.tsUsrParamsShow();
    }
}

void Wizard::close() {
    run::FormCloseQuery(context);
}

} // namespace update::wizard
