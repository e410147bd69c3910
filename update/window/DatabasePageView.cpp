/*
 * Builds the widgets of the database page, giving each widget an object name that matches a field
 * of wizard::DatabasePage. bind() routes every user signal through dispatch; each signal first
 * copies the widgets' current input into the page (collect) and then calls the page's matching
 * handler. showState() writes the page's state back onto the widgets, so the page holds the logic
 * and the view only mirrors it. All widgets are children of this view and are laid out on one
 * grid.
 */
#include "update/window/DatabasePageView.h"

#include "update/window/Widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace update::window {

DatabasePageView::DatabasePageView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tsBaseSelect"));
    lDBType = named(new QLabel(QStringLiteral("Тип базы данных:"), this), "lDBType");
    cbDBType = named(new QComboBox(this), "cbDBType");
    cbDBType->setEditable(false);
    cbForDB = named(new QCheckBox(QStringLiteral("Локальный сервер базы данных"), this), "cbForDB");
    lUserName = named(new QLabel(QStringLiteral("Имя пользователя:"), this), "lUserName");
    eUserName = named(new QLineEdit(this), "eUserName");
    lPassword = named(new QLabel(QStringLiteral("Пароль:"), this), "lPassword");
    ePassword = named(new QLineEdit(this), "ePassword");
    makePasswordField(ePassword);
    lServerName = named(new QLabel(QStringLiteral("Имя сервера:"), this), "lServerName");
    cbServerName = named(new DropDownComboBox(this), "cbServerName");
    lForDB = named(new QLabel(QStringLiteral("Файл базы данных:"), this), "lForDB");
    eForDB = named(new QLineEdit(this), "eForDB");
    btnFileDB = named(new QPushButton(QStringLiteral("Обзор..."), this), "btnFileDB");
    btnConfigConnection =
        named(new QPushButton(QStringLiteral("Дополнительно..."), this), "btnConfigConnection");
    btnCheckConnection =
        named(new QPushButton(QStringLiteral("Выбрать"), this), "btnCheckConnection");
    // Being the default button lets Enter on the page press "Выбрать".
    btnCheckConnection->setDefault(true);

    // Buddies let each label's mnemonic move focus to its field.
    lDBType->setBuddy(cbDBType);
    lUserName->setBuddy(eUserName);
    lPassword->setBuddy(ePassword);
    lServerName->setBuddy(cbServerName);
    lForDB->setBuddy(eForDB);

    // Initial state: only the type list and the two buttons at the bottom can be used.
    for (QWidget* widget :
         std::initializer_list<QWidget*>{cbForDB, lUserName, eUserName, lPassword, ePassword,
                                         lServerName, cbServerName, lForDB, eForDB, btnFileDB}) {
        // Only the widgets listed here start disabled; cbDBType, btnConfigConnection and
        // btnCheckConnection are left enabled.
        widget->setEnabled(false);
    }

    auto* grid = new QGridLayout(this);
    grid->addWidget(lDBType, 0, 0);
    grid->addWidget(cbDBType, 0, 1);
    grid->addWidget(cbForDB, 0, 2, 1, 2);
    grid->addWidget(lUserName, 1, 0);
    grid->addWidget(eUserName, 1, 1);
    grid->addWidget(lPassword, 1, 2);
    grid->addWidget(ePassword, 1, 3);
    grid->addWidget(lServerName, 2, 0);
    grid->addWidget(cbServerName, 2, 1, 1, 3);
    grid->addWidget(lForDB, 3, 0);
    auto* file = new QHBoxLayout;
    file->setSpacing(8); // the field ends 8 pixels before the browse button
    file->addWidget(eForDB, 1);
    file->addWidget(btnFileDB);
    grid->addLayout(file, 3, 1, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnConfigConnection);
    buttons->addWidget(btnCheckConnection);
    // The stretching empty row 4 pushes the button row to the bottom of the page.
    grid->setRowStretch(4, 1);
    grid->addLayout(buttons, 5, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    // Tab order follows the grid from left to right and top to bottom, independent of the order in
    // which widgets were created.
    setTabOrder(cbDBType, cbForDB);
    setTabOrder(cbForDB, eUserName);
    setTabOrder(eUserName, ePassword);
    setTabOrder(ePassword, cbServerName);
    setTabOrder(cbServerName, eForDB);
    setTabOrder(eForDB, btnFileDB);
    setTabOrder(btnFileDB, btnConfigConnection);
    setTabOrder(btnConfigConnection, btnCheckConnection);
}

