#pragma once

// The widgets of the database page tsBaseSelect, laid out; the window binds them to the page's
// logic.

#include "update/window/StateBinding.h"
#include "update/wizard/DatabasePage.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace update::window {

class DropDownComboBox;

class DatabasePageView : public QWidget {
public:
    explicit DatabasePageView(QWidget* parent = nullptr);

    // Connects the widgets' events to the page's handlers, each run through dispatch after the
    // user's input has been copied into the page.
    void bind(wizard::DatabasePage& page, const Dispatch& dispatch);
    // Shows the page's state.
    void showState(const wizard::DatabasePage& page);
    // Copies the user's input into the page.
    void collect(wizard::DatabasePage& page) const;

    QLabel* lDBType;
    QComboBox* cbDBType;
    QCheckBox* cbForDB;
    QLabel* lUserName;
    QLineEdit* eUserName;
    QLabel* lPassword;
    QLineEdit* ePassword;
    QLabel* lServerName;
    DropDownComboBox* cbServerName;
    QLabel* lForDB;
    QLineEdit* eForDB;
    QPushButton* btnFileDB;
    QPushButton* btnConfigConnection;
    QPushButton* btnCheckConnection;
};

} // namespace update::window
