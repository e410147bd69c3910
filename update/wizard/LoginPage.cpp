/*
 * Runs the login page over the database page's connection. Each show reads every LOGON_USER row
 * into users_ and lists the names. Picking a name finds its row by comparing upper-cased names,
 * then fills the group list and preselects the user's default group. OK enciphers the typed
 * password in the form the database version selects, compares it with the stored one, reads the
 * SQL account and requires the group's administration privilege. handOver then moves the results
 * into the run's state, loads the configuration and opens the update page. current_ indexes users_
 * and is reset whenever users_ is reread.
 */
#include "update/wizard/LoginPage.h"

#include "platform/text/Text.h"
#include "update/connect/CredentialForms.h"
#include "update/connect/uValList.h"
#include "update/run/LoadConfiguration.h"
#include "update/run/SavedConnection.h"

#include <exception>
#include <utility>

namespace update::wizard {
namespace {

using update::run::WizardPage;

// ButtonOKClick uses the first column of the first row to choose the stored form of the
// credentials.
constexpr const char* kVersionQuery = "SELECT MAX(BDVERSION) FROM BO_VERSION";

// Gives the names and GUIDs of the groups linked to the user; the GUID goes through sqlLiteral
// before it is joined into the statement.
std::string groupsQuery(const std::string& userGuid) {
    return "SELECT LG.GROUPNAME, LG.GUID FROM LOGON_GROUP LG, LOGON_LINK LL WHERE "
           "(LG.GUID=LL.GROUP_ID) AND (LL.USER_ID=" +
           platform::text::sqlLiteral(userGuid) + ")";
}

// Counts the group's privilege rows whose upper-cased action name is ADMINISTRATION; a count above
// zero makes the user an administrator.
std::string privilegeQuery(const std::string& group) {
    return "SELECT COUNT(*) FROM LOGON_GROUP LG, LOGON_PRIVILEGES LP WHERE LG.GUID=LP.GROUP_ID "
           "AND (LG.GROUPNAME=" +
           platform::text::sqlLiteral(group) + ") AND (Upper(LP.ACTIONNAME)='ADMINISTRATION')";
}

// The login connection; a page shown without one has nothing to read from.
platform::db::Connection& loginConnection(DatabasePage& page) {
    // Every query of the page goes through here, so a missing or closed Con surfaces as a DbError
    // rather than a dereference of nothing.
    if (!page.Con || !page.Con->connected()) {
        throw platform::db::DbError("the database connection is closed");
    }
    return *page.Con;
}

} // namespace

// Only captions are set here; users and groups are read later, when the page is shown.
LoginPage::LoginPage(update::run::RunContext& context, DatabasePage& databasePage,
                     std::function<void()> showUpdatePlan)
    : context_(context), databasePage_(databasePage), showUpdatePlan_(std::move(showUpdatePlan)) {
    Label2.caption = "Имя пользователя :";
    Label1.caption = "Группа пользователей :";
    ButtonOK.caption = "OK";
    ButtonCancel.caption = "Отмена";
}

const LogonUser* LoginPage::currentUser() const {
    // The pointer goes into users_, so it holds only until tsUsrParamsShow rereads the list.
    return current_ ? &users_[*current_] : nullptr;
}

// Disabling and hiding the update tab withdraws an earlier handover, so after any change the user
// must press OK again.
void LoginPage::hideUpdatePage() {
    context_.host.setPageEnabled(WizardPage::Update, false);
    context_.host.setPageTabVisible(WizardPage::Update, false);
}

void LoginPage::tsUsrParamsShow() {
    // Showing starts afresh: the failure count, the list and the chosen user are reset before
    // reading, so a failed read leaves an empty list.
    FailedLogins = 0;
    ComboBoxUser.clearItems();
    users_.clear();
    current_.reset();
    std::unique_ptr<platform::db::Query> rows;
    try {
        rows = loginConnection(databasePage_).query(kUsersQuery);
        // Rows go into a local vector first and are moved in only after the whole read succeeded,
        // so an error part-way leaves users_ empty rather than partial.
        std::vector<LogonUser> read;
        for (; !rows->eof(); rows->next()) {
            read.push_back({rows->text("GUID"), rows->text("USERNAME"), rows->text("PAROL"),
                            rows->text("USERNAMESQL"), rows->text("PASSWORDSQL"),
                            rows->text("DEFGROUPGUID")});
        }
        users_ = std::move(read);
    } catch (const std::exception& e) {
        // A failed user query is reported here as the query text, a line break and the message; it
        // is not thrown like the group and privilege queries.
        context_.host.showError(std::string(kUsersQuery) + "\r\n" + e.what(), true);
        return;
    }
    // Item i of ComboBoxUser is the USERNAME of users_[i], in the order the rows came back.
    for (const LogonUser& user : users_) {
        ComboBoxUser.items.push_back(user.USERNAME);
    }
}

void LoginPage::ComboBoxUserChange() {
    hideUpdatePage();
    current_.reset();
    if (ComboBoxUser.itemIndex < 0) {
        return;
    }
    // The whole name, the locale's letter case ignored: a name that only begins with the
    // chosen one is another user.
    const auto index = static_cast<std::size_t>(ComboBoxUser.itemIndex);
    // The item text is used while the index lies within items, else the combo's text; "admin" and
    // "ADMIN" match, "admin2" does not.
    const std::string chosen = platform::text::localeUpper(
        index < ComboBoxUser.items.size() ? ComboBoxUser.items[index] : ComboBoxUser.text);
    // When two names differ only in letter case, the first row wins.
    for (std::size_t i = 0; i < users_.size(); ++i) {
        if (platform::text::localeUpper(users_[i].USERNAME) == chosen) {
            current_ = i;
            break;
        }
    }
    // A name with no row leaves current_ empty, so OK asks for a user to be chosen.
    if (!current_) {
        return;
    }
    const LogonUser& user = users_[*current_];
    // The query runs before the list is cleared, so a thrown error leaves the previous groups
    // shown.
    const auto groups = loginConnection(databasePage_).query(groupsQuery(user.GUID));
    ComboBoxGroup.clearItems();
    std::optional<std::string> defaultGroup;
    for (; !groups->eof(); groups->next()) {
        ComboBoxGroup.items.push_back(groups->text("GROUPNAME"));
        // The default group is the first row whose GUID equals DEFGROUPGUID; its name is then
        // looked up among the items to get the index to select.
        if (!defaultGroup && groups->text("GUID") == user.DEFGROUPGUID) {
            defaultGroup = groups->text("GROUPNAME");
        }
    }
    if (defaultGroup) {
        const auto& items = ComboBoxGroup.items;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i] == *defaultGroup) {
                ComboBoxGroup.select(static_cast<int>(i));
                break;
            }
        }
    }
}

