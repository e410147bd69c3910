#pragma once

// The open-file dialog of the database page's browse button (OpenDialog).

#include <QString>
#include <optional>
#include <string>

class QWidget;

namespace update::window {

// The filters of the dialog, the database files first.
inline constexpr const char* kDatabaseFileFilter = "Файл базы данных (*.fdb)";
inline constexpr const char* kAllFilesFilter = "Все файлы (*)";

// The folder the dialog starts in: the folder part of the database field's text (empty when
// it names none).
QString initialFolder(const std::string& databaseField);

// Asks for an existing database file, starting in the folder of `databaseField`; the full path
// of the file chosen, or nothing when the dialog is cancelled.
std::optional<std::string> chooseDatabaseFile(QWidget* owner, const std::string& databaseField);

} // namespace update::window
