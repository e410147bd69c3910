#pragma once

// A run with a database page for the tests of the wizard's first two pages: fresh registry,
// program and temporary folders, a recording window, and the recording connection factory
// (real embedded Firebird, scripted MSSQL and Oracle). The server list reads only the test's
// own files.

#include "tests/update/run/StartFixture.h"
#include "update/wizard/DatabasePage.h"

#include <string>

namespace pagetest {

class PageFixture : public starttest::StartTest {
protected:
    PageFixture() { page.serverSources = {}; }

    update::wizard::DatabasePage page{context};

    // Chooses the type as the user does: the list's selection, then its change handler.
    void chooseType(const std::string& type) {
        page.cbDBType.itemIndex = page.cbDBType.indexOf(type);
        page.cbDBType.text = type;
        page.cbDBTypeChange();
    }
    // The later pages as a successful login leaves them.
    void showLaterPages() {
        using update::run::WizardPage;
        host.setPageEnabled(WizardPage::UsrParams, true);
        host.setPageTabVisible(WizardPage::UsrParams, true);
        host.setPageEnabled(WizardPage::Update, true);
        host.setPageTabVisible(WizardPage::Update, true);
    }
    bool laterPagesHidden() const {
        using update::run::WizardPage;
        return !host.pageEnabled(WizardPage::UsrParams) &&
               !host.pageTabVisible(WizardPage::UsrParams) &&
               !host.pageTabVisible(WizardPage::Update);
    }
};

} // namespace pagetest
