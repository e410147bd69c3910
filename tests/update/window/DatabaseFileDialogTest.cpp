#include "update/window/DatabaseFileDialog.h"

#include "tests/support/TempDir.h"
#include "tests/update/window/ModalAnswer.h"

#include <QFileDialog>
#include <gtest/gtest.h>

namespace update::window {
namespace {

TEST(DatabaseFileDialog, InitialFolderIsTheFolderPartOfTheField) {
    EXPECT_EQ(initialFolder("/srv/db/cx.fdb"), "/srv/db");
    EXPECT_EQ(initialFolder("/cx.fdb"), "/");
    EXPECT_EQ(initialFolder("cx.fdb"), "");
    EXPECT_EQ(initialFolder(""), "");
}

TEST(DatabaseFileDialog, FiltersStartFolderAndTheFileChosen) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "cx.fdb", "x");
    QStringList filters;
    QString startFolder;
    windowtest::ModalAnswer answers;
    answers.onDialog = [&](QDialog& dialog) {
        auto& files = dynamic_cast<QFileDialog&>(dialog);
        EXPECT_EQ(files.objectName(), "OpenDialog");
        filters = files.nameFilters();
        startFolder = files.directory().absolutePath();
        files.selectFile(QString::fromStdString((dir / "cx.fdb").string()));
        static_cast<QDialog&>(files).accept(); // QFileDialog::accept, through the base
    };
    const auto chosen = chooseDatabaseFile(nullptr, (dir / "old.fdb").string());
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, (dir / "cx.fdb").string());
    EXPECT_EQ(filters, QStringList({"Файл базы данных (*.fdb)", "Все файлы (*)"}));
    EXPECT_EQ(startFolder.toStdString(), dir.str());

    answers.onDialog = [](QDialog& dialog) { dialog.reject(); };
    EXPECT_FALSE(chooseDatabaseFile(nullptr, "").has_value());
}

} // namespace
} // namespace update::window
