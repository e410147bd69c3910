#include "update/wizard/Wizard.h"

#include "platform/os/Os.h"
#include "update/run/StartUp.h"

#include <filesystem>

namespace update::wizard {

Wizard::Wizard(run::Host& host, const run::StartOptions& options)
    : context(host), databasePage(context), updatePage(context),
      loginPage(context, databasePage, [this] { updatePage.ShowUpdatePlan(); }) {
    if (!options.packageFolder.empty()) {
        const std::string folder = platform::os::withTrailingDelimiter(
            std::filesystem::absolute(options.packageFolder).lexically_normal().string());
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