void DatabasePageView::bind(wizard::DatabasePage& page, const Dispatch& dispatch) {
    // on() turns a DatabasePage member function into a slot. page is captured by reference, so the
    // page must outlive these connections; dispatch is copied into each slot.
    const auto on = [this, &page, dispatch](void (wizard::DatabasePage::*handler)()) {
        return [this, &page, dispatch, handler] {
            dispatch([this, &page, handler] {
                // Collecting before the handler runs means the handler always sees what the user
                // has just typed or chosen.
                collect(page);
                (page.*handler)();
            });
        };
    };
    connect(cbDBType, &QComboBox::activated, this, on(&wizard::DatabasePage::cbDBTypeChange));
    connect(cbForDB, &QCheckBox::clicked, this, on(&wizard::DatabasePage::cbForDBClick));
    connect(eUserName, &QLineEdit::textEdited, this, on(&wizard::DatabasePage::eUserNameChange));
    connect(ePassword, &QLineEdit::textEdited, this, on(&wizard::DatabasePage::ePasswordChange));
    connect(eForDB, &QLineEdit::textEdited, this, on(&wizard::DatabasePage::eForDBChange));
    connect(cbServerName, &QComboBox::activated, this,
            on(&wizard::DatabasePage::cbServerNameChange));
    // Both picking a server from the list and typing a name call the same handler.
    connect(cbServerName, &QComboBox::editTextChanged, this,
            on(&wizard::DatabasePage::cbServerNameChange));
    connect(btnFileDB, &QPushButton::clicked, this, on(&wizard::DatabasePage::btnFileDBClick));
    connect(btnConfigConnection, &QPushButton::clicked, this,
            on(&wizard::DatabasePage::btnConfigConnectionClick));
    connect(btnCheckConnection, &QPushButton::clicked, this,
            on(&wizard::DatabasePage::btnCheckConnectionClick));
    // The list is filled (and shown again) before it drops down.
    cbServerName->beforeDropDown = on(&wizard::DatabasePage::cbServerNameDropDown);
}

void DatabasePageView::showState(const wizard::DatabasePage& page) {
    // Every widget, labels and buttons included, takes its state from the page field of the same
    // name.
    showControl(lDBType, page.lDBType);
    showCombo(cbDBType, page.cbDBType);
    showCheck(cbForDB, page.cbForDB);
    showControl(lUserName, page.lUserName);
    showEdit(eUserName, page.eUserName);
    showControl(lPassword, page.lPassword);
    showEdit(ePassword, page.ePassword);
    showControl(lServerName, page.lServerName);
    showCombo(cbServerName, page.cbServerName);
    showControl(lForDB, page.lForDB);
    showEdit(eForDB, page.eForDB);
    showControl(btnFileDB, page.btnFileDB);
    showControl(btnConfigConnection, page.btnConfigConnection);
    showControl(btnCheckConnection, page.btnCheckConnection);
}

void DatabasePageView::collect(wizard::DatabasePage& page) const {
    // Only the six input widgets are read back; labels and buttons carry no user input.
    collectCombo(cbDBType, page.cbDBType);
    collectCheck(cbForDB, page.cbForDB);
    collectEdit(eUserName, page.eUserName);
    collectEdit(ePassword, page.ePassword);
    collectCombo(cbServerName, page.cbServerName);
    collectEdit(eForDB, page.eForDB);
}

} // namespace update::window
