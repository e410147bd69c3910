#pragma once

// Binding widgets to the widget state that the pages' logic keeps (update/connect/WidgetState.h):
// the state shown in a widget (with the widget's own change signals held back, since the logic
// has already run what a change it made calls for), and what the user did copied back.

#include "update/wizard/WidgetState.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QWidget;

namespace update::window {

// Runs a handler of a page the way the window runs them all (TfrmUpdate::handle).
using Dispatch = std::function<void(const std::function<void()>&)>;

// A label or a button: caption, enabled, visible.
void showControl(QWidget* widget, const wizard::ControlState& state);
void showCheck(QCheckBox* box, const wizard::CheckState& state);
void showEdit(QLineEdit* edit, const wizard::EditState& state);
// Items, selection, the text of an editable box, editable, enabled, visible.
void showCombo(QComboBox* box, const wizard::ComboState& state);

void collectCheck(const QCheckBox* box, wizard::CheckState& state);
void collectEdit(const QLineEdit* edit, wizard::EditState& state);
// The selected item and the text shown; in an editable box a typed text that is not the
// selected item's selects none.
void collectCombo(const QComboBox* box, wizard::ComboState& state);

} // namespace update::window
