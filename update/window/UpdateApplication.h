#pragma once

// The application object of the window and its generic error box (caption "Ошибка", error
// icon, the error's own text). It speaks Russian in Qt's own texts too (QtTranslation.h) and
// gives every window the program's icon. The window's handlers catch their errors themselves and
// show them here (TfrmUpdate::handle); notify() catches whatever else would leave the event loop,
// as a last resort, since unwinding through the toolkit's frames leaves its state behind.

#include <QApplication>
#include <QPointer>
#include <functional>
#include <string>

namespace update::window {

class UpdateApplication : public QApplication {
public:
    UpdateApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the generic error box; tests replace it to see what it would show.
    std::function<void(const std::string& text)> showGenericError;

    // The main window, owner of the boxes that have no active window to sit on.
    QPointer<QWidget> mainWindow;

    // Whether Qt's Russian catalogue was installed (qtbase_ru.qm was found).
    bool translated() const { return translated_; }

private:
    bool translated_ = false;
};

// The text shown for an error that is no std::exception.
inline constexpr const char* kUnknownError = "Неизвестная ошибка";

// The window a box without an owner of its own is centred on: the active window, else the main
// window; none before the main window exists.
QWidget* boxOwner();

// The generic error box, centred on boxOwner().
void showGenericErrorBox(const std::string& text);

// Shows the error in the application's generic error box (UpdateApplication::showGenericError,
// or the box itself when the application is of another kind).
void showGenericError(const std::string& text);

} // namespace update::window