void LoginPage::LabeledEditParolChange() {
    hideUpdatePage();
}

void LoginPage::ComboBoxGroupChange() {
    hideUpdatePage();
}

void LoginPage::ButtonCancelClick() {
    context_.host.requestClose();
}

// An error, an empty result or a result with no column gives the empty text, which compares below
// kFirstRc4Version and so selects the shift cipher.
std::string LoginPage::databaseVersion() {
    try {
        const auto rows = loginConnection(databasePage_).query(kVersionQuery);
        if (rows->eof() || rows->columnCount() < 1) {
            return {};
        }
        return rows->text(0);
    } catch (const std::exception&) {
        return {};
    }
}

// enciphered is set whenever enciphering succeeds, also on a mismatch; the comparison with PAROL
// is exact text equality.
bool LoginPage::checkPassword(const LogonUser& user, bool rc4, std::string& enciphered) const {
    try {
        enciphered = rc4 ? connect::storedFormNew(LabeledEditParol.text)
                         : connect::storedFormOld(LabeledEditParol.text, context_.shiftKeys);
    } catch (const platform::text::TextError&) {
        // A password that windows-1251 cannot hold was never stored.
        return false;
    }
    return user.PAROL == enciphered;
}

void LoginPage::ButtonOKClick() {
    // current_ is unset when no row matched; itemIndex is negative when nothing is picked.
    if (!current_ || ComboBoxUser.itemIndex < 0) {
        context_.host.showInformation(kChooseUserText, true);
        return;
    }
    // The row is copied, so the later steps do not depend on users_ staying unchanged.
    const LogonUser user = users_[*current_];
    // A version "3.1.0" selects the RC4 forms; "2.5.0" or the empty text selects the shift cipher
    // with the run's shiftKeys.
    const bool rc4 = databaseVersion() >= std::string(kFirstRc4Version);
    std::string enciphered;
    bool failed = false;
    if (!checkPassword(user, rc4, enciphered)) {
        context_.host.showInformation(kWrongPasswordText, true);
        failed = true;
    } else {
        LoginUserName = user.USERNAME;
        LoginPassword = LabeledEditParol.text;
        try {
            // The SQL account is read back in the same form that the version chose for the
            // password.
            LoginSqlUser = rc4 ? connect::readStoredNew(user.USERNAMESQL)
                               : connect::readStoredOld(user.USERNAMESQL, context_.shiftKeys);
            LoginSqlPassword = rc4 ? connect::readStoredNew(user.PASSWORDSQL)
                                   : connect::readStoredOld(user.PASSWORDSQL, context_.shiftKeys);
        } catch (const platform::text::TextError&) {
            // Read from a windows-1251 database, so never expected; unusable as an account.
            LoginSqlUser.clear();
            LoginSqlPassword.clear();
        }
        // The group is taken from the combo's text, so the group shown is the one checked, whether
        // or not it is the default.
        LoginGroup = ComboBoxGroup.text;
        IsAdmin = false;
        const auto count = loginConnection(databasePage_).query(privilegeQuery(LoginGroup));
        // An empty result or a zero count means no privilege; a thrown query error skips the
        // failure count below.
        IsAdmin = !count->eof() && count->columnCount() > 0 && count->integer(0) > 0;
        if (!IsAdmin) {
            context_.host.showInformation(kNoPrivilegeText, true);
            failed = true;
        } else {
            handOver();
        }
    }
    // A wrong password and a missing privilege each count as one failure; a successful OK does not
    // reset the count.
    if (failed) {
        ++FailedLogins;
    }
    // The third failure since the page was shown asks the host to close the window.
    if (FailedLogins == kMaxFailedLogins) {
        context_.host.requestClose();
    }
}

