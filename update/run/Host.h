#pragma once

// What the update engine needs of its main window. The Qt window, a command-line front end and
// the tests each implement it; the engine never touches widgets directly. The names in the
// comments are the object names of the window's widgets.

#include <cstdint>
#include <string>
#include <vector>

namespace update::run {

struct RunContext;

// Captions of the three message boxes.
inline constexpr const char* kErrorCaption = "Ошибка";
inline constexpr const char* kInformationCaption = "Информация";
inline constexpr const char* kConfirmationCaption = "Подтверждение";

// The state pictures of the update page, one per update kind.
enum class StatePicture {
    UpdateDB,   // imgUpdateDB
    UpdateXML,  // imgUpdateXML
    UpdateConf, // imgUpdateConf
};

// The pages of pcMain, in their order (the index of the active page).
enum class WizardPage {
    BaseSelect = 0, // tsBaseSelect: the database page
    UsrParams = 1,  // tsUsrParams: the login page
    Update = 2,     // tsUpdate: the update page
};

// Picture indices of the image list ilStates.
inline constexpr int kPicturePending = 0;
inline constexpr int kPictureRunning = 1;
inline constexpr int kPictureSucceeded = 2;
inline constexpr int kPictureFailed = 3;

class Host {
public:
    virtual ~Host() = default;

    // The run whose handlers receive the messages of child programs (none: no run). A run
    // context announces itself here for its lifetime; a host that owns a message socket hands
    // the pending messages to that run's handlers when it processes messages.
    virtual void setMessageRun(RunContext* run) { (void)run; }

    // lInfo: the caption of the current operation.
    virtual void setStatusCaption(const std::string& caption) = 0;
    virtual std::string statusCaption() const = 0;

    // pbCondition. The engine only ever sets positions within the range (see Progress.h).
    virtual void setBarMinimum(int minimum) = 0;
    virtual void setBarMaximum(int maximum) = 0;
    virtual void setBarPosition(int position) = 0;
    virtual int barMinimum() const = 0;
    virtual int barMaximum() const = 0;
    virtual int barPosition() const = 0;

    // mDetails: the run log, one entry per line (no line breaks inside a line).
    virtual void appendLogLine(const std::string& line) = 0;
    virtual std::vector<std::string> logLines() const = 0;
    virtual void clearLog() = 0;

    // sbDetails: enabled once the run log holds anything.
    virtual void setDetailsEnabled(bool enabled) = 0;
    virtual bool detailsEnabled() const = 0;

    // Lets pending window messages be processed: painting, and the messages of child programs.
    virtual void processMessages() = 0;

    // The number that child programs address their messages to (<HANDLE>).
    virtual std::uint32_t windowHandle() const = 0;

    // Message boxes with the captions above. withOwner false: the box has no owner window.
    virtual void showError(const std::string& text, bool withOwner) = 0;
    virtual void showInformation(const std::string& text, bool withOwner) = 0;
    // Yes/No question, No being the default; true for Yes.
    virtual bool confirm(const std::string& text, bool withOwner) = 0;

    // Shows picture `index` (kPicturePending ... kPictureFailed) in the state image and
    // repaints it.
    virtual void setStatePicture(StatePicture which, int index) = 0;

    // The main window. Disabled during a run: it takes no user command but still repaints and
    // processes messages. The busy cursor is the hourglass over the window.
    virtual void setMainWindowEnabled(bool enabled) = 0;
    virtual bool mainWindowEnabled() const = 0;
    virtual void setBusyCursor(bool busy) = 0;
    virtual bool busyCursor() const = 0;
    // A request to close the main window (the login's Cancel or third failure, the end of a
    // clean run). The window closes once the handler that asked has returned; closing runs
    // FormCloseQuery and ends the program.
    virtual void requestClose() = 0;
    virtual bool closeRequested() const = 0;

    // The pages of pcMain: whether a page's tab is visible, whether the page is enabled, and
    // the active page. Making a page active shows it (the window then runs the page's show
    // handler, as the pages' logic says).
    virtual void setPageTabVisible(WizardPage page, bool visible) = 0;
    virtual bool pageTabVisible(WizardPage page) const = 0;
    virtual void setPageEnabled(WizardPage page, bool enabled) = 0;
    virtual bool pageEnabled(WizardPage page) const = 0;
    virtual void setActivePage(WizardPage page) = 0;
    virtual WizardPage activePage() const = 0;
};

// The state of the main window and its pages as a host without widgets keeps it: at start the
// database page is active, the login page is disabled with its tab hidden, and the update
// page's tab is hidden.
class WindowState {
public:
    void setMainWindowEnabled(bool enabled) { mainEnabled_ = enabled; }
    bool mainWindowEnabled() const { return mainEnabled_; }
    void setBusyCursor(bool busy) { busy_ = busy; }
    bool busyCursor() const { return busy_; }
    void requestClose() { closeRequested_ = true; }
    bool closeRequested() const { return closeRequested_; }
    void setPageTabVisible(WizardPage page, bool visible) { tabVisible_[index(page)] = visible; }
    bool pageTabVisible(WizardPage page) const { return tabVisible_[index(page)]; }
    void setPageEnabled(WizardPage page, bool enabled) { enabled_[index(page)] = enabled; }
    bool pageEnabled(WizardPage page) const { return enabled_[index(page)]; }
    void setActivePage(WizardPage page) { active_ = page; }
    WizardPage activePage() const { return active_; }

private:
    static int index(WizardPage page) { return static_cast<int>(page); }

    bool mainEnabled_ = true;
    bool busy_ = false;
    bool closeRequested_ = false;
    bool tabVisible_[3] = {true, false, false};
    bool enabled_[3] = {true, false, true};
    WizardPage active_ = WizardPage::BaseSelect;
};

// The part of a host without widgets that keeps the main window and its pages as WindowState.
class WindowStateHost : public Host {
public:
    void setMainWindowEnabled(bool enabled) override { window_.setMainWindowEnabled(enabled); }
    bool mainWindowEnabled() const override { return window_.mainWindowEnabled(); }
    void setBusyCursor(bool busy) override { window_.setBusyCursor(busy); }
    bool busyCursor() const override { return window_.busyCursor(); }
    void requestClose() override { window_.requestClose(); }
    bool closeRequested() const override { return window_.closeRequested(); }
    void setPageTabVisible(WizardPage page, bool visible) override {
        window_.setPageTabVisible(page, visible);
    }
    bool pageTabVisible(WizardPage page) const override { return window_.pageTabVisible(page); }
    void setPageEnabled(WizardPage page, bool enabled) override {
        window_.setPageEnabled(page, enabled);
    }
    bool pageEnabled(WizardPage page) const override { return window_.pageEnabled(page); }
    void setActivePage(WizardPage page) override { window_.setActivePage(page); }
    WizardPage activePage() const override { return window_.activePage(); }

private:
    WindowState window_;
};

} // namespace update::run
