/*
 * Sends errors that would escape event handling to a generic error box. notify() catches them and
 * passes the text to showGenericError(). That function calls the application's replaceable hook if
 * it can, and otherwise shows the box itself, centred on boxOwner().
 */
#include "update/window/UpdateApplication.h"

#include "update/run/Host.h"
#include "update/window/ProgramIcon.h"
#include "update/window/QtTranslation.h"
#include "update/window/WindowHost.h"

#include <QMessageBox>
#include <exception>

namespace update::window {

QWidget* boxOwner() {
    if (QWidget* active = QApplication::activeWindow()) {
        return active;
    }
    // The cast gives null when there is no application or it is of another kind. mainWindow is a
    // QPointer, so it reads null once the window is gone and the box then has no owner.
    auto* application = dynamic_cast<UpdateApplication*>(QCoreApplication::instance());
    return application != nullptr ? application->mainWindow.data() : nullptr;
}

void showGenericErrorBox(const std::string& text) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(run::kErrorCaption), boxText(text),
                    QMessageBox::Ok, boxOwner());
    box.setObjectName(QStringLiteral("errorBox"));
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

void showGenericError(const std::string& text) {
    // The box itself is used when the hook is empty or the application is not an
    // UpdateApplication.
    if (auto* application = dynamic_cast<UpdateApplication*>(QCoreApplication::instance());
        application != nullptr && application->showGenericError) {
        application->showGenericError(text);
        return;
    }
    showGenericErrorBox(text);
}

UpdateApplication::UpdateApplication(int& argc, char** argv)
    : QApplication(argc, argv), showGenericError(&showGenericErrorBox) {
    translated_ = installQtTranslation(*this);
    setWindowIcon(programIcon());
    // The window manager finds the desktop entry, and with it the icon, by this name.
    setDesktopFileName(QString::fromLatin1(kProgramIconName));
}

bool UpdateApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showGenericError(error.what());
    } catch (...) {
        showGenericError(kUnknownError);
    }
    // Returning true after a caught error marks the event as handled, so the exception never
    // unwinds through Qt's frames.
    return true;
}

} // namespace update::window
