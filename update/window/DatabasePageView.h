#pragma once

// The widgets of the database page tsBaseSelect, laid out; the window binds them to the page's
// logic.

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace update::window {

class DatabasePageView : public QWidget {
public:
    explicit DatabasePageView(QWidget* parent = nullptr);

    QLabel* lDBType;
    QComboBox* cbDBType;
    QCheckBox* cbForDB;
    QLabel* lUserName;
    QLineEdit* eUserName;
    QLabel* lPassword;
    QLineEdit* ePassword;
    QLabel* lServerName;
    QComboBox* cbServerName;
    QLabel* lForDB;
    QLineEdit* eForDB;
    QPushButton* btnFileDB;
    QPushButton* btnConfigConnection;
    QPushButton* btnCheckConnection;
};

} // namespace update::window
