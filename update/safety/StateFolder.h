#pragma once

// The folder of the updater's own state (run journals): $UPDATE_STATE_DIR when set, else
// /var/lib/korvel/update/ for root, else $XDG_STATE_HOME/korvel/update/ (or
// ~/.local/state/korvel/update/). It is private to the user: mode 0700.

#include <string>

namespace update::safety {

// The state folder, with a trailing '/'; not made.
std::string stateFolder();

// The state folder, made with mode 0700 (its missing parents too) when missing, and made private
// when others could read it. Throws std::runtime_error naming the folder when it cannot be made
// or is not a folder of this user that only the user can write.
std::string prepareStateFolder();

} // namespace update::safety
