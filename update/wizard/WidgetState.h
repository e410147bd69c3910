#pragma once

// The state of the widgets of a wizard page as the page's logic keeps it. A page holds one of
// these per widget, named after the widget; its handlers read and change them. A front end
// binds each widget to its state: it copies what the user did into the state before it calls
// the page's handler for that event, and after every handler it shows the whole state again
// (with its own change notifications held back, since the logic has run the handlers that a
// change it made calls for).

#include <string>
#include <string_view>
#include <vector>

namespace update::wizard {

// A label, a button: caption, enabled, visible.
struct ControlState {
    std::string caption;
    bool enabled = true;
    bool visible = true;
};

// A check box.
struct CheckState {
    std::string caption;
    bool checked = false;
    bool enabled = true;
    bool visible = true;
};

// A one-line edit field.
struct EditState {
    std::string text;
    bool enabled = true;
    bool visible = true;
};

// A combo box: a list of items with one selected (itemIndex, -1 for none) and the text shown.
// A choose-only box (editable false) shows the selected item, or nothing; an editable one
// shows any text typed, which need not be an item. tag is the box's own mark (the server list
// keeps "enumerated" there).
struct ComboState {
    std::vector<std::string> items;
    int itemIndex = -1;
    std::string text;
    bool editable = false;
    bool enabled = true;
    bool visible = true;
    int tag = 0;

    // Selects the item at index and shows its text; -1 (or an index outside the items)
    // selects none and empties the text.
    void select(int index);
    // Index of the first item equal to text, the locale's letter case ignored; -1 when none.
    int indexOf(std::string_view itemText) const;
    // Empties the items and the selection; the text of an editable box stays.
    void clearItems();
};

} // namespace update::wizard
