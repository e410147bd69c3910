/*
 * Checks the update window on its own, without a sample database: its size and pages at start, its
 * icon, every control's kind and caption, keyboard order and Enter handling, the details panel's
 * heights, and how closing, signals and handler errors put the saved connection back into the
 * registry. WindowTest points UPDATE_REGISTRY_DIR at a temporary directory before its window is
 * built. Tests enable, show and activate pages through host(). They run code as a window handler
 * through handle(). ModalAnswer records any message boxes shown, so the boxes do not block.
 */
#include "update/window/uExecute.h"

#include "platform/registry/Registry.h"
#include "tests/support/TempDir.h"
#include "tests/update/window/ModalAnswer.h"
#include "update/run/RunContext.h"
#include "update/run/SavedConnection.h"
#include "update/run/StartUp.h"
#include "update/window/DatabasePageView.h"
#include "update/window/LoginPageView.h"
#include "update/window/PageControl.h"
#include "update/window/UpdateApplication.h"
#include "update/window/UpdatePageView.h"
#include "update/window/Widgets.h"
#include "update/window/WindowHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <stdexcept>

namespace update::window {
namespace {

using platform::registry::Root;

// registryDir, registryEnv and window are initialized in that order, so the registry directory
// variable is set before the window is constructed. Destruction runs in reverse: the window goes
// first, then the variable is reset, then the directory is removed.
class WindowTest : public ::testing::Test {
protected:
    WindowTest() { window.show(); }

    // Uses EXPECT rather than ASSERT, so a missing widget is reported by name while the test goes
    // on. In that case the function returns nullptr, which ControlsOfThePages checks for.
    template <typename T> T* find(const char* name) {
        T* widget = window.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Design pixel sizes are multiplied by the window's screen scale and rounded to the nearest
    // integer. At a scale of 1.5, for example, 592 becomes 888 and 198 becomes 297.
    int scaled(int pixels) const {
        return static_cast<int>(std::lround(pixels * screenScale(&window)));
    }

    std::string registryValue(const char* name) {
        std::string text;
        platform::registry::ReadRegBinary(Root::LocalMachine, run::kBdConnectionKey, name, text);
        return text;
    }

    testsupport::TempDir registryDir;
    testsupport::ScopedEnv registryEnv{"UPDATE_REGISTRY_DIR", registryDir.str()};
    TfrmUpdate window{WindowOptions{}};
};

TEST_F(WindowTest, WindowAtStart) {
    EXPECT_EQ(window.windowTitle(), "Обновление данных");
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    // The window has a fixed border, so its minimum and maximum sizes are equal.
    EXPECT_EQ(window.size(), QSize(scaled(592), scaled(198)));
    EXPECT_EQ(window.minimumSize(), window.maximumSize()); // fixed border

    struct Page {
        const char* name;
        const char* caption;
        bool tabVisible;
    };
    const Page pages[] = {{"tsBaseSelect", "Выбор базы", true},
                          {"tsUsrParams", "Выбор пользователя", false},
                          {"tsUpdate", "Обновление", false}};
    // Only the database page's tab is visible at start. The login page is also disabled, and the
    // first page is the active one.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(window.pcMain->page(i)->objectName(), pages[i].name);
        EXPECT_EQ(window.pcMain->tabButton(i)->text(), QString::fromUtf8(pages[i].caption));
        EXPECT_TRUE(window.pcMain->tabButton(i)->autoRaise()) << "flat tab " << i;
        EXPECT_EQ(window.pcMain->isTabVisible(i), pages[i].tabVisible) << pages[i].name;
    }
    EXPECT_EQ(window.pcMain->activePageIndex(), 0);
    EXPECT_FALSE(window.pcMain->isPageEnabled(1));
    EXPECT_TRUE(window.tsBaseSelect->isVisible());

