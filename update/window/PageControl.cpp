/*
 * Keeps the pages in a QStackedWidget, with a matching row of checkable tab buttons in an
 * exclusive QButtonGroup. pages_, buttons_, the stack and the group ids all follow the order of
 * addPage, so one index picks a page, its button and its slot alike. Button clicks and direct
 * calls both go through setActivePageIndex, which emits activePageChanged only when the page
 * really changes.
 */
#include "update/window/PageControl.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace update::window {

namespace {

// A tab: a flat button that Enter presses as Space does.
class TabButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    // Return and Enter click an enabled tab the way Space does. On a disabled tab they fall
    // through to the default handling.
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isEnabled()) {
            click();
            event->accept();
            return;
        }
        QToolButton::keyPressEvent(event);
    }
};

} // namespace

PageControl::PageControl(QWidget* parent)
    : QWidget(parent), tabs_(new QHBoxLayout), stack_(new QStackedWidget(this)),
      group_(new QButtonGroup(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    tabs_->setContentsMargins(0, 0, 0, 0);
    tabs_->setSpacing(2);
    // The stretch is added first and buttons are inserted before it at their index, so the tabs
    // stay packed at the left.
    tabs_->addStretch(1);
    layout->addLayout(tabs_);
    layout->addWidget(stack_, 1);
    // Checking one tab unchecks the others.
    group_->setExclusive(true);
    connect(group_, &QButtonGroup::idClicked, this, [this](int index) {
        // Clicking the tab of the page already shown changes nothing and emits nothing.
        if (index != stack_->currentIndex()) {
            setActivePageIndex(index);
        }
    });
}

int PageControl::addPage(QWidget* page, const QString& caption) {
    // The index is the count before adding, so the first page gets 0 and each later page gets the
    // next number.
    const int index = count();
    auto* button = new TabButton(this);
    button->setObjectName(page->objectName() + "Tab");
    button->setText(caption);
    button->setCheckable(true);
    button->setAutoRaise(true); // flat
    // Tab focus only: the keyboard can reach a tab, but a mouse click does not move focus to it.
    button->setFocusPolicy(Qt::TabFocus);
    tabs_->insertWidget(index, button);
    // The button's id in the group is the page index, and idClicked hands that id back.
    group_->addButton(button, index);
    stack_->addWidget(page);
    pages_.push_back(page);
    buttons_.push_back(button);
    // The stack makes its first widget current on its own; checking the first button keeps the tab
    // row in step with it.
    if (index == 0) {
        button->setChecked(true);
    }
    return index;
}

QWidget* PageControl::page(int index) const {
    // at throws std::out_of_range for an index outside the pages.
    return pages_.at(static_cast<std::size_t>(index));
}

QToolButton* PageControl::tabButton(int index) const {
    return buttons_.at(static_cast<std::size_t>(index));
}

int PageControl::activePageIndex() const {
    return stack_->currentIndex();
}

void PageControl::setActivePageIndex(int index) {
    // The comparison must come before setCurrentIndex, which would otherwise make the two equal.
    const bool changed = index != stack_->currentIndex();
    stack_->setCurrentIndex(index);
    // Checking the button here keeps the tab row in step when the page is changed from code rather
    // than by a click.
    tabButton(index)->setChecked(true);
    if (changed) {
        emit activePageChanged(index);
    }
}

void PageControl::setTabVisible(int index, bool visible) {
    tabButton(index)->setVisible(visible);
}

bool PageControl::isTabVisible(int index) const {
    // isHidden reads the button's own flag, so the answer holds even while the page control itself
    // is not on screen.
    return !tabButton(index)->isHidden();
}

void PageControl::setPageEnabled(int index, bool enabled) {
    page(index)->setEnabled(enabled);
    tabButton(index)->setEnabled(enabled);
}

bool PageControl::isPageEnabled(int index) const {
    // WA_ForceDisabled is set only by an explicit setEnabled(false). A page disabled only because
    // a parent is disabled still counts as enabled.
    return !page(index)->testAttribute(Qt::WA_ForceDisabled);
}

} // namespace update::window
