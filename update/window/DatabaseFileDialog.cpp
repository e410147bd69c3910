#include "update/window/DatabaseFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace update::window {

QString initialFolder(const std::string& databaseField) {
    const QString text = QString::fromStdString(databaseField);
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        return QString();
    }
    return slash == 0 ? QStringLiteral("/") : text.left(slash);
}

std::optional<std::string> chooseDatabaseFile(QWidget* owner, const std::string& databaseField) {
    QFileDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("fdb"));
    dialog.setNameFilters(
        {QString::fromUtf8(kDatabaseFileFilter), QString::fromUtf8(kAllFilesFilter)});
    const QString folder = initialFolder(databaseField);
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        dialog.setDirectory(folder);
    }
    dialog.selectFile(QString());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath().toStdString();
}

} // namespace update::window