    auto* types = find<QComboBox>("cbDBType");
    ASSERT_EQ(types->count(), 3);
    EXPECT_EQ(types->itemText(0), "FIREBIRD");
    EXPECT_EQ(types->itemText(1), "MSSQL");
    EXPECT_EQ(types->itemText(2), "ORACLE");
    // No database type is chosen at start. ControlsOfThePages shows the database fields disabled
    // in this state.
    EXPECT_EQ(types->currentIndex(), -1);
    EXPECT_FALSE(types->isEditable());
}

// The window shows the program's own icon, drawn from its SVG at the sizes window managers ask
// for; the application names its desktop entry, which carries the same icon.
TEST_F(WindowTest, TheProgramsOwnIcon) {
    // The icon is rendered at 16, 32 and 64 pixels. Each rendering must have the requested width
    // and be more than a third opaque, so at 32 pixels more than 341 of its 1024 pixels are drawn.
    // Its top-right pixel must stay fully transparent.
    for (const int side : {16, 32, 64}) {
        const QImage image = window.windowIcon().pixmap(side, side).toImage();
        ASSERT_FALSE(image.isNull()) << side;
        EXPECT_EQ(image.width(), side);
        // The database's blue and the badge's green are drawn; the corner stays clear.
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                drawn += image.pixelColor(x, y).alpha() > 0 ? 1 : 0;
            }
        }
        EXPECT_GT(drawn, side * side / 3) << side;
        EXPECT_EQ(image.pixelColor(side - 1, 0).alpha(), 0) << side;
    }
    // Checks the desktop file name the application sets.
    EXPECT_EQ(QGuiApplication::desktopFileName(), "korvel-update");
}

