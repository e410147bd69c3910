/*
 * Small widget helpers: a starred password field, the dots-per-inch scale factor, and a combo box
 * that runs a hook before its list opens.
 */
#include "update/window/Widgets.h"

#include <QLineEdit>
#include <QWidget>
#include <algorithm>

namespace update::window {

void makePasswordField(QLineEdit* edit) {
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
}

double screenScale(const QWidget* widget) {
    // 144 dpi gives 1.5, while 72 dpi is clamped up to 1.
    return std::max(1.0, widget->logicalDpiY() / 96.0);
}

void DropDownComboBox::showPopup() {
    if (beforeDropDown) {
        beforeDropDown();
    }
    QComboBox::showPopup();
}

} // namespace update::window
