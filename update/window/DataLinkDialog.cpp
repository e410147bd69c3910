/*
 * Edits a connection string as a two-column table of parameter names and values. The constructor
 * splits the text into rows with wizard::dataLinkParameters and records on each name cell whether
 * that parameter came from the string. A MaskingDelegate stars out the value of any row named
 * PASSWORD. Every edit, added row or removed row sets changed_. connectionString() then rebuilds
 * the text through wizard::dataLinkConnectionString; while changed_ is false it hands back the
 * opened text untouched. accept() keeps the dialog open on a refused row and moves to the
 * offending cell, and editConnectionString runs the whole show-and-read cycle.
 */
#include "update/window/DataLinkDialog.h"

#include "update/window/Widgets.h"
#include "update/wizard/DataLinkParameters.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace update::window {

namespace {

constexpr int kNameColumn = 0;
constexpr int kValueColumn = 1;
// Whether the row's parameter was in the string (or was added by the administrator).
constexpr int kPresentRole = Qt::UserRole + 1;

// Passing the length explicitly converts exactly text.size() bytes, so the conversion does not
// stop at the first NUL byte.
QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// The whole name is upper-cased before comparing, so "Password" and "password" both match, while "
// Password" with a leading space does not.
bool isPasswordName(const QString& name) {
    return name.toUpper() == QStringLiteral("PASSWORD");
}

// The decision reads the name cell of the same row, so renaming a row to or from Password changes
// how its value is drawn. This is why the itemChanged handler repaints the viewport.
bool MaskingDelegate::masked(const QModelIndex& index) {
    return index.column() == kValueColumn &&
           isPasswordName(index.sibling(index.row(), kNameColumn).data().toString());
}

// One "*" per character, so "secret" shows as "******" and the length of the password stays
// visible.
QString MaskingDelegate::shownText(const QModelIndex& index) {
    const QString text = index.data().toString();
    return masked(index) ? QString(text.size(), QLatin1Char('*')) : text;
}

void MaskingDelegate::initStyleOption(QStyleOptionViewItem* option,
                                      const QModelIndex& index) const {
    // The base class fills the option first; only the drawn text is replaced, and the item keeps
    // the real value.
    QStyledItemDelegate::initStyleOption(option, index);
    if (masked(index)) {
        option->text = shownText(index);
    }
}

QWidget* MaskingDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // Only a QLineEdit editor of a masked cell is turned into a password field; any other editor
    // is returned as created.
    if (auto* edit = qobject_cast<QLineEdit*>(editor); edit != nullptr && masked(index)) {
        makePasswordField(edit);
    }
    return editor;
}

DataLinkDialog::DataLinkDialog(const std::string& text, QWidget* parent)
    : QDialog(parent), original_(text) {
    setObjectName(QStringLiteral("DataLinkDialog"));
    setWindowTitle(QStringLiteral("Свойства подключения"));
    table_ = named(new QTableWidget(0, 2, this), "tblParams");
    table_->setHorizontalHeaderLabels({QStringLiteral("Имя"), QStringLiteral("Значение")});
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->setVisible(false);
    table_->setSelectionBehavior(QAbstractItemView::SelectItems);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The delegate is parented to the table, so it is destroyed along with the table.
    table_->setItemDelegate(new MaskingDelegate(table_));

    // The string's items, then the keys its provider knows that it lacks (offered empty; an
    // empty row that was not in the string stays out of the result).
    const std::vector<wizard::DataLinkParameter> rows = wizard::dataLinkParameters(text);
    table_->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i);
        auto* name = new QTableWidgetItem(fromUtf8(rows[i].name));
        // Stored so that connectionString() can hand each row's origin to
        // dataLinkConnectionString.
        name->setData(kPresentRole, rows[i].present);
        table_->setItem(row, kNameColumn, name);
        table_->setItem(row, kValueColumn, new QTableWidgetItem(fromUtf8(rows[i].value)));
    }
    table_->resizeColumnToContents(kNameColumn);
    // Connected only after the fill loop, so filling the table does not count as a change and an
    // untouched dialog returns original_.
    connect(table_, &QTableWidget::itemChanged, this, [this] {
        changed_ = true;
        table_->viewport()->update(); // a renamed row may become masked or unmasked
    });

    add_ = named(new QPushButton(QStringLiteral("Добавить"), this), "btnAddParam");
    remove_ = named(new QPushButton(QStringLiteral("Удалить"), this), "btnRemoveParam");
    connect(add_, &QPushButton::clicked, this, &DataLinkDialog::addRow);
    connect(remove_, &QPushButton::clicked, this, &DataLinkDialog::removeRow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("dataLinkButtons"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &DataLinkDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &DataLinkDialog::reject);

    auto* rowButtons = new QHBoxLayout;
    rowButtons->addWidget(add_);
    rowButtons->addWidget(remove_);
    rowButtons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_, 1);
    layout->addLayout(rowButtons);
    layout->addWidget(buttons);
    resize(520, 360);
}

