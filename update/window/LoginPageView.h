#pragma once

// The widgets of the login page tsUsrParams, laid out; the window binds them to the page's
// logic. OK is the page's default button (Enter), Cancel its cancel button (Escape).

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace update::window {

class LoginPageView : public QWidget {
public:
    explicit LoginPageView(QWidget* parent = nullptr);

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
