#pragma once

// The editor of a connection string's parameters, in place of the data-link dialog: the
// parameter list as a table of names and values, in the list's order, repeated names kept,
// followed by the keys the provider knows that the string lacks (DataLinkParameters.h). Rows
// can be added, changed and removed; the value of a "Password" row is masked. The text form of the
// list carries neither a
// ";" in a value nor a "=" or ";" in a name, so such a row is refused with a message and the
// dialog stays open.

#include <QDialog>
#include <QStyledItemDelegate>
#include <optional>
#include <string>

class QPushButton;
class QTableWidget;

namespace update::window {

class DataLinkDialog : public QDialog {
    Q_OBJECT

public:
    // Shows the parameters of the connection string `text`.
    DataLinkDialog(const std::string& text, QWidget* parent = nullptr);

    // The connection string of the table: its rows as "Name=Value" joined by ";" (rows without
    // a value that were not in the string, and rows whose name and value are both empty, are
    // left out), or the reason why the table cannot be one. Unchanged rows give the text the
    // dialog was opened on.
    struct Result {
        std::string text;
        std::string error; // empty when text is valid
        int row = -1;      // the row refused
        int column = -1;
    };
    Result connectionString() const;

    // Adds an empty row after the current one (at the end when none is current) and starts
    // editing its name.
    void addRow();
    // Removes the current row.
    void removeRow();

    QTableWidget* table() const { return table_; }

    void accept() override;

private:
    std::string original_;
    QTableWidget* table_;
    QPushButton* add_;
    QPushButton* remove_;
    bool changed_ = false;
};

// Shows and edits the value of a password row masked.
class MaskingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Whether the cell is the value of a password row.
    static bool masked(const QModelIndex& index);
    // The text the cell shows: one "*" per character of a password value.
    static QString shownText(const QModelIndex& index);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// Opens the dialog on `text`, owned by `owner`; returns the edited connection string, or `text`
// itself when the dialog is cancelled.
std::string editConnectionString(QWidget* owner, const std::string& text);

// Whether a parameter of this name holds a password (names compared as the list compares them).
bool isPasswordName(const QString& name);

} // namespace update::window
