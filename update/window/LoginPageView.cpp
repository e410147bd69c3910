/*
 * Builds the login page's widgets and lays them out as three rows of label and field, with the
 * buttons right-aligned below. It also wires them to the page's logic. bind, showState and collect
 * work as a cycle: the window shows the page's state, then a widget event copies every input back
 * with collect and runs the page's handler through dispatch.
 */
#include "update/window/LoginPageView.h"

#include "update/window/Widgets.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace update::window {

namespace {

// The lines a drop-down list of the page shows.
constexpr int kDropDownLines = 10;

} // namespace

LoginPageView::LoginPageView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tsUsrParams"));
    Label2 = named(new QLabel(QStringLiteral("Имя пользователя :"), this), "Label2");
    ComboBoxUser = named(new QComboBox(this), "ComboBoxUser");
    // Both boxes start non-editable; showCombo switches this when the page's state asks for an
    // editable box.
    ComboBoxUser->setEditable(false);
    ComboBoxUser->setMaxVisibleItems(kDropDownLines);
    LabeledEditParolLabel =
        named(new QLabel(QStringLiteral("Пароль :"), this), "LabeledEditParolLabel");
    LabeledEditParol = named(new QLineEdit(this), "LabeledEditParol");
    makePasswordField(LabeledEditParol);
    Label1 = named(new QLabel(QStringLiteral("Группа пользователей :"), this), "Label1");
    ComboBoxGroup = named(new QComboBox(this), "ComboBoxGroup");
    ComboBoxGroup->setEditable(false);
    ComboBoxGroup->setMaxVisibleItems(kDropDownLines);
    ButtonOK = named(new QPushButton(QStringLiteral("OK"), this), "ButtonOK");
    // Enter anywhere in the page presses OK.
    ButtonOK->setDefault(true);
    ButtonCancel = named(new QPushButton(QStringLiteral("Отмена"), this), "ButtonCancel");

    // Each label is tied to the field it names.
    Label2->setBuddy(ComboBoxUser);
    LabeledEditParolLabel->setBuddy(LabeledEditParol);
    Label1->setBuddy(ComboBoxGroup);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label2, 0, 0);
    grid->addWidget(ComboBoxUser, 0, 1);
    grid->addWidget(LabeledEditParolLabel, 1, 0);
    grid->addWidget(LabeledEditParol, 1, 1);
    grid->addWidget(Label1, 2, 0);
    grid->addWidget(ComboBoxGroup, 2, 1);
    // Column 1 takes all spare width, so the fields widen with the page. The empty row 3 takes
    // spare height, which keeps the fields at the top and the buttons at the bottom.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);
    auto* buttons = new QHBoxLayout;
    // The stretch comes first, so OK and Cancel sit at the right edge.
    buttons->addStretch(1);
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    grid->addLayout(buttons, 4, 0, 1, 2);

    // Tab moves down the fields, then to the buttons; labels are skipped because they take no
    // focus.
    setTabOrder(ComboBoxUser, LabeledEditParol);
    setTabOrder(LabeledEditParol, ComboBoxGroup);
    setTabOrder(ComboBoxGroup, ButtonOK);
    setTabOrder(ButtonOK, ButtonCancel);
}

void LoginPageView::bind(wizard::LoginPage& page, const Dispatch& dispatch) {
    // For a handler member pointer, on builds a slot that hands the work to dispatch. The page is
    // captured by reference, so it must outlive the view's connections. collect runs before the
    // handler, so the handler sees every field as the user left it, not only the one that fired.
    const auto on = [this, &page, dispatch](void (wizard::LoginPage::*handler)()) {
        return [this, &page, dispatch, handler] {
            dispatch([this, &page, handler] {
                collect(page);
                (page.*handler)();
            });
        };
    };
    // activated and textEdited fire only on the user's own input, not on the changes showState
    // makes. This keeps showing a state from re-entering the handlers.
    connect(ComboBoxUser, &QComboBox::activated, this, on(&wizard::LoginPage::ComboBoxUserChange));
    connect(LabeledEditParol, &QLineEdit::textEdited, this,
            on(&wizard::LoginPage::LabeledEditParolChange));
    connect(ComboBoxGroup, &QComboBox::activated, this,
            on(&wizard::LoginPage::ComboBoxGroupChange));
    connect(ButtonOK, &QPushButton::clicked, this, on(&wizard::LoginPage::ButtonOKClick));
    connect(ButtonCancel, &QPushButton::clicked, this, on(&wizard::LoginPage::ButtonCancelClick));
}

void LoginPageView::showState(const wizard::LoginPage& page) {
    showControl(Label2, page.Label2);
    showCombo(ComboBoxUser, page.ComboBoxUser);
    showEdit(LabeledEditParol, page.LabeledEditParol);
    showControl(Label1, page.Label1);
    showCombo(ComboBoxGroup, page.ComboBoxGroup);
    showControl(ButtonOK, page.ButtonOK);
    showControl(ButtonCancel, page.ButtonCancel);
}

// Only the three inputs carry data back; labels and buttons have nothing to collect.
void LoginPageView::collect(wizard::LoginPage& page) const {
    collectCombo(ComboBoxUser, page.ComboBoxUser);
    collectEdit(LabeledEditParol, page.LabeledEditParol);
    collectCombo(ComboBoxGroup, page.ComboBoxGroup);
}

} // namespace update::window
