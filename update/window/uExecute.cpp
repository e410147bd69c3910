#include "update/window/uExecute.h"

#include "platform/cli/ToolOptions.h"
#include "update/run/ReleaseFolder.h"
#include "update/run/RunContext.h"
#include "update/run/SavedConnection.h"
#include "update/run/StartUp.h"
#include "update/safety/RunSafety.h"
#include "update/window/DataLinkDialog.h"
#include "update/window/DatabaseFileDialog.h"
#include "update/window/DatabasePageView.h"
#include "update/window/LoginPageView.h"
#include "update/window/PageControl.h"
#include "update/window/ProgramIcon.h"
#include "update/window/ReleaseFolderDialog.h"
#include "update/window/SignalWatcher.h"
#include "update/window/UpdateApplication.h"
#include "update/window/UpdatePageView.h"
#include "update/window/Widgets.h"
#include "update/window/WindowHost.h"
#include "update/wizard/RunPreflight.h"
#include "update/wizard/Wizard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <optional>
#include <unistd.h>

namespace update::window {

namespace {

// A button that takes the key: shown, enabled, on the active page.
bool canPress(const QAbstractButton* button) {
    return button != nullptr && button->isVisibleTo(button->window()) && button->isEnabled();
}

} // namespace

TfrmUpdate::TfrmUpdate(const WindowOptions& options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmUpdate"));
    setWindowTitle(QStringLiteral("Обновление данных"));
    setWindowIcon(programIcon());
    if (auto* application = dynamic_cast<UpdateApplication*>(QCoreApplication::instance())) {
        application->mainWindow = this;
    }

    pcMain = named(new PageControl(this), "pcMain");
    tsBaseSelect = new DatabasePageView;
    tsUsrParams = new LoginPageView;
    tsUpdate = new UpdatePageView;
    pcMain->addPage(tsBaseSelect, QStringLiteral("Выбор базы"));
    pcMain->addPage(tsUsrParams, QStringLiteral("Выбор пользователя"));
    pcMain->addPage(tsUpdate, QStringLiteral("Обновление"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(pcMain);

    host_ = std::make_unique<WindowHost>(*this, *pcMain, *tsUpdate);
    // The pages at start: the login page disabled with its tab hidden, the update page's tab
    // hidden.
    for (run::WizardPage page :
         {run::WizardPage::BaseSelect, run::WizardPage::UsrParams, run::WizardPage::Update}) {
        const run::WindowState start;
        host_->setPageTabVisible(page, start.pageTabVisible(page));
        host_->setPageEnabled(page, start.pageEnabled(page));
    }

    // FormCreate: the run, the pages' logic, the database page shown.
    run::StartOptions start;
    start.logCheckErrors = options.logCheckErrors;
    start.packageFolder = options.packageFolder;
    wizard_ = std::make_unique<update::wizard::Wizard>(*host_, start);
    // The login takes the update lock of its database (a refusal reaches the error box) and
    // first repairs what an interrupted run left, which it tells in a box.
    // The snapshot before the database update is named in the run log after a failed one.
    safety_ = std::make_unique<safety::RunSafety>(
        *wizard_->context.factory,
        safety::RunSafety::Settings{
            "update",
            safety::Purpose::Update,
            true,
            [this](const std::string& report) { host_->showInformation(report, true); },
            {},
            host_.get(),
            {}});
    wizard_->context.events = safety_.get();
    // Before its confirmation the run gets its pre-flight report: others attached to the
    // database are asked about (No the default), anything else that blocks refuses the run in
    // the error box.
    wizard_->updatePage.beforeConfirmation = [this] {
        const safety::PreflightReport report =
            update::wizard::updatePagePreflight(context(), wizard_->updatePage, *safety_, false);
        if (report.status == platform::cli::kExitSuccess ||
            report.status == platform::cli::kExitNothingToRun) {
            return true;
        }
        if (update::wizard::onlyAttachmentsBlock(report)) {
            return host_->confirm(update::wizard::otherAttachmentsQuestion(report), true);
        }
        host_->showError(update::wizard::preflightRefusalText(report), true);
        return false;
    };

    update::wizard::DatabasePage& databasePage = wizard_->databasePage;
    databasePage.openFileDialog = [this](const update::wizard::OpenFileRequest& request) {
        return chooseDatabaseFile(this, request);
    };
    databasePage.dataLinkDialog = [this](const std::string& text) {
        return editConnectionString(this, text);
    };
    askReleaseFolder = [this](const std::string& startFolder) {
        return chooseReleaseFolder(this, startFolder);
    };
    const Dispatch dispatch = [this](const std::function<void()>& handler) { handle(handler); };
    tsBaseSelect->bind(databasePage, dispatch);
    tsUsrParams->bind(wizard_->loginPage, dispatch);
    tsUpdate->bind(wizard_->updatePage, dispatch);
    wizard_->updatePage.afterFailedDatabaseUpdate = [this] { offerRestore(); };
    connect(pcMain, &PageControl::activePageChanged, this, &TfrmUpdate::pageActivated);
    // Enter presses the focused button, as Space does (outside a dialog a button takes only
    // Space unless it is an "auto default" one); the page's default button keeps its frame.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(true);
    }
    // During a run the widgets follow the pages' state whenever the window repaints.
    host_->beforeProcessing = [this] { showPages(); };

    connect(host_.get(), &WindowHost::closeWanted, this, [this] {
        if (handlerDepth_ == 0) {
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        }
    });
    connect(tsUpdate->sbDetails, &QPushButton::clicked, this, &TfrmUpdate::sbDetailsClick);
    connect(tsUpdate->bbInstruction, &QPushButton::clicked, this,
            [this] { handle([this] { bbInstructionClick(); }); });
    connect(tsUpdate->bbOpenDir, &QPushButton::clicked, this,
            [this] { handle([this] { bbOpenDirClick(); }); });

    exitNow = [](int status) { _exit(status); };
    signals_ = std::make_unique<SignalWatcher>();
    connect(signals_.get(), &SignalWatcher::signalled, this, &TfrmUpdate::onSignal);

    showPages();
    applyHeight(kFoldedHeight);
}

TfrmUpdate::~TfrmUpdate() {
    host_->beforeProcessing = nullptr;
    wizard_.reset(); // FormDestroy
}

run::RunContext& TfrmUpdate::context() const {
    return wizard_->context;
}

std::string TfrmUpdate::programFolder() const {
    return context().programFolder();
}

void TfrmUpdate::showPages() {
    tsBaseSelect->showState(wizard_->databasePage);
    tsUsrParams->showState(wizard_->loginPage);
    tsUpdate->showState(wizard_->updatePage);
}

std::string TfrmUpdate::resolveReleaseFolder(const run::ReleaseFolderPlaces& places) {
    std::optional<std::string> folder = run::findReleaseFolder(places);
    if (!folder) {
        folder = askReleaseFolder(places.currentFolder);
    }
    const std::string chosen = folder.value_or(run::releaseFolderPath(places.executableFolder));
    context().programFolder = [chosen] { return chosen; };
    return chosen;
}

void TfrmUpdate::pageActivated(int index) {
    activated_ = index;
    if (handlerDepth_ == 0) {
        handle([] {});
    }
}

bool TfrmUpdate::runInProgress() const {
    return !host_->mainWindowEnabled();
}

void TfrmUpdate::applyHeight(int outerHeight) {
    const double scale = screenScale(this);
    const auto atScale = [scale](int pixels) {
        return static_cast<int>(std::lround(pixels * scale));
    };
    // The design's size, or more when the pages need more at the screen's font: a row, a check
    // box or a caption is never cut.
    tsUpdate->setDetailsRoom(0);
    const QSize least = minimumSizeHint();
    const int width = std::max(atScale(kClientWidth), least.width());
    const int folded = std::max(atScale(kFoldedHeight - kFrameHeight), least.height());
    const int height = std::max(atScale(outerHeight - kFrameHeight), folded);
    tsUpdate->setDetailsRoom(height - folded);
    setFixedSize(width, height);
}

void TfrmUpdate::sbDetailsClick() {
    handle([this] { wizard_->updatePage.sbDetailsClick(); });
    showDetails(wizard_->updatePage.sbDetailsDown);
}

void TfrmUpdate::showDetails(bool unfolded) {
    detailsUnfolded_ = unfolded;
    if (detailsUnfolded_) {
        QTextCursor cursor = tsUpdate->mDetails->textCursor();
        cursor.movePosition(QTextCursor::Start);
        tsUpdate->mDetails->setTextCursor(cursor);
        tsUpdate->mDetails->ensureCursorVisible();
        applyHeight(kUnfoldedHeight);
        // The page takes its new height from the layout before the log is placed in it.
        layout()->activate();
        const int pageTop = tsUpdate->mapTo(this, QPoint(0, 0)).y();
        tsUpdate->placeDetails(height(), pageTop);
    } else {
        applyHeight(kFoldedHeight);
    }
}

void TfrmUpdate::bbInstructionClick() {
    openInstruction(*host_, opener, programFolder(), context().UpdaterState.InfoFile);
}

void TfrmUpdate::offerRestore() {
    const std::optional<safety::SnapshotInfo> snapshot = safety_->snapshot();
    if (!snapshot ||
        !host_->confirm("Обновление базы данных выполнено с ошибками. Восстановить базу данных из "
                        "копии, сохранённой перед обновлением (версия " +
                            snapshot->version + ")?\r\n" + snapshot->path,
                        true)) {
        return;
    }
    // The window's own attachments end first: the restore refuses while others are attached.
    context().connections.closeAll();
    if (auto& login = wizard_->databasePage.Con; login && login->connected()) {
        login->close();
    }
    host_->setMainWindowEnabled(false);
    host_->setBusyCursor(true);
    host_->setStatusCaption("Восстановление базы данных из копии");
    host_->setBarMinimum(0);
    host_->setBarMaximum(100);
    host_->setBarPosition(0);
    std::string error;
    try {
        safety_->restore(*snapshot, {{}, [this](std::uint64_t done, std::uint64_t total) {
                                         host_->setBarPosition(static_cast<int>(
                                             total == 0 ? 100 : done * 100 / total));
                                         host_->processMessages();
                                     }});
        host_->setBarPosition(100);
    } catch (const std::exception& caught) {
        error = caught.what();
    }
    host_->setMainWindowEnabled(true);
    host_->setBusyCursor(false);
    if (!error.empty()) {
        host_->showError(error, true);
        return;
    }
    host_->showInformation("База данных восстановлена из копии, сохранённой перед обновлением "
                           "(версия " +
                               snapshot->version + ")",
                           true);
}

void TfrmUpdate::bbOpenDirClick() {
    openProgramFolder(*host_, opener, programFolder());
}

void TfrmUpdate::handle(const std::function<void()>& handler) {
    ++handlerDepth_;
    std::optional<std::string> error;
    try {
        handler();
    } catch (const std::exception& caught) {
        error = caught.what();
    } catch (...) {
        error = kUnknownError;
    }
    --handlerDepth_;
    showPages();
    if (error) {
        showGenericError(*error);
    }
    afterHandlers();
}

void TfrmUpdate::afterHandlers() {
    if (handlerDepth_ != 0 || runInProgress()) {
        return;
    }
    if (activated_) {
        const auto page = static_cast<run::WizardPage>(*activated_);
        activated_.reset();
        handle([this, page] { wizard_->pageActivated(page); });
        return;
    }
    if (host_->closeRequested() || closePending_) {
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

void TfrmUpdate::closeEvent(QCloseEvent* event) {
    if (runInProgress()) {
        // The window manager can ask while the disabled window runs the update; the window
        // closes when the run has ended.
        closePending_ = true;
        event->ignore();
        return;
    }
    wizard_->close(); // FormCloseQuery
    try {
        safety_->finish("the window closed");
    } catch (const std::exception& error) {
        host_->showError(error.what(), true);
    }
    event->accept();
}

void TfrmUpdate::keyPressEvent(QKeyEvent* event) {
    const int page = pcMain->activePageIndex();
    QAbstractButton* button = nullptr;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Only from a control that is no button: a focused button takes Enter itself.
        button = page == 0   ? tsBaseSelect->btnCheckConnection
                 : page == 1 ? tsUsrParams->ButtonOK
                             : tsUpdate->bbInstruction;
    } else if (event->key() == Qt::Key_Escape && page == 1) {
        button = tsUsrParams->ButtonCancel;
    }
    if (canPress(button)) {
        button->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmUpdate::onSignal(int number) {
    const int status = 128 + number;
    if (runInProgress()) {
        run::restoreSavedConnection(context());
        safety_->stopBySignal(number);
        exitNow(status);
        return;
    }
    exitStatus_ = status;
    close();
    QCoreApplication::exit(status);
}

} // namespace update::window
