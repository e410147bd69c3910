#include "update/window/WindowOptions.h"

#include "platform/text/Messages.h"
#include "update/run/ExposedConnection.h"
#include "update/run/RegistryStoreCheck.h"
#include "update/run/ReleaseFolder.h"
#include "update/window/QtTranslation.h"
#include "update/window/UpdateApplication.h"
#include "update/window/uExecute.h"

#include <exception>
#include <iostream>

namespace update::window {

int runWindow(int argc, char** argv, const WindowOptions& options) {
    UpdateApplication application(argc, argv);
    if (!application.translated()) {
        std::cerr << "update: "
                  << platform::text::tr("%s cannot be read (package qt6-translations-l10n): Qt's "
                                        "own buttons and dialogs stay English",
                                        {qtTranslationFile().toStdString()})
                  << '\n';
    }
    // A registry store that cannot be read is told before the window starts: running as if it
    // were empty would lose the saved connection and the product's settings.
    if (const std::string refused = run::refusedRegistryStoreMessage(); !refused.empty()) {
        showGenericError(refused);
        return 1;
    }
    // Standard error only: the run log holds the run's own entries.
    if (const std::string warning = run::savedConnectionWarning(); !warning.empty()) {
        std::cerr << "update: " << warning << '\n';
    }
    try {
        TfrmUpdate window(options);
        window.show();
        window.resolveReleaseFolder(run::releaseFolderPlaces(options.packageFolder));
        const int status = application.exec();
        return window.exitStatus() != 0 ? window.exitStatus() : status;
    } catch (const std::exception& error) {
        std::cerr << "update: " << error.what() << '\n';
        return 1;
    }
}

} // namespace update::window
