#pragma once

// The host of the update engine on the main window's widgets: the status caption lInfo, the
// progress bar pbCondition, the run log mDetails, sbDetails, the state images, message boxes,
// the busy cursor, the main window's enabled state, its pages and closing. It owns the socket
// of the child programs' messages and hands them to the run when messages are processed, and
// while the window idles.

#include "update/run/ChildMessageReceiver.h"
#include "update/run/Host.h"

#include <QMessageBox>
#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QTimer;
class QWidget;

namespace update::window {

class PageControl;
class StateImage;
class UpdatePageView;

class WindowHost : public QObject, public run::Host {
    Q_OBJECT

public:
    // The window, its page control and its update page; all outlive the host.
    WindowHost(QWidget& window, PageControl& pages, UpdatePageView& updatePage);
    ~WindowHost() override;

    void setMessageRun(run::RunContext* run) override;

    void setStatusCaption(const std::string& caption) override;
    std::string statusCaption() const override;

    void setBarMinimum(int minimum) override;
    void setBarMaximum(int maximum) override;
    void setBarPosition(int position) override;
    int barMinimum() const override;
    int barMaximum() const override;
    int barPosition() const override;

    void appendLogLine(const std::string& line) override;
    std::vector<std::string> logLines() const override { return log_; }
    void clearLog() override;

    void setDetailsEnabled(bool enabled) override;
    bool detailsEnabled() const override;

    void processMessages() override;
    std::uint32_t windowHandle() const override;

    void showError(const std::string& text, bool withOwner) override;
    void showInformation(const std::string& text, bool withOwner) override;
    bool confirm(const std::string& text, bool withOwner) override;

    void setStatePicture(run::StatePicture which, int index) override;

    void setMainWindowEnabled(bool enabled) override;
    bool mainWindowEnabled() const override;
    void setBusyCursor(bool busy) override;
    bool busyCursor() const override { return busy_; }
    void requestClose() override;
    bool closeRequested() const override { return closeRequested_; }

    void setPageTabVisible(run::WizardPage page, bool visible) override;
    bool pageTabVisible(run::WizardPage page) const override;
    void setPageEnabled(run::WizardPage page, bool enabled) override;
    bool pageEnabled(run::WizardPage page) const override;
    void setActivePage(run::WizardPage page) override;
    run::WizardPage activePage() const override;

    // Called before pending messages are processed (the window shows its pages' state then).
    std::function<void()> beforeProcessing;

    StateImage& stateImage(run::StatePicture which) const;
    // The socket's path, or empty when it could not be made.
    std::string messageSocketPath() const;

signals:
    // A close of the window was asked for (requestClose).
    void closeWanted();

private:
    // A modal box centred on the main window; the button that closed it.
    int showBox(QMessageBox::Icon icon, const char* caption, const std::string& text,
                QMessageBox::StandardButtons buttons, QMessageBox::StandardButton initial,
                const char* name);
    // Hands the pending messages of child programs to the run, if there is one.
    void deliverChildMessages();

    QWidget& window_;
    PageControl& pages_;
    UpdatePageView& page_;
    std::vector<std::string> log_;
    bool busy_ = false;
    bool closeRequested_ = false;
    std::uint32_t fallbackHandle_;
    std::optional<run::ChildMessageReceiver> receiver_;
    run::RunContext* messageRun_ = nullptr;
    QTimer* idlePoll_;
};

// Makes a text of the engine (UTF-8, lines possibly ended by CR LF) a text of a message box.
QString boxText(const std::string& text);

} // namespace update::window