// Every control of the pages: its kind, caption, and whether it is enabled and shown at start.
TEST_F(WindowTest, ControlsOfThePages) {
    struct Control {
        const char* name;
        const char* kind;
        const char* caption; // nullptr: none to check
        bool enabled;
        bool shown; // visible to its page
    };
    const Control controls[] = {
        {"lDBType", "QLabel", "Тип базы данных:", true, true},
        {"cbDBType", "QComboBox", nullptr, true, true},
        {"cbForDB", "QCheckBox", nullptr, false, true},
        {"lUserName", "QLabel", "Имя пользователя:", false, true},
        {"eUserName", "QLineEdit", nullptr, false, true},
        {"lPassword", "QLabel", "Пароль:", false, true},
        {"ePassword", "QLineEdit", nullptr, false, true},
        {"lServerName", "QLabel", "Имя сервера:", false, true},
        {"cbServerName", "update::window::DropDownComboBox", nullptr, false, true},
        {"lForDB", "QLabel", nullptr, false, true},
        {"eForDB", "QLineEdit", nullptr, false, true},
        {"btnFileDB", "QPushButton", "Обзор...", false, true},
        {"btnConfigConnection", "QPushButton", "Дополнительно...", true, true},
        {"btnCheckConnection", "QPushButton", "Выбрать", true, true},
        {"Label2", "QLabel", "Имя пользователя :", true, true},
        {"ComboBoxUser", "QComboBox", nullptr, true, true},
        {"LabeledEditParolLabel", "QLabel", "Пароль :", true, true},
        {"LabeledEditParol", "QLineEdit", nullptr, true, true},
        {"Label1", "QLabel", "Группа пользователей :", true, true},
        {"ComboBoxGroup", "QComboBox", nullptr, true, true},
        {"ButtonOK", "QPushButton", "OK", true, true},
        {"ButtonCancel", "QPushButton", "Отмена", true, true},
        {"gnUpdOptions", "QGroupBox", "", true, true},
        {"imgUpdateDB", "update::window::StateImage", nullptr, true, true},
        {"imgUpdateXML", "update::window::StateImage", nullptr, true, true},
        {"imgUpdateConf", "update::window::StateImage", nullptr, true, true},
        {"cbUpdateDB", "QCheckBox", "Обновление базы данных", true, true},
        {"cbUpdateXML", "QCheckBox", "Перенос групп справочников", true, true},
        {"cbUpdateConf", "QCheckBox", "Обновление настроек ПЛЕКСАР", true, true},
        {"lCurOperation", "QLabel", "Состояние:", true, true},
        {"lInfo", "QLabel", "", true, true},
        {"pbCondition", "QProgressBar", nullptr, true, true},
        {"bbExecute", "QPushButton", "Обновить", true, true},
        {"sbDetails", "QPushButton", "Детали  >>", false, true},
        {"mDetails", "QPlainTextEdit", nullptr, true, true},
        {"bbInstruction", "QPushButton", "Инструкция", true, false},
        {"bbOpenDir", "QPushButton", "Проводник", true, false},
    };
    // Each control is checked against the page that holds it, not against the window, so the
    // disabled login page and the hidden pages do not mask each control's own state.
    for (const Control& c : controls) {
        QWidget* widget = find<QWidget>(c.name);
        if (widget == nullptr) {
            continue;
        }
        QWidget* page = widget;
        // Walks up to the first ancestor whose object name starts with "ts", which is a page. If
        // there is none, it stops at the top widget.
        while (page->parentWidget() != nullptr && !page->objectName().startsWith("ts")) {
            page = page->parentWidget();
        }
        // Enabled relative to its page: the login page itself is disabled at start.
        EXPECT_EQ(widget->isEnabledTo(page), c.enabled) << c.name;
        EXPECT_EQ(widget->isVisibleTo(page), c.shown) << c.name;
        // The class names of the project's own widgets include their namespace, as in the table
        // above.
        EXPECT_STREQ(widget->metaObject()->className(), c.kind) << c.name;
        if (c.caption != nullptr) {
            QString text;
            // The caption is taken from a label's text, a button's text or a group box's title.
            // Any other kind gives an empty text, which is then compared with the expected
            // caption.
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                text = label->text();
            } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                text = button->text();
            } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
                text = group->title();
            }
            EXPECT_EQ(text.toStdString(), c.caption) << c.name;
        }
    }
    EXPECT_EQ(find<QLineEdit>("ePassword")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(find<QLineEdit>("LabeledEditParol")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(find<QComboBox>("ComboBoxUser")->maxVisibleItems(), 10);
    EXPECT_FALSE(find<QComboBox>("ComboBoxGroup")->isEditable());
    EXPECT_TRUE(find<QPushButton>("ButtonOK")->isDefault());
    EXPECT_TRUE(find<QPushButton>("bbInstruction")->isDefault());
    EXPECT_TRUE(find<QPushButton>("sbDetails")->isCheckable());
    // The run log starts folded, with a height of 0; sbDetails is checkable, to unfold it.
    EXPECT_EQ(find<QPlainTextEdit>("mDetails")->height(), 0);
}

// Tab walks the controls of a page in reading order.
TEST_F(WindowTest, KeyboardOrderOfTheLoginPage) {
    const char* order[] = {"ComboBoxUser", "LabeledEditParol", "ComboBoxGroup", "ButtonOK",
                           "ButtonCancel"};
    QWidget* widget = find<QWidget>(order[0]);
    for (std::size_t i = 1; i < std::size(order); ++i) {
        // Moves along the focus chain, skipping widgets that take no focus, such as labels, and
        // widgets hidden within the login page. Each stop must be the next name in the order.
        do {
            widget = widget->nextInFocusChain();
        } while (widget->focusPolicy() == Qt::NoFocus || !widget->isVisibleTo(window.tsUsrParams));
        EXPECT_EQ(widget->objectName().toStdString(), order[i]);
    }
}

TEST_F(WindowTest, EnterIsOkAndEscapeCancelOnTheLoginPage) {
    windowtest::ModalAnswer answers;
    // Shown without a database chosen, the page cannot read its users (an error box).
    window.host().setPageEnabled(run::WizardPage::UsrParams, true);
    window.host().setPageTabVisible(run::WizardPage::UsrParams, true);
    window.host().setActivePage(run::WizardPage::UsrParams);
    int ok = 0;
    int cancel = 0;
    QObject::connect(window.tsUsrParams->ButtonOK, &QPushButton::clicked, [&] { ++ok; });
    QObject::connect(window.tsUsrParams->ButtonCancel, &QPushButton::clicked, [&] { ++cancel; });
    QTest::keyClick(window.tsUsrParams->LabeledEditParol, Qt::Key_Return);
    // OK ran the login: no user is chosen.
    ASSERT_EQ(answers.boxes().size(), 2u);
    EXPECT_EQ(answers.boxes()[0].caption, "Ошибка");
    EXPECT_EQ(answers.boxes()[1].text, "Выберите пользователя");
    // Escape on the group list presses Cancel. Each button is then counted once, and Cancel leads
    // to the window hiding, which waitFor polls for.
    QTest::keyClick(window.tsUsrParams->ComboBoxGroup, Qt::Key_Escape);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(cancel, 1);
    // Cancel closes the window.
    EXPECT_TRUE(windowtest::waitFor([&] { return !window.isVisible(); }));
}

// Enter presses the focused button, Space's twin; from a field or a list it presses the page's
// default button: "Выбрать" on the database page, OK on the login page, and on the update page
// the hidden "Инструкция", that is nothing. The buttons' handlers are replaced by counters.
TEST(WindowKeys, EnterOnEachPage) {
    // Each case is a page, the control focused on it and the button Enter should press; nullptr
    // means no button. A new window is built for every case and key, because the test disconnects
    // the window's own click handlers.
    struct Case {
        run::WizardPage page;
        const char* focused;
        const char* pressed; // nullptr: none
    };
    const Case cases[] = {
        {run::WizardPage::BaseSelect, "cbDBType", "btnCheckConnection"},
        {run::WizardPage::BaseSelect, "btnConfigConnection", "btnConfigConnection"},
        {run::WizardPage::BaseSelect, "btnCheckConnection", "btnCheckConnection"},
        {run::WizardPage::UsrParams, "LabeledEditParol", "ButtonOK"},
        {run::WizardPage::UsrParams, "ComboBoxGroup", "ButtonOK"},
        {run::WizardPage::UsrParams, "ButtonCancel", "ButtonCancel"},
        {run::WizardPage::Update, "bbExecute", "bbExecute"},
        {run::WizardPage::Update, "cbUpdateDB", nullptr},
        {run::WizardPage::Update, "tsUsrParamsTab", "tsUsrParamsTab"},
    };
    testsupport::TempDir registryDir;
    testsupport::ScopedEnv registryEnv{"UPDATE_REGISTRY_DIR", registryDir.str()};
    for (const Case& c : cases) {
        // Both the main Return key and the keypad Enter key must behave the same.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            // Shown without a database chosen, the login page cannot read its users (a box).
            windowtest::ModalAnswer answers;
            TfrmUpdate window{WindowOptions{}};
            for (run::WizardPage page : {run::WizardPage::UsrParams, run::WizardPage::Update}) {
                window.host().setPageEnabled(page, true);
                window.host().setPageTabVisible(page, true);
            }
            window.host().setActivePage(c.page);
            window.show();
            std::vector<std::string> pressed;
            // Every clicked connection of every button is removed and replaced by a recorder, so a
            // press only appends the button's name and never runs the real handler.
            for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
                QObject::disconnect(button, &QAbstractButton::clicked, nullptr, nullptr);
                QObject::connect(button, &QAbstractButton::clicked, [&pressed, button] {
                    pressed.push_back(button->objectName().toStdString());
                });
            }
            auto* focused = window.findChild<QWidget*>(QString::fromLatin1(c.focused));
            ASSERT_NE(focused, nullptr) << c.focused;
            // The focused control must be enabled and visible; otherwise setFocus would not take
            // and the key press would go elsewhere.
            ASSERT_TRUE(focused->isEnabled() && focused->isVisible()) << c.focused;
            focused->setFocus();
            QTest::keyClick(focused, key);
            // For cbUpdateDB, the update page's default button is the hidden "Инструкция". That
            // press records nothing, so an empty list is expected.
            const std::vector<std::string> expected = c.pressed != nullptr
                                                          ? std::vector<std::string>{c.pressed}
                                                          : std::vector<std::string>{};
            EXPECT_EQ(pressed, expected) << c.focused << (key == Qt::Key_Enter ? " (keypad)" : "");
        }
    }
}

