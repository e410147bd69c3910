/*
 * Holds the database page's widget state and its handlers. The chosen type lays out the page from
 * kLayouts. BuildConnectionString turns the fields into the ConnParams list, and
 * ApplyConnectionString reads a string back into the fields. btnCheckConnectionClick opens a
 * connection through the context's factory and then makes the login page reachable. Each edit
 * handler calls hideLaterPages, so after any change the later pages stay hidden until a check
 * succeeds again. ConnParams persists between builds: items the fields do not own are only filled
 * when missing, so values edited in the data-link dialog survive.
 */
#include "update/wizard/DatabasePage.h"

#include "platform/text/Text.h"
#include "update/run/StartUp.h"

#include <cctype>
#include <exception>

namespace update::wizard {
namespace {

using update::run::WizardPage;

// Types are compared with the chosen item by exact equality, so an item in any other letter case
// gets no layout and no type-specific connection items.
constexpr const char* kFirebird = "FIREBIRD";
constexpr const char* kMsSql = "MSSQL";
constexpr const char* kOracle = "ORACLE";

// The layout of the page for one database type.
struct TypeLayout {
    const char* type;
    const char* forDbCaption; // cbForDB's caption; nullptr: the box is hidden
    int forDbOnChange;        // cbForDB on a change of type: 1 ticked, 0 not, -1 as it was
    const char* forDbLabel;   // lForDB's caption
    bool serverShown;         // lServerName and cbServerName
    bool serverEditable;      // cbServerName takes typed names
    bool browseShown;         // btnFileDB made visible and enabled
};

// layoutOf searches by name, so the order here does not matter. A type without an entry leaves the
// controls laid out as they were.
constexpr TypeLayout kLayouts[] = {
    {kFirebird, "Локальный сервер базы данных", 1, "Файл базы данных:", true, false, true},
    {kMsSql, "Использовать учетные сведения ОС Windows", 0, "Имя базы данных:", true, true, false},
    {kOracle, nullptr, -1, "Сетевой сервис:", false, false, false},
};

// Gives nullptr for an unknown type and for the empty string chosenType returns when nothing is
// selected.
const TypeLayout* layoutOf(const std::string& type) {
    for (const TypeLayout& layout : kLayouts) {
        if (type == layout.type) {
            return &layout;
        }
    }
    return nullptr;
}

// The folder part of a path, with its trailing delimiter ("/" or "\"); empty when none.
std::string folderPart(const std::string& path) {
    // For example, "C:\db\cx.fdb" gives "C:\db\" and "cx.fdb" gives "".
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

// No type is chosen at first, and PrevDBTypeIndex equals -1, so the first real selection counts as
// a change. The type-dependent controls start disabled until cbDBTypeChange enables them.
DatabasePage::DatabasePage(update::run::RunContext& context) : context_(context) {
    lDBType.caption = "Тип базы данных:";
    for (const char* type : update::run::kDatabaseTypeList) {
        cbDBType.items.emplace_back(type);
    }
    cbDBType.itemIndex = -1;
    PrevDBTypeIndex = cbDBType.itemIndex;
    cbForDB.enabled = false;
    lUserName = {"Имя пользователя:", false, true};
    eUserName.enabled = false;
    lPassword = {"Пароль:", false, true};
    ePassword.enabled = false;
    lServerName = {"Имя сервера:", false, true};
    cbServerName.enabled = false;
    lForDB.enabled = false;
    eForDB.enabled = false;
    btnFileDB = {"Обзор...", false, true};
    btnConfigConnection = {"Дополнительно...", true, true};
    btnCheckConnection = {"Выбрать", true, true};
}

std::string DatabasePage::chosenType() const {
    // An index of -1 or one past the list gives the empty string.
    if (cbDBType.itemIndex < 0 ||
        static_cast<std::size_t>(cbDBType.itemIndex) >= cbDBType.items.size()) {
        return {};
    }
    return cbDBType.items[static_cast<std::size_t>(cbDBType.itemIndex)];
}

void DatabasePage::hideLaterPages() {
    update::run::Host& host = context_.host;
    host.setPageEnabled(WizardPage::UsrParams, false);
    host.setPageTabVisible(WizardPage::UsrParams, false);
    host.setPageTabVisible(WizardPage::Update, false);
}

void DatabasePage::cbDBTypeChange() {
    const std::string type = chosenType();
    const TypeLayout* layout = layoutOf(type);
    // Only a real change of type clears ConnParams and the database field; choosing the same type
    // again keeps what was entered.
    if (cbDBType.itemIndex != PrevDBTypeIndex) {
        ConnParams.Clear();
        // A value of -1, as for Oracle, keeps the checkbox state, since the box is hidden there.
        if (layout != nullptr && layout->forDbOnChange >= 0) {
            cbForDB.checked = layout->forDbOnChange == 1;
        }
        eForDB.text.clear();
    }
    btnConfigConnection.enabled = true;
    btnCheckConnection.enabled = true;
    for (bool* enabled : {&cbForDB.enabled, &lUserName.enabled, &eUserName.enabled,
                          &lPassword.enabled, &ePassword.enabled, &lServerName.enabled,
                          &cbServerName.enabled, &lForDB.enabled, &eForDB.enabled}) {
        *enabled = true;
    }
    if (layout != nullptr) {
        applyLayout(type);
    }
    // This has to follow the enabling loop, which enabled the server and account fields
    // unconditionally; cbForDBClick disables the ones the checkbox rules out.
    cbForDBClick();
    // This is updated last, so the next change is compared with this selection.
    PrevDBTypeIndex = cbDBType.itemIndex;
    hideLaterPages();
}

void DatabasePage::applyLayout(const std::string& type) {
    // The result is dereferenced, so callers pass only a type that layoutOf found; cbDBTypeChange
    // checks this.
    const TypeLayout& layout = *layoutOf(type);
    cbForDB.visible = layout.forDbCaption != nullptr;
    if (layout.forDbCaption != nullptr) {
        cbForDB.caption = layout.forDbCaption;
    }
    lForDB.caption = layout.forDbLabel;
    lServerName.visible = layout.serverShown;
    cbServerName.visible = layout.serverShown;
    // Editability is set only while the server is shown; a hidden server combo keeps its earlier
    // setting.
    if (layout.serverShown) {
        cbServerName.editable = layout.serverEditable;
    }
    if (layout.browseShown) {
        btnFileDB.visible = true;
        btnFileDB.enabled = true;
    } else {
        // The browse button is only disabled here, not hidden, so after Firebird it stays visible
        // but inactive.
        btnFileDB.enabled = false;
    }
}

void DatabasePage::cbForDBClick() {
    const std::string type = chosenType();
    // For example, Firebird with the local-server box ticked needs no server name, and MSSQL with
    // Windows credentials needs no user or password.
    const bool serverEnabled = !(type == kFirebird && cbForDB.checked);
    lServerName.enabled = serverEnabled;
    cbServerName.enabled = serverEnabled;
    const bool accountEnabled = !(type == kMsSql && cbForDB.checked);
    lUserName.enabled = accountEnabled;
    eUserName.enabled = accountEnabled;
    lPassword.enabled = accountEnabled;
    ePassword.enabled = accountEnabled;
    hideLaterPages();
}

void DatabasePage::eUserNameChange() {
    hideLaterPages();
}
void DatabasePage::ePasswordChange() {
    hideLaterPages();
}
void DatabasePage::cbServerNameChange() {
    hideLaterPages();
}
void DatabasePage::eForDBChange() {
    hideLaterPages();
}

// Each setter runs the matching change handler, so a value set by code also hides the later pages,
// just like typing.
void DatabasePage::setUserName(const std::string& text) {
    eUserName.text = text;
    eUserNameChange();
}

void DatabasePage::setPassword(const std::string& text) {
    ePassword.text = text;
    ePasswordChange();
}

void DatabasePage::setForDB(const std::string& text) {
    eForDB.text = text;
    eForDBChange();
}

void DatabasePage::setForDBChecked(bool checked) {
    cbForDB.checked = checked;
    cbForDBClick();
}

void DatabasePage::setCredentials() {
    ConnParams.SetValue("User Id", eUserName.text);
    ConnParams.SetValue("Password", ePassword.text);
    // Persist Security Info is "True" only when a password was entered.
    ConnParams.SetValue("Persist Security Info", ePassword.text.empty() ? "False" : "True");
}

// Values the fields own are always overwritten. Defaults are set only when missing, so the
// dialog's edits stay. For example, Firebird with the box unticked, server "srv" and file
// "C:\db\cx.fdb" gives Location "srv:C:\db\cx.fdb"; with it ticked, just the path.
std::string DatabasePage::BuildConnectionString() {
    connect::TValList& list = ConnParams;
    const auto setIfEmpty = [&list](const char* name, const char* value) {
        if (list.GetValue(name).empty()) {
            list.SetValue(name, value);
        }
    };
    const std::string type = chosenType();
    if (type == kFirebird) {
        setIfEmpty("Provider", "LCPI.IBProvider.2");
        setCredentials();
        list.SetValue("Location",
                      cbForDB.checked ? eForDB.text : cbServerName.text + ":" + eForDB.text);
        setIfEmpty("ctype", "WIN1251");
        setIfEmpty("auto_commit", "True");
        setIfEmpty("unicode_mode", "False");
        setIfEmpty("unicode_stmt", "False");
    } else if (type == kMsSql) {
        setIfEmpty("Provider", "SQLOLEDB.1");
        // Windows credentials drop User Id and Password and force Persist Security Info to False;
        // unticked, Integrated Security is removed so the account is used.
        if (cbForDB.checked) {
            list.RemoveValue("User Id");
            list.RemoveValue("Password");
            setIfEmpty("Integrated Security", "SSPI");
            list.SetValue("Persist Security Info", "False");
        } else {
            list.RemoveValue("Integrated Security");
            setCredentials();
        }
        list.SetValue("Data Source", cbServerName.text);
        list.SetValue("Initial Catalog", eForDB.text);
        setIfEmpty("Use Procedure for Prepare", "1");
        setIfEmpty("Auto Translate", "True");
        setIfEmpty("Packet Size", "4096");
        setIfEmpty("Use Encryption for Data", "False");
        setIfEmpty("Tag with column collation when possible", "False");
    } else if (type == kOracle) {
        setIfEmpty("Provider", "OraOLEDB.Oracle.1");
        setCredentials();
        list.SetValue("Data Source", eForDB.text);
    }
    // For an unknown type no items are added; the list's current text is returned.
    return list.BuildText();
}

void DatabasePage::ApplyConnectionString(const std::string& text) {
    ConnParams.ParseText(text);
    const std::string type = chosenType();
    if (type == kFirebird) {
        setUserName(ConnParams.GetValue("User Id"));
        setPassword(ConnParams.GetValue("Password"));
        const std::string location = ConnParams.GetValue("Location");
        // The whole location is first taken as a local file; the split below corrects this when a
        // server part is found.
        setForDB(location);
        setForDBChecked(true);
        // Examples: "srv:/var/db/cx.fdb" becomes server "srv", file "/var/db/cx.fdb", unticked.
        // "C:\db\cx.fdb" stays local with the full path. "srv:C:\db\cx.fdb" becomes remote because
        // the rest holds a colon.
        const auto colon = location.find(':');
        if (colon != std::string::npos) {
            const std::string server = location.substr(0, colon);
            const int index = cbServerName.indexOf(server);
            // Once the list has been filled (tag set), an unknown server selects -1; before that,
            // the name is appended so that it can be selected.
            if (index >= 0 || cbServerName.tag != 0) {
                cbServerName.select(index);
            } else {
                cbServerName.items.push_back(server);
                cbServerName.select(static_cast<int>(cbServerName.items.size()) - 1);
            }
            const std::string rest = location.substr(colon + 1);
            // A drive letter is one letter; a longer name before the colon is a server, also
            // when the path on it has no drive ("srv:/var/db/cx.fdb").
            const bool driveLetter =
                server.size() == 1 && std::isalpha(static_cast<unsigned char>(server[0])) != 0;
            if (rest.find(':') != std::string::npos || !driveLetter) {
                setForDB(rest);
                setForDBChecked(false);
            } else {
                // A drive letter is not a server: the selection made above is cleared and the box
                // stays ticked.
                cbServerName.select(-1);
            }
        }
    } else if (type == kMsSql) {
        if (ConnParams.GetValue("Integrated Security") == "SSPI") {
            setForDBChecked(true);
        } else {
            setForDBChecked(false);
            setUserName(ConnParams.GetValue("User Id"));
            setPassword(ConnParams.GetValue("Password"));
        }
        cbServerName.text = ConnParams.GetValue("Data Source");
        // The server text comes straight from the string; itemIndex is -1 when the list lacks it.
        cbServerName.itemIndex = cbServerName.indexOf(cbServerName.text);
        cbServerNameChange();
        setForDB(ConnParams.GetValue("Initial Catalog"));
    } else if (type == kOracle) {
        setUserName(ConnParams.GetValue("User Id"));
        setPassword(ConnParams.GetValue("Password"));
        setForDB(ConnParams.GetValue("Data Source"));
    }
}

void DatabasePage::FillServerList() {
    cbServerName.clearItems();
    try {
        // The list is cleared before collecting, so a failure leaves only the names found before
        // it.
        collectKnownServers(serverSources, cbServerName.items);
    } catch (...) {
        // The servers found so far stay; a list that cannot be read costs only its names.
    }
}

void DatabasePage::cbServerNameDropDown() {
    // The tag marks a list already filled. It is set only when names were found, so an empty
    // result is retried on the next drop-down.
    if (cbServerName.tag != 0) {
        return;
    }
    const std::string remembered = cbServerName.text;
    FillServerList();
    if (!cbServerName.items.empty()) {
        cbServerName.tag = 1;
    }
    if (!cbServerName.editable) {
        // In a fixed list, the text shown before refilling is selected again, or -1 when the new
        // list lacks it.
        cbServerName.select(cbServerName.indexOf(remembered));
    }
}

OpenFileRequest DatabasePage::fileRequest() const {
    // The dialog starts in the folder of the current database path.
    return {"*.fdb", "Файл базы данных (*.fdb)|*.fdb|Все файлы|*.*", "", folderPart(eForDB.text)};
}

void DatabasePage::btnFileDBClick() {
    if (!openFileDialog) {
        return;
    }
    const std::optional<std::string> chosen = openFileDialog(fileRequest());
    if (chosen) {
        setForDB(*chosen);
    }
}

void DatabasePage::btnConfigConnectionClick() {
    // The string is built before the dialog check, so ConnParams reflects the fields either way. A
    // result equal to the input, as on Cancel, changes nothing and keeps the later pages as they
    // were.
    const std::string text = BuildConnectionString();
    if (!dataLinkDialog) {
        return;
    }
    const std::string result = dataLinkDialog(text);
    if (result == text) {
        return;
    }
    ApplyConnectionString(result);
    hideLaterPages();
}

void DatabasePage::btnCheckConnectionClick() {
    const std::string text = BuildConnectionString();
    update::run::TBaseState& state = context_.UpdaterState;
    // The run state takes the string and credentials before the connection is tried, so a failed
    // attempt leaves them stored too.
    state.SelectedConnectionString = text;
    state.DbUserName = eUserName.text;
    state.DbPassword = ePassword.text;
    context_.DatabaseType = platform::text::asciiUpper(chosenType());
    // An open earlier connection is closed first, so each check starts fresh.
    if (Con && Con->connected()) {
        Con->close();
    }
    try {
        Con = context_.factory->open(text);
    } catch (const std::exception& e) {
        // On failure, Con is left empty, the error is shown with kConnectionErrorPrefix, and the
        // login page stays hidden.
        Con.reset();
        context_.host.showError(std::string(kConnectionErrorPrefix) + e.what(), true);
        return;
    }
    update::run::Host& host = context_.host;
    // Only a successful open enables the login page, shows its tab and makes it the active page.
    host.setPageEnabled(WizardPage::UsrParams, true);
    host.setPageTabVisible(WizardPage::UsrParams, true);
    host.setActivePage(WizardPage::UsrParams);
}

} // namespace update::wizard
