#pragma once

// The open-file dialog of the database page's browse button (OpenDialog).

#include "update/wizard/DatabasePage.h"

#include <QStringList>
#include <optional>
#include <string>

class QWidget;

namespace update::window {

// The filters of a filter text of the form "Description|patterns|Description|patterns" as the
// dialog shows them: "Description (patterns)" (a description that already ends with its
// patterns in brackets is kept as it is), and "*.*" as "*", which on this system also matches
// names without a dot.
QStringList nameFilters(const std::string& filter);

// Asks for an existing file as the database page requests it (filters, default extension,
// initial folder); the full path of the file chosen, or nothing when the dialog is cancelled.
std::optional<std::string> chooseDatabaseFile(QWidget* owner,
                                              const wizard::OpenFileRequest& request);

} // namespace update::window
