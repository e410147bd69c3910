#pragma once

// The login page (tsUsrParams, "Выбор пользователя"): a system user of the product whose group
// holds the administration privilege logs in over the database page's connection Con. A
// successful login fills the user and SQL account of the run, builds the run's connection
// string, loads the configuration, puts the run's connection into the product's registry key
// (the values found there before the first overwrite are kept in the run context for the
// restore when the window closes), calls the plan and shows the update page. Three failed
// attempts close the window.
//
// How a front end uses it:
// - Make one LoginPage per window, after the DatabasePage, with the run's context, the database
//   page (for Con) and the function that shows the update plan (the update page's
//   ShowUpdatePlan).
// - Bind ComboBoxUser, LabeledEditParol, ComboBoxGroup, ButtonOK and ButtonCancel to the fields
//   of the same names (WidgetState.h). Before calling a handler copy the user's input into the
//   field: ComboBoxUser.itemIndex and text, LabeledEditParol.text, ComboBoxGroup.itemIndex and
//   text. After every handler show the fields again and the host's page state.
// - Events and their handlers:
//     the page becomes the active one   tsUsrParamsShow
//     a user picked                     ComboBoxUserChange
//     the password edited               LabeledEditParolChange
//     a group picked                    ComboBoxGroupChange
//     OK (also Enter)                   ButtonOKClick
//     Cancel                            ButtonCancelClick
// - Closing the window is asked of the host (requestClose); the front end then runs
//   FormCloseQuery, which writes the saved registry values back.
// - Errors of the group query, the privilege query and LoadConfiguration are thrown out of the
//   handler (platform::db::DbError and other std::runtime_error): the front end shows their
//   text in its generic error box; the page stays as it was and no failure is counted.

#include "update/run/RunContext.h"
#include "update/wizard/DatabasePage.h"
#include "update/wizard/WidgetState.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace update::wizard {

// Queries and messages of the login.
inline constexpr const char* kUsersQuery =
    "SELECT GUID, USERNAME, PAROL, USERNAMESQL, PASSWORDSQL, ROLES, DEFGROUPGUID FROM LOGON_USER";
inline constexpr const char* kWrongPasswordText = "Введен неверный пароль";
inline constexpr const char* kNoPrivilegeText = "Пользователь не обладает правами администратора";
inline constexpr const char* kChooseUserText = "Выберите пользователя";
// Databases of this version and later keep credentials as RC4 digit text, older ones with the
// shift cipher (versions compared as texts, byte by byte).
inline constexpr const char* kFirstRc4Version = "3.0.0";
// Failed attempts that close the window.
inline constexpr int kMaxFailedLogins = 3;

// One row of LOGON_USER as the login reads it (NULL reads as the empty text).
struct LogonUser {
    std::string GUID;
    std::string USERNAME;
    std::string PAROL;
    std::string USERNAMESQL;
    std::string PASSWORDSQL;
    std::string DEFGROUPGUID;
};

class LoginPage {
public:
    LoginPage(update::run::RunContext& context, DatabasePage& databasePage,
              std::function<void()> showUpdatePlan);
    LoginPage(const LoginPage&) = delete;
    LoginPage& operator=(const LoginPage&) = delete;

    // Widgets, named as the window names them.
    ControlState Label2;        // "Имя пользователя :"
    ComboState ComboBoxUser;    // choose-only, 10 lines
    EditState LabeledEditParol; // label "Пароль :", shown as "*"
    ControlState Label1;        // "Группа пользователей :"
    ComboState ComboBoxGroup;   // choose-only, 10 lines
    ControlState ButtonOK;      // "OK", the default button
    ControlState ButtonCancel;  // "Отмена"

    // Failed OK presses since the page was last shown.
    int FailedLogins = 0;
    // The results of the last OK, until they are handed to the run's state.
    std::string LoginUserName;
    std::string LoginPassword;
    std::string LoginGroup;
    std::string LoginSqlUser;
    std::string LoginSqlPassword;
    bool IsAdmin = false;

    // Handlers.
    void tsUsrParamsShow();
    void ComboBoxUserChange();
    void LabeledEditParolChange();
    void ComboBoxGroupChange();
    void ButtonOKClick();
    void ButtonCancelClick();

    // The users read when the page was last shown, in the order returned.
    const std::vector<LogonUser>& users() const { return users_; }
    // The row the password check reads: the one the chosen user located, none before.
    const LogonUser* currentUser() const;

private:
    bool checkPassword(const LogonUser& user, bool rc4, std::string& enciphered) const;
    void handOver();
    void hideUpdatePage();
    std::string databaseVersion();

    update::run::RunContext& context_;
    DatabasePage& databasePage_;
    std::function<void()> showUpdatePlan_;
    std::vector<LogonUser> users_;
    std::optional<std::size_t> current_;
};

} // namespace update::wizard
