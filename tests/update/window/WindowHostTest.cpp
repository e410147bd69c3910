/*
 * Tests WindowHost against a plain window that holds a PageControl, whose third page is an
 * UpdatePageView. Each test calls the host and checks the widget it should change: the caption
 * label, the progress bar, the details memo, the state images and the page tabs. Message boxes are
 * captured by ModalAnswer, which answers each one with its default button unless an answer has
 * been queued.
 */
#include "update/window/WindowHost.h"

#include "platform/os/UpdateNotify.h"
#include "tests/support/TempDir.h"
#include "tests/update/window/ModalAnswer.h"
#include "update/run/RunContext.h"
#include "update/run/RunLog.h"
#include "update/window/PageControl.h"
#include "update/window/StatePictures.h"
#include "update/window/UpdatePageView.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace update::window {
namespace {

using windowtest::ModalAnswer;

// A window holding a page control whose third page is the update page, as the main window
// has them.
class HostTest : public ::testing::Test {
protected:
    // The pages are added in wizard order, so tab index 0 is BaseSelect and index 1 is UsrParams,
    // as the tab tests assume.
    HostTest() {
        auto* layout = new QVBoxLayout(&window);
        pages = new PageControl(&window);
        layout->addWidget(pages);
        pages->addPage(new QWidget, "Выбор базы");
        pages->addPage(new QWidget, "Выбор пользователя");
        page = new UpdatePageView;
        pages->addPage(page, "Обновление");
        host = std::make_unique<WindowHost>(window, *pages, *page);
        window.show();
    }

    QWidget window;
    PageControl* pages;
    UpdatePageView* page;
    // Members are destroyed in reverse order, so the host goes before the window whose widgets it
    // refers to.
    std::unique_ptr<WindowHost> host;
};

TEST_F(HostTest, CaptionBarAndLogLandInTheirWidgets) {
    host->setStatusCaption("Выполнение скрипта 1.xml");
    EXPECT_EQ(page->lInfo->text(), QStringLiteral("Выполнение скрипта 1.xml"));
    EXPECT_EQ(host->statusCaption(), "Выполнение скрипта 1.xml");

    host->setBarMinimum(0);
    host->setBarMaximum(250);
    host->setBarPosition(125);
    EXPECT_EQ(page->pbCondition->maximum(), 250);
    EXPECT_EQ(page->pbCondition->value(), 125);
    EXPECT_EQ(host->barPosition(), 125);

    // The details button stays disabled while the log is empty.
    EXPECT_FALSE(host->detailsEnabled());
    EXPECT_FALSE(page->sbDetails->isEnabled());
    // The "\r\n" in the message splits into separate log lines: the entry gives eight lines and
    // the appended empty one makes nine. The memo holds the same nine lines joined by '\n'.
    run::WriteLogEntry(*host, "1.xml", "нет таблицы\r\nвторая строка", "");
    host->appendLogLine("");
    const std::vector<std::string> lines = host->logLines();
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[1], "Операция:Выполнение скрипта 1.xml");
    EXPECT_EQ(lines[5], "вторая строка");
    EXPECT_EQ(lines[8], "");
    EXPECT_EQ(page->mDetails->toPlainText().split('\n').size(), 9);
    EXPECT_TRUE(host->detailsEnabled());
    EXPECT_TRUE(page->sbDetails->isEnabled());

    host->clearLog();
    EXPECT_TRUE(host->logLines().empty());
    EXPECT_TRUE(page->mDetails->toPlainText().isEmpty());
}

TEST_F(HostTest, StatePicturesGoToTheirImages) {
    // The picture constants map onto the statePixmap indices: running 1, succeeded 2, failed 3.
    host->setStatePicture(run::StatePicture::UpdateDB, run::kPictureRunning);
    host->setStatePicture(run::StatePicture::UpdateXML, run::kPictureSucceeded);
    host->setStatePicture(run::StatePicture::UpdateConf, run::kPictureFailed);
    EXPECT_EQ(page->imgUpdateDB->picture(), 1);
    EXPECT_EQ(page->imgUpdateXML->picture(), 2);
    EXPECT_EQ(page->imgUpdateConf->picture(), 3);
}

