// window_screenshots FOLDER: walks the wizard window on a sample site made in a temporary folder
// and saves a PNG of each state into FOLDER: the database page for each type, the login page,
// the plan, and the finished run with the run log unfolded. Message boxes are answered as a
// user would. Run by scripts/screenshots on Qt's offscreen platform (or under xvfb).

#include "tests/update/window/ModalAnswer.h"
#include "tests/update/window/SampleSiteWindow.h"
#include "update/window/UpdateApplication.h"
#include "update/window/uExecute.h"

#include <QLineEdit>
#include <QPixmap>
#include <QTest>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

namespace {

using namespace windowtest;

void save(QWidget& window, const std::string& folder, const char* name) {
    QApplication::processEvents();
    const std::string path = folder + "/" + name + ".png";
    if (!window.grab().save(QString::fromStdString(path))) {
        throw std::runtime_error("cannot write " + path);
    }
    std::cout << path << '\n';
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    update::window::UpdateApplication application(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: window_screenshots FOLDER\n";
        return 2;
    }
    const std::string folder = argv[1];
    try {
        SampleSiteWindow sample(STAND_IN, SAMPLE_PACKAGE_DIR);
        update::window::TfrmUpdate window(update::window::WindowOptions{sample.package, false});
        window.show();
        ModalAnswer answers;
        save(window, folder, "database-page");
        choose(window, "cbDBType", "MSSQL");
        type(window, "eUserName", "sa");
        type(window, "eForDB", "CATALEX");
        save(window, folder, "database-mssql");
        choose(window, "cbDBType", "ORACLE");
        type(window, "eForDB", "CATALEX");
        save(window, folder, "database-oracle");
        choose(window, "cbDBType", "FIREBIRD");
        type(window, "eUserName", "SYSDBA");
        type(window, "ePassword", "masterkey");
        type(window, "eForDB", QString::fromStdString(sample.site.database));
        save(window, folder, "database-firebird");
        click(window, "btnCheckConnection");
        choose(window, "ComboBoxUser", "ADMIN");
        type(window, "LabeledEditParol", "admin");
        save(window, folder, "login-page");
        click(window, "ButtonOK");
        save(window, folder, "update-plan");
        answers.answer(QMessageBox::Yes);
        click(window, "bbExecute");
        click(window, "sbDetails");
        save(window, folder, "update-finished");
        window.close();
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "window_screenshots: " << error.what() << '\n';
        return 1;
    }
}