TEST_F(WindowTest, DetailsToggleHeights) {
    window.host().setPageTabVisible(run::WizardPage::Update, true);
    window.host().setActivePage(run::WizardPage::Update);
    // Forty lines give the log more text than it can show. The cursor is put at the end, so the
    // check below proves that unfolding moves it back to the start.
    for (int i = 0; i < 40; ++i) {
        window.host().appendLogLine("строка " + std::to_string(i));
    }
    window.host().setDetailsEnabled(true);
    QPushButton* details = window.tsUpdate->sbDetails;
    QPlainTextEdit* log = window.tsUpdate->mDetails;
    log->moveCursor(QTextCursor::End);

    details->click();
    EXPECT_TRUE(window.detailsUnfolded());
    // Unfolded, the window is 500 design pixels high less kFrameHeight, scaled. The log starts 7
    // pixels below the details button and ends 9 pixels above the window's bottom edge.
    EXPECT_EQ(window.height(), scaled(500 - kFrameHeight));
    EXPECT_EQ(log->y(), details->geometry().bottom() + 1 + 7);
    const int pageTop = window.tsUpdate->mapTo(&window, QPoint(0, 0)).y();
    EXPECT_EQ(pageTop + log->geometry().bottom() + 1, window.height() - 9);
    EXPECT_GT(log->height(), 100);
    EXPECT_EQ(log->textCursor().position(), 0);
    EXPECT_TRUE(log->isVisible());

    details->click();
    EXPECT_FALSE(window.detailsUnfolded());
    // Folding again sets the window to 230 design pixels less kFrameHeight, scaled.
    EXPECT_EQ(window.height(), scaled(230 - kFrameHeight));
}

