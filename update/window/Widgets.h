#pragma once

// Small helpers for making the window's widgets: every control gets its object name.

#include <QComboBox>
#include <QString>
#include <functional>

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

// A combo box that tells before its list drops down, so that the list can be filled first.
class DropDownComboBox : public QComboBox {
    Q_OBJECT

public:
    using QComboBox::QComboBox;

    std::function<void()> beforeDropDown;

    void showPopup() override;
};

} // namespace update::window
