/*
 * Implements run::Host on the window's widgets. Caption, bar, log and toggle calls are forwarded
 * to the UpdatePageView, and page calls to the PageControl by enum index. The log is kept both in
 * log_ and in mDetails. Child program messages come through an optional ChildMessageReceiver. They
 * reach the run set by setMessageRun(), both from processMessages() and from a 100 ms timer that
 * runs only while such a run is set. The override cursor and the close request are tracked in
 * flags that the run can query.
 */
#include "update/window/WindowHost.h"

#include "update/window/PageControl.h"
#include "update/window/StatePictures.h"
#include "update/window/UpdatePageView.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <stdexcept>
#include <unistd.h>

namespace update::window {

namespace {

// How often the window looks for messages of child programs while it idles.
constexpr int kIdlePollMilliseconds = 100;

QString fromUtf8(const std::string& text) {
    // The explicit length keeps bytes after an embedded zero and needs no terminator.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

int pageIndex(run::WizardPage page) {
    // A page's tab index is its enumerator's value, so the pages must be added to the PageControl
    // in the enum's order.
    return static_cast<int>(page);
}

} // namespace

QString boxText(const std::string& text) {
    QString result = fromUtf8(text);
    // Only CR LF pairs become LF; a lone CR is left as it is.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return result;
}

WindowHost::WindowHost(QWidget& window, PageControl& pages, UpdatePageView& updatePage)
    : window_(window), pages_(pages), page_(updatePage),
      fallbackHandle_(static_cast<std::uint32_t>(getpid()) & 0x7FFFFFFFu),
      idlePoll_(new QTimer(this)) {
    // Only a runtime_error leaves receiver_ empty; any other exception ends construction.
    try {
        receiver_.emplace();
    } catch (const std::runtime_error& error) {
        // The window works without it; child programs then cannot report to this run.
        qWarning("child programs cannot report to this run: %s", error.what());
    }
    idlePoll_->setInterval(kIdlePollMilliseconds);
    // The timer is only connected here; setMessageRun() decides whether it runs.
    connect(idlePoll_, &QTimer::timeout, this, [this] { deliverChildMessages(); });
}

WindowHost::~WindowHost() {
    // A host destroyed while busy pops its override cursor, keeping the cursor stack balanced.
    if (busy_) {
        QApplication::restoreOverrideCursor();
    }
}

void WindowHost::setMessageRun(run::RunContext* run) {
    messageRun_ = run;
    // Polling runs only while there is both a run to hand messages to and a receiver; a null run
    // stops it.
    if (run != nullptr && receiver_) {
        idlePoll_->start();
    } else {
        idlePoll_->stop();
    }
}

void WindowHost::deliverChildMessages() {
    if (receiver_ && messageRun_ != nullptr) {
        receiver_->processPending(*messageRun_);
    }
}

void WindowHost::setStatusCaption(const std::string& caption) {
    page_.lInfo->setText(fromUtf8(caption));
}

std::string WindowHost::statusCaption() const {
    return page_.lInfo->text().toStdString();
}

void WindowHost::setBarMinimum(int minimum) {
    page_.pbCondition->setMinimum(minimum);
}

void WindowHost::setBarMaximum(int maximum) {
    page_.pbCondition->setMaximum(maximum);
}

void WindowHost::setBarPosition(int position) {
    page_.pbCondition->setValue(position);
}

int WindowHost::barMinimum() const {
    return page_.pbCondition->minimum();
}

int WindowHost::barMaximum() const {
    return page_.pbCondition->maximum();
}

int WindowHost::barPosition() const {
    return page_.pbCondition->value();
}

void WindowHost::appendLogLine(const std::string& line) {
    // log_ keeps the exact lines for logLines(), independent of how the widget stores its text.
    log_.push_back(line);
    page_.mDetails->appendPlainText(fromUtf8(line));
}

void WindowHost::clearLog() {
    log_.clear();
    page_.mDetails->clear();
}

void WindowHost::setDetailsEnabled(bool enabled) {
    page_.sbDetails->setEnabled(enabled);
}

bool WindowHost::detailsEnabled() const {
    // WA_ForceDisabled reflects sbDetails's own setting, so a disabled main window does not make
    // this read false.
    return !page_.sbDetails->testAttribute(Qt::WA_ForceDisabled);
}

void WindowHost::processMessages() {
    if (beforeProcessing) {
        beforeProcessing();
    }
    // beforeProcessing has already shown the pages' state, so repaints here draw the current
    // model. Child messages are handed on after the events.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    deliverChildMessages();
}

std::uint32_t WindowHost::windowHandle() const {
    // Without a receiver the pid-based handle stands in.
    return receiver_ ? receiver_->handle() : fallbackHandle_;
}

std::string WindowHost::messageSocketPath() const {
    return receiver_ ? receiver_->socketPath() : std::string();
}

// Every box is centred on the main window, also those the run shows without an owner or owned
// by the application: this platform has no hidden application window to own them, and a box of
// its own would open wherever the window manager puts new windows, away from the window. The
// boxes keep their captions, icons, texts and buttons.
int WindowHost::showBox(QMessageBox::Icon icon, const char* caption, const std::string& text,
                        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton initial,
                        const char* name) {
    QMessageBox box(icon, QString::fromUtf8(caption), boxText(text), buttons, &window_);
    box.setObjectName(QString::fromLatin1(name));
    box.setDefaultButton(initial);
    // Escape gives the same answer as Enter. In confirm() that answer is No.
    box.setEscapeButton(initial);
    return box.exec();
}

void WindowHost::showError(const std::string& text, bool /*withOwner*/) {
    showBox(QMessageBox::Critical, run::kErrorCaption, text, QMessageBox::Ok, QMessageBox::Ok,
            "errorBox");
}

void WindowHost::showInformation(const std::string& text, bool /*withOwner*/) {
    showBox(QMessageBox::Information, run::kInformationCaption, text, QMessageBox::Ok,
            QMessageBox::Ok, "informationBox");
}

bool WindowHost::confirm(const std::string& text, bool /*withOwner*/) {
    // Returns true only for Yes; closing the box by Escape gives No.
    return showBox(QMessageBox::Question, run::kConfirmationCaption, text,
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
                   "confirmationBox") == QMessageBox::Yes;
}

StateImage& WindowHost::stateImage(run::StatePicture which) const {
    // UpdateConf, and any value outside the three enumerators, both end at imgUpdateConf.
    switch (which) {
    case run::StatePicture::UpdateDB:
        return *page_.imgUpdateDB;
    case run::StatePicture::UpdateXML:
        return *page_.imgUpdateXML;
    case run::StatePicture::UpdateConf:
        break;
    }
    return *page_.imgUpdateConf;
}

void WindowHost::setStatePicture(run::StatePicture which, int index) {
    stateImage(which).setPicture(index);
}

void WindowHost::setMainWindowEnabled(bool enabled) {
    window_.setEnabled(enabled);
}

bool WindowHost::mainWindowEnabled() const {
    return !window_.testAttribute(Qt::WA_ForceDisabled);
}

void WindowHost::setBusyCursor(bool busy) {
    // A repeated call is a no-op, so each setOverrideCursor is matched by exactly one restore.
    if (busy == busy_) {
        return;
    }
    busy_ = busy;
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void WindowHost::requestClose() {
    // The flag is set before the signal, so its handlers already see closeRequested() as true.
    closeRequested_ = true;
    emit closeWanted();
}

void WindowHost::setPageTabVisible(run::WizardPage page, bool visible) {
    pages_.setTabVisible(pageIndex(page), visible);
}

bool WindowHost::pageTabVisible(run::WizardPage page) const {
    return pages_.isTabVisible(pageIndex(page));
}

void WindowHost::setPageEnabled(run::WizardPage page, bool enabled) {
    pages_.setPageEnabled(pageIndex(page), enabled);
}

bool WindowHost::pageEnabled(run::WizardPage page) const {
    return pages_.isPageEnabled(pageIndex(page));
}

void WindowHost::setActivePage(run::WizardPage page) {
    pages_.setActivePageIndex(pageIndex(page));
}

run::WizardPage WindowHost::activePage() const {
    return static_cast<run::WizardPage>(pages_.activePageIndex());
}

} // namespace update::window
