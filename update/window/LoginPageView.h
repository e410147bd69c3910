#pragma once

// The widgets of the login page tsUsrParams, laid out; the window binds them to the page's
// logic. OK is the page's default button (Enter), Cancel its cancel button (Escape).

#include "update/window/StateBinding.h"
#include "update/wizard/LoginPage.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace update::window {

class LoginPageView : public QWidget {
public:
    explicit LoginPageView(QWidget* parent = nullptr);

    // Connects the widgets' events to the page's handlers, each run through dispatch after the
    // user's input has been copied into the page.
    void bind(wizard::LoginPage& page, const Dispatch& dispatch);
    // Shows the page's state.
    void showState(const wizard::LoginPage& page);
    // Copies the user's input into the page.
    void collect(wizard::LoginPage& page) const;

    QLabel* Label2;
    QComboBox* ComboBoxUser;
    QLabel* LabeledEditParolLabel;
    QLineEdit* LabeledEditParol;
    QLabel* Label1;
    QComboBox* ComboBoxGroup;
    QPushButton* ButtonOK;
    QPushButton* ButtonCancel;
};

} // namespace update::window
