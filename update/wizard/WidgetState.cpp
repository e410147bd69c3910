/*
 * Keeps a combo box's itemIndex and text in line with its items when the page's logic selects,
 * searches or empties it.
 */
#include "update/wizard/WidgetState.h"

#include "platform/text/Text.h"

namespace update::wizard {

void ComboState::select(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) {
        itemIndex = -1;
        text.clear();
        return;
    }
    itemIndex = index;
    text = items[static_cast<std::size_t>(index)];
}

int ComboState::indexOf(std::string_view itemText) const {
    // Both sides are upper-cased by the locale for each comparison, so "abc" finds "ABC"; when
    // items repeat, the first one wins.
    const std::string wanted = platform::text::localeUpper(itemText);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (platform::text::localeUpper(items[i]) == wanted) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void ComboState::clearItems() {
    items.clear();
    itemIndex = -1;
    if (!editable) {
        text.clear();
    }
}

} // namespace update::wizard
