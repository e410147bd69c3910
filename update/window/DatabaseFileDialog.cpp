/*
 * Turns a "Description|patterns|…" filter text into Qt name filters and runs a non-native open
 * dialog restricted to existing files. The file chosen is returned as an absolute path, or nothing
 * when the dialog is cancelled.
 */
#include "update/window/DatabaseFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace update::window {

QStringList nameFilters(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Items are read in pairs; a trailing description without patterns is dropped. For example,
    // "Databases|*.fdb;*.gdb" gives "Databases (*.fdb *.gdb)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        QString patterns = parts[i + 1];
        patterns.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        if (description.endsWith(QLatin1Char(')')) && description.contains(QLatin1Char('('))) {
            filters.push_back(description);
        } else {
            filters.push_back(description + QStringLiteral(" (") + patterns + QLatin1Char(')'));
        }
    }
    return filters;
}

std::optional<std::string> chooseDatabaseFile(QWidget* owner,
                                              const wizard::OpenFileRequest& request) {
    QFileDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    QString suffix = QString::fromStdString(request.defaultExtension);
    // Strips leading "*" and "." so that "*.fdb" becomes "fdb", the bare suffix setDefaultSuffix
    // expects.
    while (suffix.startsWith(QLatin1Char('*')) || suffix.startsWith(QLatin1Char('.'))) {
        suffix.remove(0, 1);
    }
    dialog.setDefaultSuffix(suffix);
    dialog.setNameFilters(nameFilters(request.filter));
    const QString folder = QString::fromStdString(request.initialFolder);
    // The initial folder is applied only when it names an existing directory; otherwise the dialog
    // opens in its default directory.
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        dialog.setDirectory(folder);
    }
    dialog.selectFile(QString::fromStdString(request.fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath().toStdString();
}

} // namespace update::window
