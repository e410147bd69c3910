/*
 * Checks how pipe-separated filter text becomes the file dialog's name filters, and how the
 * database file dialog is set up and what it returns. ModalAnswer hands the modal dialog to a
 * callback that records its filters, start folder and suffix, types a file name and accepts. A
 * second run rejects the dialog, and the result must then be empty.
 */
#include "update/window/DatabaseFileDialog.h"

#include "tests/support/TempDir.h"
#include "tests/update/window/ModalAnswer.h"

#include <QFileDialog>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace update::window {
namespace {

TEST(DatabaseFileDialog, FilterTextsAsTheDialogShowsThem) {
    // Each "caption|patterns" pair becomes one filter. A caption that already shows its patterns
    // is kept as is, "*.*" becomes "*", and the ';' between patterns becomes a space.
    EXPECT_EQ(nameFilters("Файл базы данных (*.fdb)|*.fdb|Все файлы|*.*"),
              QStringList({"Файл базы данных (*.fdb)", "Все файлы (*)"}));
    EXPECT_EQ(nameFilters("Базы|*.fdb;*.gdb"), QStringList({"Базы (*.fdb *.gdb)"}));
    EXPECT_TRUE(nameFilters("").isEmpty());
}

TEST(DatabaseFileDialog, FiltersStartFolderAndTheFileChosen) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "cx.fdb", "x");
    wizard::OpenFileRequest request;
    request.defaultExtension = "*.fdb";
    request.filter = "Файл базы данных (*.fdb)|*.fdb|Все файлы|*.*";
    request.initialFolder = dir.str() + "/";
    QStringList filters;
    QString startFolder;
    QString suffix;
    windowtest::ModalAnswer answers;
    answers.onDialog = [&](QDialog& dialog) {
        auto& files = dynamic_cast<QFileDialog&>(dialog);
        EXPECT_EQ(files.objectName(), "OpenDialog");
        filters = files.nameFilters();
        startFolder = files.directory().absolutePath();
        suffix = files.defaultSuffix();
        // What the administrator types into the dialog's file name field.
        files.findChild<QLineEdit*>("fileNameEdit")->setText("cx.fdb");
        // The values are captured before accepting, because the dialog closes on accept.
        static_cast<QDialog&>(files).accept(); // QFileDialog::accept, through the base
    };
    const auto chosen = chooseDatabaseFile(nullptr, request);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, (dir / "cx.fdb").string());
    EXPECT_EQ(filters, QStringList({"Файл базы данных (*.fdb)", "Все файлы (*)"}));
    EXPECT_EQ(startFolder.toStdString(), dir.str());
    // The request gives "*.fdb", but the dialog's default suffix comes out as "fdb", without the
    // "*.".
    EXPECT_EQ(suffix, "fdb");

    answers.onDialog = [](QDialog& dialog) { dialog.reject(); };
    EXPECT_FALSE(chooseDatabaseFile(nullptr, request).has_value());
}

} // namespace
} // namespace update::window
