#pragma once

// The icon of the program: the window's icon, and in the icon theme the icon of its desktop
// entry (both korvel-update). It is an SVG drawing, drawn by Qt's SVG icon engine (package
// libqt6svg6) at every size the window manager asks for.

#include <QIcon>

namespace update::window {

// The name of the icon in the icon theme and of the desktop entry (korvel-update.desktop).
inline constexpr const char* kProgramIconName = "korvel-update";

// The icon built into the program (the same drawing that the package installs into the
// hicolor theme); a null icon when Qt cannot draw SVG.
QIcon programIcon();

} // namespace update::window
