// window_screenshots FOLDER: walks the wizard window on a sample site made in a temporary folder
// and saves a PNG of each state into FOLDER: the folder dialog that asks for the release folder,
// the database page for each type, the login page, the plan, the confirmation before the run,
// the box at its end, and the finished run with the run log unfolded. Message boxes are
// answered as a user would. Run by scripts/screenshots on Qt's offscreen platform, where the
// window is drawn without a frame (a box over it where it opens), and on an X server under a
// window manager, where each picture is taken from the screen: the window's frame and the
// boxes' placement as the window manager made them.

#include "tests/update/window/ModalAnswer.h"
#include "tests/update/window/SampleSiteWindow.h"
#include "update/run/ReleaseFolder.h"
#include "update/window/UpdateApplication.h"
#include "update/window/uExecute.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

using namespace windowtest;

// Pixels of the desktop kept around the window in a picture taken from the screen.
constexpr int kScreenMargin = 12;

bool onScreen() {
    return QGuiApplication::platformName() == QStringLiteral("xcb");
}

// Lets the window manager frame, place and draw a window that has just been shown.
void settle(QWidget& widget) {
    if (!QTest::qWaitForWindowExposed(&widget)) {
        throw std::runtime_error("the window was not shown on the screen");
    }
    QTest::qWait(onScreen() ? 400 : 0);
    QApplication::processEvents();
}

// The window, and the dialog over it if one is open: from the screen with the window manager's
// frames, or drawn by Qt with the dialog where it opened.
QPixmap picture(QWidget& window, QWidget* dialog) {
    if (onScreen()) {
        QRect area = window.frameGeometry();
        if (dialog != nullptr) {
            area |= dialog->frameGeometry();
        }
        area.adjust(-kScreenMargin, -kScreenMargin, kScreenMargin, kScreenMargin);
        area &= window.screen()->geometry();
        return window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    }
    QPixmap shot = window.grab();
    if (dialog != nullptr) {
        const QPixmap over = dialog->grab();
        const QPoint at = dialog->geometry().topLeft() - window.geometry().topLeft();
        QRect area = shot.rect() | QRect(at, over.size() / over.devicePixelRatio());
        QPixmap both(area.size() * shot.devicePixelRatio());
        both.setDevicePixelRatio(shot.devicePixelRatio());
        both.fill(Qt::transparent);
        QPainter painter(&both);
        painter.drawPixmap(-area.topLeft(), shot);
        painter.drawPixmap(at - area.topLeft(), over);
        return both;
    }
    return shot;
}

void save(QWidget& window, const std::string& folder, const char* name, QWidget* dialog = nullptr) {
    settle(dialog != nullptr ? *dialog : window);
    const std::string path = folder + "/" + name + ".png";
    if (!picture(window, dialog).save(QString::fromStdString(path))) {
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
        // Started without --package, from a folder that holds no release: the window asks.
        update::window::TfrmUpdate window(update::window::WindowOptions{});
        window.move(60, 60);
        window.show();
        settle(window);
        ModalAnswer answers;
        answers.onDialog = [&](QDialog& dialog) {
            save(window, folder, "release-folder", &dialog);
            // The administrator types the release folder and chooses it.
            dialog.findChild<QLineEdit*>("fileNameEdit")
                ->setText(QString::fromStdString(sample.package));
            static_cast<QDialog&>(dialog).accept();
        };
        const std::string start = (sample.temp / "site").string();
        window.resolveReleaseFolder({{}, start, start});
        answers.onDialog = nullptr;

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

        answers.onBox = [&](QMessageBox& box) {
            const char* name = box.objectName() == QStringLiteral("confirmationBox")
                                   ? "update-confirmation"
                                   : "update-done";
            save(window, folder, name, &box);
        };
        answers.answer(QMessageBox::Yes);
        click(window, "bbExecute");
        answers.onBox = nullptr;
        click(window, "sbDetails");
        save(window, folder, "update-finished");
        window.close();
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "window_screenshots: " << error.what() << '\n';
        return 1;
    }
}