// Every box sits centred on the main window, also those the run shows without an owner: this
// platform has no hidden application window to own them.
TEST_F(HostTest, MessageBoxesWithTheirCaptionsIconsAndDefaults) {
    // Moving the window away from its first position makes the centring check meaningful.
    window.move(120, 90);
    ModalAnswer answers;
    host->showError("Отсутствует файл конфигурации \"/p/updcfg.xml\"", false);
    host->showInformation("Обновление данных завершено", true);
    // With no answer queued, the box takes its default button, No, so confirm returns false. The
    // "\r\n" shows up as "\n" in the box's text.
    EXPECT_FALSE(host->confirm("Перед обновлением...\r\nПродолжить обновление?", true));
    answers.answer(QMessageBox::Yes);
    EXPECT_TRUE(host->confirm("Продолжить?", true));

    const auto& boxes = answers.boxes();
    // Four boxes: the error, the information and the two confirmations.
    ASSERT_EQ(boxes.size(), 4u);
    for (const auto& box : boxes) {
        EXPECT_TRUE(box.owned && box.centredOnOwner) << box.text;
    }
    EXPECT_EQ(boxes[0].caption, "Ошибка");
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes[1].caption, "Информация");
    EXPECT_EQ(boxes[1].icon, QMessageBox::Information);
    EXPECT_EQ(boxes[2].caption, "Подтверждение");
    EXPECT_EQ(boxes[2].icon, QMessageBox::Question);
    EXPECT_EQ(boxes[2].defaultButton, QMessageBox::No);
    EXPECT_EQ(boxes[2].text, "Перед обновлением...\nПродолжить обновление?");
}

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        // Returning false lets each paint event still reach the bar.
        return false;
    }
};

TEST_F(HostTest, DisabledWindowStillRepaintsWhenMessagesAreProcessed) {
    host->setActivePage(run::WizardPage::Update);
    host->setMainWindowEnabled(false);
    host->setBusyCursor(true);
    EXPECT_FALSE(host->mainWindowEnabled());
    EXPECT_FALSE(window.isEnabled());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);

    PaintCounter counter;
    page->pbCondition->installEventFilter(&counter);
    host->setBarPosition(60);
    // While the window is disabled under a busy cursor, processMessages must still deliver the
    // bar's paint events.
    host->processMessages();
    EXPECT_GT(counter.paints, 0);
    page->pbCondition->removeEventFilter(&counter);

    // Clearing the busy cursor pops the override, so none is left afterwards.
    host->setBusyCursor(false);
    host->setMainWindowEnabled(true);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(window.isEnabled());
}

TEST_F(HostTest, PagesTabsAndTheActivePage) {
    host->setPageTabVisible(run::WizardPage::UsrParams, false);
    host->setPageEnabled(run::WizardPage::UsrParams, false);
    EXPECT_FALSE(host->pageTabVisible(run::WizardPage::UsrParams));
    EXPECT_FALSE(pages->tabButton(1)->isVisible());
    EXPECT_FALSE(host->pageEnabled(run::WizardPage::UsrParams));

    host->setPageTabVisible(run::WizardPage::UsrParams, true);
    host->setPageEnabled(run::WizardPage::UsrParams, true);
    host->setActivePage(run::WizardPage::UsrParams);
    EXPECT_TRUE(pages->tabButton(1)->isVisible());
    EXPECT_EQ(host->activePage(), run::WizardPage::UsrParams);
    EXPECT_TRUE(pages->tabButton(1)->isChecked());

    // The main window disabled does not make a page count as disabled.
    host->setMainWindowEnabled(false);
    EXPECT_TRUE(host->pageEnabled(run::WizardPage::UsrParams));
    host->setMainWindowEnabled(true);

    // A click on a visible tab shows its page.
    pages->tabButton(0)->click();
    EXPECT_EQ(host->activePage(), run::WizardPage::BaseSelect);
}

TEST_F(HostTest, ChildMessagesReachTheRunWhileProcessingAndWhileIdle) {
    // Child programs send their messages through this socket, so the path must exist.
    ASSERT_FALSE(host->messageSocketPath().empty());
    run::RunContext context(*host);
    // With a share of 100 starting from position 0, a child's progress of 40 lands on the bar as
    // 40.
    context.CurrentItemShare = 100;
    context.ItemStartPosition = 0;
    context.CurrentUpdateKind = run::kKindSettings;

    ASSERT_EQ(updateNotifyProgress(host->windowHandle(), 40), 0);
    // A run that processes messages receives the queued progress at once.
    host->processMessages();
    EXPECT_EQ(page->pbCondition->value(), 40);

    // Without a run processing messages, the window's loop delivers them.
    ASSERT_EQ(updateNotifyText(host->windowHandle(), "Импорт настроек"), 0);
    // The text arrives only when the event loop runs, so the test waits for the label instead of
    // checking right away.
    EXPECT_TRUE(windowtest::waitFor([&] { return page->lInfo->text() == "Импорт настроек"; }));
}

TEST_F(HostTest, CloseRequestIsRecordedAndAnnounced) {
    int announced = 0;
    QObject::connect(host.get(), &WindowHost::closeWanted, [&] { ++announced; });
    EXPECT_FALSE(host->closeRequested());
    // requestClose both sets the flag and emits closeWanted, which the lambda counts as exactly
    // one emission.
    host->requestClose();
    EXPECT_TRUE(host->closeRequested());
    EXPECT_EQ(announced, 1);
}

} // namespace
} // namespace update::window