void LoginPage::handOver() {
    // The credentials go into the state first, because the run's connection string is built from
    // its SqlUserName and SqlPassword.
    update::run::TBaseState& state = context_.UpdaterState;
    state.UserName = LoginUserName;
    state.UserPassword = LoginPassword;
    state.UserGroup = LoginGroup;
    state.SqlUserName = LoginSqlUser;
    state.SqlPassword = LoginSqlPassword;
    state.RunConnectionString = connect::SubstituteCredentials(
        state.SelectedConnectionString, state.SqlUserName, state.SqlPassword);
    // When loading fails, nothing is written and the update page stays hidden.
    if (!update::run::LoadConfiguration(context_)) {
        return;
    }
    // keepSavedConnection runs before writeRunConnection, so the values already there are kept
    // before they are overwritten.
    if (!context_.leaveSavedConnection) {
        run::keepSavedConnection(context_);
        run::writeRunConnection(context_);
    }
    // The plan is shown before the update page becomes active; an empty function is skipped.
    if (showUpdatePlan_) {
        showUpdatePlan_();
    }
    update::run::Host& host = context_.host;
    host.setPageEnabled(WizardPage::Update, true);
    host.setPageTabVisible(WizardPage::Update, true);
    host.setActivePage(WizardPage::Update);
}

} // namespace update::wizard
