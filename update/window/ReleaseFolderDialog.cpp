/*
 * Runs a modal folder dialog drawn by Qt. An accepted folder is turned into an absolute, cleaned
 * path with a trailing delimiter; a cancel or an empty selection gives nothing.
 */
#include "update/window/ReleaseFolderDialog.h"

#include "platform/os/Os.h"
#include "update/run/LoadConfiguration.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace update::window {

std::optional<std::string> chooseReleaseFolder(QWidget* owner, const std::string& startFolder) {
    QFileDialog dialog(owner, QString::fromUtf8(kReleaseFolderCaption));
    dialog.setObjectName(QStringLiteral("ReleaseFolderDialog"));
    // Qt's own dialog is used because the options below, listing files by a name filter while in
    // Directory mode, take effect there.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    // With ShowDirsOnly off, the filter lists updcfg.xml files beside the folders.
    dialog.setOption(QFileDialog::ShowDirsOnly, false);
    dialog.setNameFilter(QString::fromLatin1(run::kConfigFileName));
    const QString start = QString::fromStdString(startFolder);
    // The start folder is used only if it exists as a folder; otherwise the dialog opens in its
    // default place.
    if (!start.isEmpty() && QFileInfo(start).isDir()) {
        dialog.setDirectory(start);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    // The dialog accepts folders only (a file shown in it cannot be chosen).
    const QFileInfo chosen(dialog.selectedFiles().constFirst());
    // cleanPath removes "." and ".." parts and doubled slashes; for example "/a/b/../c" becomes
    // "/a/c", and the delimiter then makes it "/a/c/".
    return platform::os::withTrailingDelimiter(
        QDir::cleanPath(chosen.absoluteFilePath()).toStdString());
}

} // namespace update::window
