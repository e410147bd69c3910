#include "tests/update/window/SampleSiteWindow.h"

#include "platform/db/ConnectionString.h"
#include "tools/sample-site/SampleSite.h"
#include "tools/sample-site/SampleStandIns.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <stdexcept>

namespace windowtest {

namespace fs = std::filesystem;

namespace {

// findChild searches all descendants. A missing name, or a widget of another type, yields null,
// and the throw makes the test fail with the name instead of dereferencing null.
template <typename T> T& widget(QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) {
        throw std::runtime_error(std::string("no widget ") + name);
    }
    return *found;
}

} // namespace

SampleSiteWindow::SampleSiteWindow(const std::string& standIn, const std::string& samplePackage,
                                   const testsupport::FirebirdServer* server)
    : runtimeEnv("XDG_RUNTIME_DIR", testsupport::privateFolder(temp / "run")),
      registryEnv("UPDATE_REGISTRY_DIR", (temp / "site/registry").string()),
      tempEnv("TEMP", (temp / "tmp").string()),
      site(tools::samplesite::siteFolders((temp / "site").string())),
      package((temp / "package").string() + "/") {
    // TEMP names temp/tmp, so that folder has to exist before anything under test writes there.
    fs::create_directories(temp / "site/db");
    fs::create_directories(temp / "tmp");
    if (server == nullptr) {
        tools::samplesite::createSampleDatabase(site.database);
    } else {
        // The file is named after the temporary folder, so sites sharing one server each get their
        // own file: a temp folder named abc gives dataFolder/abc.fdb.
        site.database = server->dataFolder() + "/" + temp.path().filename().string() + ".fdb";
        site.connection = server->connectionString(site.database);
        tools::samplesite::SampleOptions options;
        options.sqlPassword = server->password();
        tools::samplesite::createSampleDatabase(server->location(site.database), options);
    }
    // This comes after the server branch, so the registry receives the final database and
    // connection.
    tools::samplesite::writeSampleRegistry(site);
    tools::samplesite::installStandIns(site, standIn);
    fs::copy(samplePackage, temp / "package", fs::copy_options::recursive);
}

std::string SampleSiteWindow::registry() const {
    return testsupport::readFile(site.registry + "HKLM.reg");
}

std::string SampleSiteWindow::scalar(const std::string& sql) const {
    auto connection = platform::db::openConnection(site.connection);
    auto rows = connection->query(sql);
    // An empty result gives the text "<no row>" rather than failing, so a mismatch shows up in the
    // test's expected value.
    return rows->eof() ? "<no row>" : rows->text(0);
}

void choose(QWidget& window, const char* comboName, const QString& item) {
    auto& box = widget<QComboBox>(window, comboName);
    const int index = box.findText(item);
    if (index < 0) {
        throw std::runtime_error(std::string(comboName) + " has no item " + item.toStdString());
    }
    box.setCurrentIndex(index);
    // setCurrentIndex does not emit activated, and emits nothing at all when the index is already
    // current. Emitting activated by hand reaches the handlers a user's choice would reach.
    emit box.activated(index);
}

void type(QWidget& window, const char* editName, const QString& text) {
    auto& edit = widget<QLineEdit>(window, editName);
    edit.selectAll();
    // The held text is removed by a key event, so the field's edit signals fire just as they would
    // for a user.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClicks(&edit, text);
}

void click(QWidget& window, const char* buttonName) {
    QTest::mouseClick(&widget<QAbstractButton>(window, buttonName), Qt::LeftButton);
}

} // namespace windowtest