void DataLinkDialog::addRow() {
    // With row 2 current the new row goes in at 3; with no current row it is appended at the end.
    const int row = table_->currentRow() < 0 ? table_->rowCount() : table_->currentRow() + 1;
    table_->insertRow(row);
    auto* name = new QTableWidgetItem;
    // Marked present so that a row the administrator adds is treated like one from the string.
    name->setData(kPresentRole, true);
    table_->setItem(row, kNameColumn, name);
    table_->setItem(row, kValueColumn, new QTableWidgetItem);
    // Set here because inserting an empty row does not emit itemChanged from a cell edit.
    changed_ = true;
    table_->setCurrentCell(row, kNameColumn);
    table_->editItem(table_->item(row, kNameColumn));
}

void DataLinkDialog::removeRow() {
    const int row = table_->currentRow();
    // With no current row nothing is removed, and changed_ stays as it was.
    if (row < 0) {
        return;
    }
    table_->removeRow(row);
    changed_ = true;
}

DataLinkDialog::Result DataLinkDialog::connectionString() const {
    Result result;
    // Returning original_ as it was avoids rebuilding the string, which could change its
    // formatting when nothing was edited.
    if (!changed_) {
        result.text = original_;
        return result;
    }
    std::vector<wizard::DataLinkParameter> rows;
    for (int row = 0; row < table_->rowCount(); ++row) {
        const QTableWidgetItem* nameItem = table_->item(row, kNameColumn);
        const QTableWidgetItem* valueItem = table_->item(row, kValueColumn);
        const QString name = nameItem != nullptr ? nameItem->text() : QString();
        const QString value = valueItem != nullptr ? valueItem->text() : QString();
        const bool present = nameItem != nullptr && nameItem->data(kPresentRole).toBool();
        // A row empty in both columns is skipped without an error, such as an added row that was
        // never filled in.
        if (name.isEmpty() && value.isEmpty()) {
            continue;
        }
        // Clears text so that a refused result never carries a partial string, and records the
        // cell so that accept() can select it.
        const auto refuse = [&](int column, const QString& message) {
            result.text.clear();
            result.error = message.toStdString();
            result.row = row;
            result.column = column;
            return result;
        };
        if (name.isEmpty()) {
            return refuse(kNameColumn,
                          QStringLiteral("Не задано имя параметра в строке %1.").arg(row + 1));
        }
        // Either character would break the Name=Value;Name=Value form that the rows are joined
        // into.
        if (name.contains(QLatin1Char('=')) || name.contains(QLatin1Char(';'))) {
            return refuse(kNameColumn,
                          QStringLiteral("Имя параметра \"%1\" содержит \"=\" или \";\": строка "
                                         "подключения не может передать такое имя.")
                              .arg(name));
        }
        // Only ";" is refused in a value; an "=" in a value is let through.
        if (value.contains(QLatin1Char(';'))) {
            return refuse(kValueColumn,
                          QStringLiteral("Значение параметра \"%1\" содержит \";\": строка "
                                         "подключения не может передать такое значение.")
                              .arg(name));
        }
        // The fourth field is whether the name is a password name, as isPasswordName decides.
        rows.push_back({name.toStdString(), value.toStdString(), present, isPasswordName(name)});
    }
    result.text = wizard::dataLinkConnectionString(rows);
    return result;
}

void DataLinkDialog::accept() {
    const Result result = connectionString();
    if (!result.error.empty()) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Ошибка"),
                        QString::fromStdString(result.error), QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("errorBox"));
        box.setDefaultButton(QMessageBox::Ok);
        box.exec();
        // Selects the refused cell after the message box closes, so the user lands on the cell to
        // correct.
        table_->setCurrentCell(result.row, result.column);
        return;
    }
    QDialog::accept();
}

// Cancelling returns text as given. Accepting rebuilds the string once more; accept() has already
// refused any invalid table, so the error is empty at that point.
std::string editConnectionString(QWidget* owner, const std::string& text) {
    DataLinkDialog dialog(text, owner);
    if (dialog.exec() != QDialog::Accepted) {
        return text;
    }
    return dialog.connectionString().text;
}

} // namespace update::window
