#pragma once

// The application object of the window and its generic error box (caption "Ошибка", error
// icon, the error's own text). The window's handlers catch their errors themselves and show
// them here (TfrmUpdate::handle); notify() catches whatever else would leave the event loop,
// as a last resort, since unwinding through the toolkit's frames leaves its state behind.

#include <QApplication>
#include <functional>
#include <string>

namespace update::window {

class UpdateApplication : public QApplication {
public:
    UpdateApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows the generic error box; tests replace it to see what it would show.
    std::function<void(const std::string& text)> showGenericError;
};

// The text shown for an error that is no std::exception.
inline constexpr const char* kUnknownError = "Неизвестная ошибка";

// The generic error box, owned by the active window when there is one.
void showGenericErrorBox(const std::string& text);

// Shows the error in the application's generic error box (UpdateApplication::showGenericError,
// or the box itself when the application is of another kind).
void showGenericError(const std::string& text);

} // namespace update::window
