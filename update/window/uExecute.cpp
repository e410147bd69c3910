#include "update/window/uExecute.h"

#include "platform/os/Os.h"
#include "platform/registry/Registry.h"
#include "update/run/RunContext.h"
#include "update/run/StartUp.h"
#include "update/window/DatabaseFileDialog.h"
#include "update/window/DatabasePageView.h"
#include "update/window/LoginPageView.h"
#include "update/window/PageControl.h"
#include "update/window/SignalWatcher.h"
#include "update/window/UpdateApplication.h"
#include "update/window/UpdatePageView.h"
#include "update/window/Widgets.h"
#include "update/window/WindowHost.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <optional>
#include <unistd.h>

namespace update::window {

namespace {

// Writes back the registry connection that the first login replaced, and nothing else: what a
// signal during a run does before the program ends.
void restoreSavedConnection(const run::RunContext& context) {
    using platform::registry::Root;
    if (!context.ConnectionSaved) {
        return;
    }
    platform::registry::WriteRegBinary(Root::LocalMachine, run::kBdConnectionKey,
                                       run::kConnectionStringValue, context.SavedConnectionString);
    platform::registry::WriteRegString(Root::LocalMachine, run::kBdConnectionKey,
                                       run::kServerTypeValue, context.SavedServerType);
}

// A button that takes the key: shown, enabled, on the active page.
bool canPress(const QPushButton* button) {
    return button != nullptr && button->isVisibleTo(button->window()) && button->isEnabled();
}

} // namespace

TfrmUpdate::TfrmUpdate(const WindowOptions& options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      packageFolder_(options.packageFolder) {
    setObjectName(QStringLiteral("frmUpdate"));
    setWindowTitle(QStringLiteral("Обновление данных"));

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
    context_ = std::make_unique<run::RunContext>(*host_);
    if (!packageFolder_.empty()) {
        const std::string folder = platform::os::withTrailingDelimiter(packageFolder_);
        context_->programFolder = [folder] { return folder; };
    }

    // The pages at start: the database page shown, the login page disabled with its tab
    // hidden, the update page's tab hidden.
    for (run::WizardPage page :
         {run::WizardPage::BaseSelect, run::WizardPage::UsrParams, run::WizardPage::Update}) {
        const run::WindowState start;
        host_->setPageTabVisible(page, start.pageTabVisible(page));
        host_->setPageEnabled(page, start.pageEnabled(page));
    }
    host_->setActivePage(run::WizardPage::BaseSelect);

    // FormCreate.
    std::vector<std::string> arguments;
    if (options.logCheckErrors) {
        arguments.emplace_back("LOGCHECKERROR");
    }
    run::FormCreate(*context_, arguments);
    tsBaseSelect->cbDBType->clear();
    for (const char* type : run::kDatabaseTypeList) {
        tsBaseSelect->cbDBType->addItem(QString::fromLatin1(type));
    }
    tsBaseSelect->cbDBType->setCurrentIndex(-1);

    connect(host_.get(), &WindowHost::closeWanted, this, [this] {
        if (handlerDepth_ == 0) {
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        }
    });
    connect(tsUpdate->sbDetails, &QPushButton::clicked, this, [this] { sbDetailsClick(); });
    connect(tsUpdate->bbInstruction, &QPushButton::clicked, this,
            [this] { handle([this] { bbInstructionClick(); }); });
    connect(tsUpdate->bbOpenDir, &QPushButton::clicked, this,
            [this] { handle([this] { bbOpenDirClick(); }); });
    connect(tsBaseSelect->btnFileDB, &QPushButton::clicked, this, [this] {
        handle([this] {
            if (const auto file =
                    chooseDatabaseFile(this, tsBaseSelect->eForDB->text().toStdString())) {
                tsBaseSelect->eForDB->setText(QString::fromStdString(*file));
            }
        });
    });

    exitNow = [](int status) { _exit(status); };
    signals_ = std::make_unique<SignalWatcher>();
    connect(signals_.get(), &SignalWatcher::signalled, this, &TfrmUpdate::onSignal);

    applyHeight(kFoldedHeight);
}

TfrmUpdate::~TfrmUpdate() {
    run::FormDestroy(*context_);
    context_.reset();
}

run::RunContext& TfrmUpdate::context() const {
    return *context_;
}

std::string TfrmUpdate::programFolder() const {
    return context_->programFolder();
}

bool TfrmUpdate::runInProgress() const {
    return !host_->mainWindowEnabled();
}

void TfrmUpdate::applyHeight(int outerHeight) {
    const double scale = screenScale(this);
    setFixedSize(static_cast<int>(std::lround(kClientWidth * scale)),
                 static_cast<int>(std::lround((outerHeight - kFrameHeight) * scale)));
}

void TfrmUpdate::sbDetailsClick() {
    detailsUnfolded_ = tsUpdate->sbDetails->isChecked();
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
    openInstruction(*host_, opener, programFolder(), context_->UpdaterState.InfoFile);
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
    if (error) {
        showGenericError(*error);
    }
    afterHandlers();
}

void TfrmUpdate::afterHandlers() {
    if (handlerDepth_ != 0 || runInProgress()) {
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
    run::FormCloseQuery(*context_);
    event->accept();
}

void TfrmUpdate::keyPressEvent(QKeyEvent* event) {
    const int page = pcMain->activePageIndex();
    QPushButton* button = nullptr;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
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
        restoreSavedConnection(*context_);
        exitNow(status);
        return;
    }
    exitStatus_ = status;
    close();
    QCoreApplication::exit(status);
}

} // namespace update::window
