#pragma once

// The main window TfrmUpdate: the wizard's three pages in the page control pcMain, bound to the
// pages' logic; the host of the update engine on its widgets; closing with the registry
// restore, also on SIGINT and SIGTERM.

#include "update/window/HiddenButtons.h"
#include "update/window/WindowOptions.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace update::wizard {
class Wizard;
} // namespace update::wizard

namespace update::run {
struct RunContext;
struct ReleaseFolderPlaces;
enum class WizardPage;
} // namespace update::run

namespace update::safety {
class RunSafety;
} // namespace update::safety

namespace update::window {

class DatabasePageView;
class LoginPageView;
class PageControl;
class SignalWatcher;
class UpdatePageView;
class WindowHost;

// The window's design size: its client area at 96 dots per inch, and the outer heights of the
// update page's folded and unfolded states (which include 32 pixels of caption and border; the
// client area is that much lower).
inline constexpr int kClientWidth = 592;
inline constexpr int kClientHeight = 198;
inline constexpr int kFoldedHeight = 230;
inline constexpr int kUnfoldedHeight = 500;
inline constexpr int kFrameHeight = kFoldedHeight - kClientHeight;

class TfrmUpdate : public QWidget {
    Q_OBJECT

public:
    // FormCreate: the switch LOGCHECKERROR, the type list, the database page shown.
    TfrmUpdate(const WindowOptions& options, QWidget* parent = nullptr);
    // FormDestroy.
    ~TfrmUpdate() override;

    PageControl* pcMain;
    DatabasePageView* tsBaseSelect;
    LoginPageView* tsUsrParams;
    UpdatePageView* tsUpdate;

    WindowHost& host() const { return *host_; }
    // The wizard's logic: the run and the three pages the widgets are bound to.
    update::wizard::Wizard& wizard() const { return *wizard_; }
    run::RunContext& context() const;

    // Shows the state of the three pages in their widgets.
    void showPages();

    // The release folder (<CURDIR>) of the run: the one found in the places (the package
    // option, else the executable's folder or the current folder holding updcfg.xml), or, when
    // none holds it, the one chosen in the folder dialog, asked for on the shown window before
    // its database page is used; Cancel keeps the executable's folder. Returns the folder.
    std::string resolveReleaseFolder(const run::ReleaseFolderPlaces& places);
    // The folder dialog, started in the given folder: the folder chosen, or nothing on Cancel.
    std::function<std::optional<std::string>(const std::string& startFolder)> askReleaseFolder;

    // The details toggle sbDetails: unfolded, the window is 500 pixels high and the run log
    // shows its beginning under sbDetails; folded, 230 pixels.
    void sbDetailsClick();
    void showDetails(bool unfolded);
    bool detailsUnfolded() const { return detailsUnfolded_; }

    // After the final message of a run whose database update failed: the offer to put the
    // snapshot taken before it back now (Yes/No, No the default), and the restore with its
    // progress on the page.
    void offerRestore();

    // The hidden buttons' handlers.
    void bbInstructionClick();
    void bbOpenDirClick();
    DesktopOpener opener;

    // The signals SIGINT and SIGTERM: outside a run the window closes as by its close button
    // and the program ends with 128 + the signal's number; during a run the saved registry
    // connection is written back and the program ends at once, touching nothing else.
    void onSignal(int number);
    // The exit status the program ends with (0 unless a signal ended it).
    int exitStatus() const { return exitStatus_; }
    // The handler of a signal that arrives during a run; replaced by tests, which cannot end.
    std::function<void(int status)> exitNow;

    // Whether a run is in progress (the main window is disabled for it).
    bool runInProgress() const;
    // A close request that arrived during a run and waits for its end.
    bool closePending() const { return closePending_; }

    // Runs a handler of a page: every slot of the window goes through here. An exception the
    // handler lets escape ends here and is shown in the application's generic error box, so
    // none ever leaves a slot. Afterwards the widgets show the pages' state again, and a close
    // asked for during the handler (or during a run) happens once the outermost handler has
    // returned.
    void handle(const std::function<void()>& handler);

protected:
    // FormCloseQuery; a request during a run waits for the run's end.
    void closeEvent(QCloseEvent* event) override;
    // Enter from a control that is no button presses the active page's default button (a
    // focused button takes Enter itself), Escape the login page's cancel button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void afterHandlers();
    // A page has become the active one (by its tab or by a handler): its show handler runs,
    // after the handler that made it active when there is one.
    void pageActivated(int index);
    // The client size at the screen's resolution for an outer height of the design.
    void applyHeight(int outerHeight);
    std::string programFolder() const;

    std::unique_ptr<WindowHost> host_;
    // The update lock and the run journal of the database the login chose; it outlives the
    // wizard, which tells it of the run's steps.
    std::unique_ptr<safety::RunSafety> safety_;
    std::unique_ptr<update::wizard::Wizard> wizard_;
    std::unique_ptr<SignalWatcher> signals_;
    std::optional<int> activated_;
    bool detailsUnfolded_ = false;
    bool closePending_ = false;
    int handlerDepth_ = 0;
    int exitStatus_ = 0;
};

} // namespace update::window
