#pragma once

// The folder dialog that asks for the release folder when neither the program's folder nor the
// current folder holds updcfg.xml.

#include <optional>
#include <string>

class QWidget;

namespace update::window {

// Its caption.
inline constexpr const char* kReleaseFolderCaption =
    "Выберите папку обновления (с файлом updcfg.xml)";

// Asks for a folder, starting in startFolder; folders are shown with their updcfg.xml, so that
// the release folder can be recognised. The folder chosen (absolute, with a trailing '/'), or
// nothing when the dialog is cancelled.
std::optional<std::string> chooseReleaseFolder(QWidget* owner, const std::string& startFolder);

} // namespace update::window
