/*
 * Runs the wizard window: makes the application object, shows TfrmUpdate and runs the event loop
 * until it ends.
 */
#include "update/window/UpdateApplication.h"
#include "update/window/WindowOptions.h"
#include "update/window/uExecute.h"

#include <exception>
#include <iostream>

namespace update::window {

int runWindow(int argc, char** argv, const WindowOptions& options) {
    UpdateApplication application(argc, argv);
    try {
        TfrmUpdate window(options);
        window.show();
        const int status = application.exec();
        // A nonzero window status wins. After SIGTERM, 143 is returned instead of the loop's
        // status.
        return window.exitStatus() != 0 ? window.exitStatus() : status;
    } catch (const std::exception& error) {
        std::cerr << "update: " << error.what() << '\n';
        return 1;
    }
}

} // namespace update::window
