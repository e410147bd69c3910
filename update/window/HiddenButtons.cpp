/*
 * Opens the instruction file or the program folder with a DesktopOpener, which starts its launcher
 * detached with the target as its only argument. Both paths end in openOrTell, so a launcher that
 * fails to start is reported in the host's error box, naming the program and the target.
 * openInstruction first checks that the file exists.
 */
#include "update/window/HiddenButtons.h"

#include "platform/os/Os.h"
#include "update/run/Host.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace update::window {

namespace {

void openOrTell(run::Host& host, const DesktopOpener& opener, const std::string& target) {
    if (!opener.open(target)) {
        host.showError(
            "Не удалось запустить программу " + opener.program() + " для \"" + target + "\"", true);
    }
}

} // namespace

// startDetached does not wait for the launcher to finish; it returns false only when the process
// cannot be started.
bool DesktopOpener::open(const std::string& target) const {
    return QProcess::startDetached(QString::fromStdString(program_),
                                   {QString::fromStdString(target)});
}

void openInstruction(run::Host& host, const DesktopOpener& opener, const std::string& programFolder,
                     const std::string& infoFile) {
    // nativePath turns the name's folder delimiters into this platform's. The result is appended
    // to programFolder as it stands.
    const std::string path = programFolder + platform::os::nativePath(infoFile);
    if (!platform::os::fileExists(path)) {
        host.showError("Файл инструкции (" + path + ") не найден", true);
        return;
    }
    openOrTell(host, opener, path);
}

void openProgramFolder(run::Host& host, const DesktopOpener& opener,
                       const std::string& programFolder) {
    openOrTell(host, opener, programFolder);
}

} // namespace update::window
