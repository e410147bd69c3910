#pragma once

// Small helpers for making the window's widgets: every control gets its object name.

#include <QString>

class QLineEdit;
class QObject;
class QWidget;

namespace update::window {

// Gives the object its name and returns it.
template <typename T> T* named(T* object, const char* name) {
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// A password field: the text is shown as "*".
void makePasswordField(QLineEdit* edit);

// The factor from the 96 dots per inch of the window's design to the screen's resolution (at
// least 1).
double screenScale(const QWidget* widget);

} // namespace update::window