TEST_F(WindowTest, ClosingRestoresTheSavedConnection) {
    // The registry holds a run's connection string while the context says a connection was saved
    // before it. Closing must replace that string with the saved one and also write back the saved
    // server type.
    platform::registry::WriteRegBinary(Root::LocalMachine, run::kBdConnectionKey,
                                       run::kConnectionStringValue, "enciphered run string");
    run::RunContext& context = window.context();
    context.ConnectionSaved = true;
    context.SavedConnectionString = "saved before";
    context.SavedServerType = "MSSQL";
    EXPECT_TRUE(window.close());
    EXPECT_EQ(registryValue(run::kConnectionStringValue), "saved before");
    std::string type;
    platform::registry::ReadRegString(Root::LocalMachine, run::kBdConnectionKey,
                                      run::kServerTypeValue, type);
    EXPECT_EQ(type, "MSSQL");
}

TEST_F(WindowTest, ClosingBeforeAnyLoginWritesNothing) {
    // Without a saved connection, closing creates no key under kBdConnectionKey.
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(platform::registry::RegKeyExists(Root::LocalMachine, run::kBdConnectionKey));
}

// A close asked for while the window runs the update waits until the run has ended.
TEST_F(WindowTest, CloseDuringARunWaitsForItsEnd) {
    // handle runs the lambda as a window handler, and disabling the window marks a run in
    // progress. A close inside the run is only marked pending: the window stays, and the registry
    // is untouched. It is not done even after the window is enabled again, because the handler has
    // not returned.
    window.context().ConnectionSaved = true;
    window.context().SavedConnectionString = "saved";
    window.handle([&] {
        window.host().setMainWindowEnabled(false);
        window.close();
        window.host().processMessages();
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.closePending());
        EXPECT_FALSE(platform::registry::RegKeyExists(Root::LocalMachine, run::kBdConnectionKey));
        window.host().setMainWindowEnabled(true);
        window.host().processMessages();
        EXPECT_TRUE(window.isVisible()); // still inside the run's handler
    });
    // The pending close happens once handle returns, and it writes the saved connection back.
    EXPECT_TRUE(windowtest::waitFor([&] { return !window.isVisible(); }));
    EXPECT_EQ(registryValue(run::kConnectionStringValue), "saved");
}

