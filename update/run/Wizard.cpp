/*
 * Wires the run context to its pages for one window. The login page calls back into the update
 * page to show the plan, and the constructor sets the package folder and the switch before showing
 * the first page.
 */
#include "update/run/Wizard.h"

#include "platform/os/Os.h"
#include "update/run/StartUp.h"

#include <filesystem>

namespace update::run {

Wizard::Wizard(Host& host, const StartOptions& options)
    : context(host), databasePage(context), updatePage(context),
      loginPage(context, databasePage, [this] { updatePage.ShowUpdatePlan(); }) {
    if (!options.packageFolder.empty()) {
        const std::string folder = platform::os::withTrailingDelimiter(
            std::filesystem::absolute(options.packageFolder).lexically_normal().string());
        context.programFolder = [folder] { return folder; };
    }
    FormCreate(context, {});
    // Set after FormCreate, which with no arguments would leave it false.
    context.LogCheckErrors = options.logCheckErrors;
    host.setActivePage(WizardPage::BaseSelect);
}

Wizard::~Wizard() {
    FormDestroy(context);
}

void Wizard::pageActivated(WizardPage page) {
    if (page == WizardPage::UsrParams) {
        loginPage.tsUsrParamsShow();
    }
}

void Wizard::close() {
    FormCloseQuery(context);
}

} // namespace update::run
