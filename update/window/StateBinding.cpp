/*
 * Copies the wizard's widget states into Qt widgets and the user's input back. The show functions
 * block the widget's signals while they work and change only properties that differ, so showing a
 * state does not re-fire handlers or reset text that is already right. The collect functions copy
 * back only what the user can change.
 */
#include "update/window/StateBinding.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

namespace update::window {

namespace {

// The explicit length converts every byte of the string.
QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void showPresence(QWidget* widget, bool enabled, bool visible) {
    widget->setEnabled(enabled);
    // setVisible is called only when the widget's own hidden flag disagrees with the wanted
    // visibility.
    if (widget->isHidden() == visible) {
        widget->setVisible(visible);
    }
}

} // namespace

void showControl(QWidget* widget, const wizard::ControlState& state) {
    const QString caption = fromUtf8(state.caption);
    // Only labels and buttons take the caption; any other widget gets just enabled and visible.
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(caption);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(caption);
    }
    showPresence(widget, state.enabled, state.visible);
}

void showCheck(QCheckBox* box, const wizard::CheckState& state) {
    const QSignalBlocker blocker(box);
    box->setText(fromUtf8(state.caption));
    box->setChecked(state.checked);
    showPresence(box, state.enabled, state.visible);
}

void showEdit(QLineEdit* edit, const wizard::EditState& state) {
    const QSignalBlocker blocker(edit);
    const QString text = fromUtf8(state.text);
    // Setting identical text would move the cursor to the end, so the text is set only when it
    // differs.
    if (edit->text() != text) {
        edit->setText(text);
    }
    showPresence(edit, state.enabled, state.visible);
}

void showCombo(QComboBox* box, const wizard::ComboState& state) {
    const QSignalBlocker blocker(box);
    if (box->isEditable() != state.editable) {
        box->setEditable(state.editable);
    }
    QStringList items;
    for (const std::string& item : state.items) {
        items.push_back(fromUtf8(item));
    }
    QStringList shown;
    for (int i = 0; i < box->count(); ++i) {
        shown.push_back(box->itemText(i));
    }
    // The list is rebuilt only when its texts differ; the same ["a", "b"] leaves the box
    // untouched.
    if (shown != items) {
        box->clear();
        box->addItems(items);
    }
    // An index outside the items shows no selection; for example, itemIndex 3 with two items gives
    // -1.
    const bool valid =
        state.itemIndex >= 0 && static_cast<std::size_t>(state.itemIndex) < state.items.size();
    box->setCurrentIndex(valid ? state.itemIndex : -1);
    // The edit text is set after the index, because setCurrentIndex replaces an editable box's
    // text with the item's text.
    if (state.editable) {
        const QString text = fromUtf8(state.text);
        if (box->currentText() != text) {
            box->setEditText(text);
        }
    }
    showPresence(box, state.enabled, state.visible);
}

void collectCheck(const QCheckBox* box, wizard::CheckState& state) {
    state.checked = box->isChecked();
}

void collectEdit(const QLineEdit* edit, wizard::EditState& state) {
    state.text = edit->text().toStdString();
}

void collectCombo(const QComboBox* box, wizard::ComboState& state) {
    const int index = box->currentIndex();
    const QString text = box->currentText();
    state.text = text.toStdString();
    // Typing in an editable box keeps the old current index. With item 1 "srv1" selected and
    // "srv2" typed, itemIndex becomes -1 and text becomes "srv2".
    state.itemIndex = index >= 0 && box->itemText(index) == text ? index : -1;
}

} // namespace update::window