TEST_F(WindowTest, CloseRequestedByAHandlerHappensWhenItReturns) {
    // A close asked for by a handler, even with messages processed, waits until handle returns.
    window.handle([&] {
        window.host().requestClose();
        window.host().processMessages();
        EXPECT_TRUE(window.isVisible());
    });
    EXPECT_TRUE(windowtest::waitFor([&] { return !window.isVisible(); }));
}

TEST_F(WindowTest, SignalOutsideARunClosesTheWindow) {
    window.context().ConnectionSaved = true;
    window.context().SavedConnectionString = "saved";
    // Outside a run, SIGTERM closes the window and restores the saved connection. The exit status
    // is 128 plus the signal number, which is 143 where SIGTERM is 15.
    std::raise(SIGTERM);
    EXPECT_TRUE(windowtest::waitFor([&] { return !window.isVisible(); }));
    EXPECT_EQ(window.exitStatus(), 128 + SIGTERM);
    EXPECT_EQ(registryValue(run::kConnectionStringValue), "saved");
}

TEST_F(WindowTest, SignalDuringARunRestoresTheRegistryAndEnds) {
    int status = -1;
    // exitNow is replaced by a recorder, so the signal's forced exit does not end the test
    // process.
    window.exitNow = [&](int code) { status = code; };
    window.context().ConnectionSaved = true;
    window.context().SavedConnectionString = "saved";
    window.context().SavedServerType = "FIREBIRD";
    window.handle([&] {
        window.host().setMainWindowEnabled(false);
        std::raise(SIGINT);
        // Inside a run, the handler keeps processing messages until the exit is recorded. The
        // status is 128 plus SIGINT (130 where SIGINT is 2), and the saved connection has already
        // been written back by then.
        windowtest::waitFor([&] {
            window.host().processMessages();
            return status != -1;
        });
        window.host().setMainWindowEnabled(true);
    });
    EXPECT_EQ(status, 128 + SIGINT);
    EXPECT_EQ(registryValue(run::kConnectionStringValue), "saved");
}

TEST_F(WindowTest, AnErrorOfAHandlerEndsInTheGenericErrorBox) {
    auto* application = static_cast<UpdateApplication*>(QCoreApplication::instance());
    std::vector<std::string> shown;
    // The generic error box is replaced by a recorder and restored right after the click, before
    // any ASSERT. An early return there would otherwise leave the application holding a function
    // that refers to the destroyed vector shown.
    const auto previous = application->showGenericError;
    application->showGenericError = [&](const std::string& text) { shown.push_back(text); };
    // A button of the window whose handler fails.
    auto* button = new QPushButton("probe", window.tsBaseSelect);
    button->show();
    QObject::connect(button, &QPushButton::clicked, [&] {
        // An exception thrown inside handle is caught and its message goes to the generic error
        // box exactly once. The window stays visible and enabled.
        window.handle([] { throw std::runtime_error("Невозможно открыть файл"); });
    });
    QTest::mouseClick(button, Qt::LeftButton);
    application->showGenericError = previous;
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Невозможно открыть файл");
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isEnabled());
}

TEST_F(WindowTest, InstructionButtonReportsAMissingFile) {
    testsupport::TempDir package;
    // programFolder returns an empty temporary folder that ends in a slash. The missing
    // instruction file's full path, folder plus InfoFile, appears in a single Critical box.
    window.context().programFolder = [&] { return package.str() + "/"; };
    window.context().UpdaterState.InfoFile = "instr.pdf";
    windowtest::ModalAnswer answers;
    window.bbInstructionClick();
    ASSERT_EQ(answers.boxes().size(), 1u);
    EXPECT_EQ(answers.boxes()[0].text,
              "Файл инструкции (" + package.str() + "/instr.pdf) не найден");
    EXPECT_EQ(answers.boxes()[0].icon, QMessageBox::Critical);
}

} // namespace
} // namespace update::window
