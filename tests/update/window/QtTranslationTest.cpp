/*
 * Checks that Qt's own texts come out in Russian: the application reports the translation as
 * loaded, the window's question and information boxes show Russian buttons, and so do the database
 * file dialog and the release folder dialog. Every test is skipped when the translation file is
 * not installed. The fixture points UPDATE_REGISTRY_DIR at a temporary folder for each test.
 * ModalAnswer answers the boxes and closes the dialogs after recording their names and button
 * captions.
 */
#include "update/window/QtTranslation.h"

#include "tests/support/TempDir.h"
#include "tests/update/window/ModalAnswer.h"
#include "update/window/DatabaseFileDialog.h"
#include "update/window/ReleaseFolderDialog.h"
#include "update/window/UpdateApplication.h"
#include "update/window/WindowHost.h"
#include "update/window/uExecute.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace update::window {
namespace {

// The captions of a file dialog's buttons, without their shortcut marks.
std::vector<std::string> dialogButtons(QDialog& dialog) {
    // Only the first button box found is read; a dialog without one gives an empty list.
    std::vector<std::string> captions;
    if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
        for (QAbstractButton* button : box->buttons()) {
            captions.push_back(button->text().remove(QLatin1Char('&')).toStdString());
        }
    }
    return captions;
}

class QtTranslationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the file Qt keeps its English texts, so every expectation below would fail. The
        // test is skipped instead.
        if (!QFile::exists(qtTranslationFile())) {
            GTEST_SKIP() << qtTranslationFile().toStdString()
                         << " is not installed (package qt6-translations-l10n): Qt's own "
                            "texts stay English";
        }
    }

    testsupport::TempDir registryDir;
    // Held for the fixture's lifetime, so whatever the window stores goes into the temporary
    // folder.
    testsupport::ScopedEnv registryEnv{"UPDATE_REGISTRY_DIR", registryDir.str()};
};

TEST_F(QtTranslationTest, TheApplicationLoadedQtsRussianTexts) {
    // The test program must run under an UpdateApplication; otherwise the cast gives null and the
    // test stops here.
    auto* application = dynamic_cast<UpdateApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    EXPECT_TRUE(application->translated());
}

TEST_F(QtTranslationTest, TheConfirmationAnswersDaOrNet) {
    TfrmUpdate window{WindowOptions{}};
    window.show();
    windowtest::ModalAnswer answers;
    // Each call returns only after ModalAnswer has answered its box with the default button, so
    // both boxes are recorded by the time the assertions run.
    window.host().confirm("Перед обновлением рекомендуется создать резервную копию базы "
                          "данных.\r\nПродолжить обновление?",
                          false);
    window.host().showInformation("Обновление данных завершено", true);
    ASSERT_EQ(answers.boxes().size(), 2u);
    // Yes comes before No because ModalAnswer records buttons in that fixed order.
    EXPECT_EQ(answers.boxes()[0].buttons, std::vector<std::string>({"Да", "Нет"}));
    EXPECT_EQ(answers.boxes()[1].buttons, std::vector<std::string>({"OK"}));
}

// The browse dialog of the database page and the release folder's dialog.
TEST_F(QtTranslationTest, TheFileDialogsSpeakRussian) {
    testsupport::TempDir folder;
    struct Dialog {
        const char* name;
        std::function<void()> open;
        std::vector<std::string> buttons;
    };
    const Dialog dialogs[] = {
        {"OpenDialog",
         [&] {
             wizard::OpenFileRequest request;
             request.filter = "Файл базы данных (*.fdb)|*.fdb|Все файлы|*.*";
             request.initialFolder = folder.str() + "/";
             // The chosen file is ignored; only the dialog's object name and button captions are
             // checked.
             chooseDatabaseFile(nullptr, request);
         },
         {"Открыть", "Отмена"}},
        {"ReleaseFolderDialog",
         [&] { chooseReleaseFolder(nullptr, folder.str()); },
         {"Выбрать", "Отмена"}},
    };
    for (const Dialog& dialog : dialogs) {
        std::vector<std::string> seen;
        QString name;
        // A fresh ModalAnswer for each dialog, so each timer and callback end with their own loop
        // pass.
        windowtest::ModalAnswer answers;
        answers.onDialog = [&](QDialog& shown) {
            name = shown.objectName();
            seen = dialogButtons(shown);
            shown.reject();
        };
        dialog.open();
        EXPECT_EQ(name.toStdString(), dialog.name);
        EXPECT_EQ(seen, dialog.buttons) << dialog.name;
    }
}

} // namespace
} // namespace update::window
