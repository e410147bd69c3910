#pragma once

// What the command line of `update` gives the window.

#include <string>

namespace update::window {

struct WindowOptions {
    // --package: the release folder that holds updcfg.xml and its files (with or without a
    // trailing '/'); empty: found as run::findReleaseFolder says, else asked for.
    std::string packageFolder;
    // The switch LOGCHECKERROR (also --log-check-errors).
    bool logCheckErrors = false;
};

// Runs the wizard window until it closes. argc and argv are the program's (the application
// object takes its own options from them). Returns the program's exit status: 0 when the window
// was closed, 128 + the signal's number when SIGINT or SIGTERM ended it, 1 when the window
// cannot be made (the reason on standard error).
int runWindow(int argc, char** argv, const WindowOptions& options);

} // namespace update::window
