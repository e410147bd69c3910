#include "update/window/DataLinkDialog.h"

#include "tests/update/window/ModalAnswer.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace update::window {
namespace {

QTableWidget& tableOf(QDialog& dialog) {
    return *dialog.findChild<QTableWidget*>("tblParams");
}

void setCell(QTableWidget& table, int row, int column, const QString& text) {
    table.item(row, column)->setText(text);
}

TEST(DataLinkDialog, ShowsTheListInOrderWithRepeatedNames) {
    DataLinkDialog dialog("Provider=LCPI.IBProvider.2;User Id=U;a=1;a=2;Password=secret");
    QTableWidget& table = tableOf(dialog);
    // The string's items, then the provider's keys it lacks.
    ASSERT_EQ(table.rowCount(), 5 + 6);
    EXPECT_EQ(table.item(0, 0)->text(), "Provider");
    EXPECT_EQ(table.item(2, 0)->text(), "a");
    EXPECT_EQ(table.item(3, 0)->text(), "a");
    EXPECT_EQ(table.item(3, 1)->text(), "2");
    EXPECT_EQ(table.item(5, 0)->text(), "Persist Security Info");
    EXPECT_EQ(table.item(5, 1)->text(), "");
    // Untouched, the dialog gives back the very text it was opened on.
    EXPECT_EQ(dialog.connectionString().text,
              "Provider=LCPI.IBProvider.2;User Id=U;a=1;a=2;Password=secret");
}

TEST(DataLinkDialog, PasswordValueIsMasked) {
    DataLinkDialog dialog("User Id=U;PASSWORD=secret");
    QTableWidget& table = tableOf(dialog);
    const auto shown = [&](int row) {
        return MaskingDelegate::shownText(table.model()->index(row, 1));
    };
    EXPECT_NE(dynamic_cast<MaskingDelegate*>(table.itemDelegate()), nullptr);
    // Row 0 offers the provider the string lacks.
    EXPECT_EQ(shown(1), "U");
    EXPECT_EQ(shown(2), "******");
}

TEST(DataLinkDialog, AddChangeAndRemoveRows) {
    DataLinkDialog dialog("Provider=SQLOLEDB.1;Data Source=SRV;Initial Catalog=CAT;X=");
    QTableWidget& table = tableOf(dialog);
    table.setCurrentCell(0, 0);
    dialog.addRow(); // after the current row
    setCell(table, 1, 0, "Mode");
    setCell(table, 1, 1, "Read");
    setCell(table, 2, 1, "SRV2");
    table.setCurrentCell(3, 0);
    dialog.removeRow();
    dialog.addRow(); // a row left empty is no parameter
    // A key the provider knows, given a value, joins the string.
    const QList<QTableWidgetItem*> timeout = table.findItems("Connect Timeout", Qt::MatchExactly);
    ASSERT_EQ(timeout.size(), 1);
    setCell(table, timeout[0]->row(), 1, "30");
    // "X" was in the string: it stays, empty.
    EXPECT_EQ(dialog.connectionString().text,
              "Provider=SQLOLEDB.1;Mode=Read;Data Source=SRV2;X=;Connect Timeout=30");
}

TEST(DataLinkDialog, RowsTheTextFormCannotCarryAreRefused) {
    struct Case {
        const char* name;
        const char* value;
        int column;
    };
    const Case cases[] = {
        {"Extended Properties", "a=1;b=2", 1}, {"A=B", "1", 0}, {"A;B", "1", 0}, {"", "1", 0}};
    for (const Case& c : cases) {
        DataLinkDialog dialog("Provider=SQLOLEDB.1");
        QTableWidget& table = tableOf(dialog);
        table.setCurrentCell(0, 0);
        dialog.addRow();
        setCell(table, 1, 0, QString::fromUtf8(c.name));
        setCell(table, 1, 1, QString::fromUtf8(c.value));
        const DataLinkDialog::Result result = dialog.connectionString();
        EXPECT_TRUE(result.text.empty()) << c.name;
        EXPECT_FALSE(result.error.empty()) << c.name;
        EXPECT_EQ(result.row, 1) << c.name;
        EXPECT_EQ(result.column, c.column) << c.name;
    }
}

// OK on a refused row shows the reason and keeps the dialog open; the row mended, OK gives the
// edited string. Cancel gives the string the dialog was opened on.
TEST(DataLinkDialog, RoundTripRefusalAndCancel) {
    const std::string text = "Provider=LCPI.IBProvider.2;Location=/db/cx.fdb";
    windowtest::ModalAnswer answers;
    int step = 0;
    answers.onDialog = [&](QDialog& dialog) {
        QTableWidget& table = tableOf(dialog);
        auto* ok =
            dialog.findChild<QDialogButtonBox*>("dataLinkButtons")->button(QDialogButtonBox::Ok);
        if (step == 0) {
            ++step;
            table.item(1, 1)->setText("/db/a;b.fdb");
            ok->click(); // refused: a box, the dialog stays
        } else if (step == 1) {
            ++step;
            table.item(1, 1)->setText("/db/new.fdb");
            ok->click();
        }
    };
    EXPECT_EQ(editConnectionString(nullptr, text),
              "Provider=LCPI.IBProvider.2;Location=/db/new.fdb");
    ASSERT_EQ(answers.boxes().size(), 1u);
    EXPECT_EQ(answers.boxes()[0].caption, "Ошибка");
    EXPECT_NE(answers.boxes()[0].text.find("Location"), std::string::npos);

    answers.onDialog = [&](QDialog& dialog) {
        tableOf(dialog).item(0, 1)->setText("SQLOLEDB.1");
        dialog.reject();
    };
    EXPECT_EQ(editConnectionString(nullptr, text), text);
}

} // namespace
} // namespace update::window
