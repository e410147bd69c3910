#pragma once

// The database page (tsBaseSelect, "Выбор базы"): the database type, where the database lies
// and the database account, kept as a connection parameter list, and "Выбрать", which opens
// the login connection Con and goes on to the login page.
//
// How a front end uses it:
// - Make one DatabasePage per window with the run's context; its constructor is the page's part
//   of window creation (the type list filled, nothing chosen, PrevDBTypeIndex -1).
// - Bind the widgets to the fields of the same names (WidgetState.h). Before calling a handler
//   copy the user's input into the field: cbDBType.itemIndex (and text), cbForDB.checked,
//   eUserName.text, ePassword.text, cbServerName.text (and itemIndex when an item was picked),
//   eForDB.text. After every handler show every field of the page again (captions, texts,
//   items, selection, checked, enabled, visible, editable) and the host's page state.
// - Events and their handlers:
//     cbDBType chosen                   cbDBTypeChange
//     cbForDB clicked                   cbForDBClick
//     cbServerName about to drop down   cbServerNameDropDown (then show its items)
//     eUserName, ePassword, cbServerName, eForDB edited
//                                       eUserNameChange, ePasswordChange, cbServerNameChange,
//                                       eForDBChange
//     btnFileDB ("Обзор...")            btnFileDBClick (runs openFileDialog)
//     btnConfigConnection               btnConfigConnectionClick (runs dataLinkDialog)
//     btnCheckConnection ("Выбрать")    btnCheckConnectionClick
// - When btnCheckConnectionClick has made the login page the host's active page, the front end
//   shows that page and runs LoginPage::tsUsrParamsShow, as it does every time that page
//   becomes the active one.
// - FIREBIRD shows btnFileDB: eForDB then ends 8 pixels before it, anchored left, top and
//   right; the front end places it by btnFileDB.visible.
// Errors the page does not handle itself (none are expected) are the front end's generic error
// box.

#include "platform/db/Connection.h"
#include "update/connect/uValList.h"
#include "update/run/RunContext.h"
#include "update/wizard/ServerList.h"
#include "update/wizard/WidgetState.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace update::wizard {

// The error text of a connection that cannot be opened; the database's message follows.
inline constexpr const char* kConnectionErrorPrefix = "Ошибка соединения с базой данных: ";

// What the open-file dialog of btnFileDB is asked for.
struct OpenFileRequest {
    std::string defaultExtension; // "*.fdb"
    std::string filter;   // "Файл базы данных (*.fdb)|*.fdb|Все файлы|*.*"
    std::string fileName; // empty
    std::string initialFolder; // the folder part of eForDB's text
    // Options: the path and the file must exist, no read-only box, resizable, prompt on
    // overwrite.
};

class DatabasePage {
public:
    explicit DatabasePage(update::run::RunContext& context);
    DatabasePage(const DatabasePage&) = delete;
    DatabasePage& operator=(const DatabasePage&) = delete;

    // Widgets, named as the window names them.
    ControlState lDBType;
    ComboState cbDBType; // "FIREBIRD", "MSSQL", "ORACLE"; choose-only
    CheckState cbForDB;
    ControlState lUserName;
    EditState eUserName;
    ControlState lPassword;
    EditState ePassword; // shown as "*"
    ControlState lServerName;
    ComboState cbServerName;
    ControlState lForDB;
    EditState eForDB;
    ControlState btnFileDB;
    ControlState btnConfigConnection;
    ControlState btnCheckConnection;

    // Index of the type chosen last; -1 at first.
    int PrevDBTypeIndex = -1;
    // The connection parameters being edited, in insertion order.
    connect::TValList ConnParams;
    // The login connection, opened by btnCheckConnectionClick; the login page reads through it.
    std::unique_ptr<platform::db::Connection> Con;

    // The dialogs, which belong to the front end. openFileDialog returns the full path of the
    // file picked, or nothing when cancelled. dataLinkDialog edits a connection string (see
    // DataLinkParameters.h for the list it edits) and returns the result, or the string it was
    // given when cancelled. Unset, the buttons do nothing.
    std::function<std::optional<std::string>(const OpenFileRequest&)> openFileDialog;
    std::function<std::string(const std::string& connectionString)> dataLinkDialog;

    // Where the server list comes from (tests put in their own files).
    ServerSources serverSources = ServerSources::fromEnvironment();

    // Handlers.
    void cbDBTypeChange();
    void cbForDBClick();
    void cbServerNameDropDown();
    void btnFileDBClick();
    void btnConfigConnectionClick();
    // Builds the connection string, stores it with the account and the type in the run's
    // state, opens Con through the run's connection factory and shows the login page; a
    // connection that cannot be opened gives the error box kConnectionErrorPrefix + message.
    void btnCheckConnectionClick();
    void eUserNameChange();
    void ePasswordChange();
    void cbServerNameChange();
    void eForDBChange();

    // Brings ConnParams up to date from the fields and returns its text.
    std::string BuildConnectionString();
    // Replaces ConnParams by the parsed text and sets the fields from it, by the chosen type.
    // A FIREBIRD "Location" names a server when the text before its first ":" is more than a
    // drive letter or the rest holds another ":" ("srv:/db/cx.fdb", "srv:D:\db\cx.fdb"): the
    // server is selected (added to a list not yet enumerated) and the box unticked. A drive
    // letter ("D:\db\cx.fdb") leaves the whole location in eForDB and the box ticked.
    void ApplyConnectionString(const std::string& text);
    // Empties the server list and fills it with the servers this machine knows (ServerList.h);
    // nothing that goes wrong is reported.
    void FillServerList();

    // The chosen type ("FIREBIRD", "MSSQL", "ORACLE"), or empty when none is chosen.
    std::string chosenType() const;
    // What btnFileDBClick asks the open-file dialog for.
    OpenFileRequest fileRequest() const;

private:
    void applyLayout(const std::string& type);
    void hideLaterPages();
    void setUserName(const std::string& text);
    void setPassword(const std::string& text);
    void setForDB(const std::string& text);
    void setForDBChecked(bool checked);
    void setCredentials();

    update::run::RunContext& context_;
};

} // namespace update::wizard
