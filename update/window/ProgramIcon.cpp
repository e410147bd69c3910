#include "update/window/ProgramIcon.h"

#include <QString>

// The resource's registration lives in this static library; naming it here links it in.
static void registerProgramIcon() {
    Q_INIT_RESOURCE(program_icon);
}

namespace update::window {

QIcon programIcon() {
    [[maybe_unused]] static const bool registered = (registerProgramIcon(), true);
    QIcon icon(QStringLiteral(":/icons/korvel-update.svg"));
    // Without an engine for SVG the icon has no sizes at all.
    return icon.availableSizes().isEmpty() && icon.pixmap(16, 16).isNull() ? QIcon() : icon;
}

} // namespace update::window
