// The release folder (<CURDIR>) the window's run reads updcfg.xml from, and the folder dialog
// that asks for it.

#include "update/run/ReleaseFolder.h"

#include "tests/support/TempDir.h"
#include "tests/update/window/ModalAnswer.h"
#include "update/run/RunContext.h"
#include "update/window/ReleaseFolderDialog.h"
#include "update/window/uExecute.h"

#include <QFileDialog>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>

namespace update::window {
namespace {

// The order must match the folder names in the folder() lambda, which indexes that array by this
// value.
enum class Place { Option, Executable, Current, Chosen };

// Resolution order under test: the --package folder (taken even without updcfg.xml), then the
// executable's folder, then the current folder, then the dialog. If the dialog is cancelled, the
// executable's folder is used.
TEST(ReleaseFolder, FoundOrAskedFor) {
    struct Case {
        const char* what;
        bool option;       // --package names the folder Option
        bool inOption;     // ... which holds updcfg.xml
        bool inExecutable; // the executable's folder holds updcfg.xml
        bool inCurrent;    // the current folder holds updcfg.xml
        bool choose;       // the dialog, if asked, chooses the folder Chosen (else Cancel)
        Place expected;
        bool asked;
    };
    const Case cases[] = {
        {"the option wins over both", true, true, true, true, false, Place::Option, false},
        {"the option without updcfg.xml (the login tells)", true, false, true, true, false,
         Place::Option, false},
        {"the executable's folder before the current one", false, false, true, true, false,
         Place::Executable, false},
        {"the current folder", false, false, false, true, false, Place::Current, false},
        {"none: the folder chosen", false, false, false, false, true, Place::Chosen, true},
        {"none, Cancel: the executable's folder", false, false, false, false, false,
         Place::Executable, true},
    };
    testsupport::TempDir registryDir;
    // Held for the whole loop, so the window built in each case keeps its settings in a temporary
    // folder.
    testsupport::ScopedEnv registryEnv{"UPDATE_REGISTRY_DIR", registryDir.str()};
    for (const Case& c : cases) {
        testsupport::TempDir temp;
        // Each place maps to its own subfolder of this case's temporary folder, with a trailing
        // '/'. Expected results are compared in that form.
        const auto folder = [&](Place place) {
            const char* names[] = {"option", "bin", "current", "chosen"};
            return (temp / names[static_cast<int>(place)]).string() + "/";
        };
        for (Place place : {Place::Option, Place::Executable, Place::Current, Place::Chosen}) {
            std::filesystem::create_directories(folder(place));
        }
        for (const auto& [place, holds] :
             {std::pair{Place::Option, c.inOption}, std::pair{Place::Executable, c.inExecutable},
              std::pair{Place::Current, c.inCurrent}}) {
            if (holds) {
                testsupport::writeFile(folder(place) + "updcfg.xml", "<ROOT/>");
            }
        }

        TfrmUpdate window{WindowOptions{}};
        std::optional<std::string> askedIn;
        // Replaces the real folder dialog with a stub. The stub records the folder it starts in
        // and answers with Chosen, or with nothing to act as Cancel.
        window.askReleaseFolder = [&](const std::string& start) -> std::optional<std::string> {
            askedIn = start;
            return c.choose ? std::optional(folder(Place::Chosen)) : std::nullopt;
        };
        run::ReleaseFolderPlaces places;
        if (c.option) {
            // As typed: without the trailing '/', through a detour.
            places.packageOption = (temp / "bin/../option").string();
        }
        places.executableFolder = folder(Place::Executable);
        // Without the trailing '/', as the process reports it.
        places.currentFolder = (temp / "current").string();

        EXPECT_EQ(window.resolveReleaseFolder(places), folder(c.expected)) << c.what;
        // The resolved folder must also become the run context's program folder.
        EXPECT_EQ(window.context().programFolder(), folder(c.expected)) << c.what;
        EXPECT_EQ(askedIn.has_value(), c.asked) << c.what;
        if (askedIn) {
            EXPECT_EQ(*askedIn, places.currentFolder) << "the dialog starts in the current folder";
        }
    }
}

// Uses the real folder dialog. The name typed in is a subfolder of the start folder, and the
// result must be its full path with a trailing '/'.
TEST(ReleaseFolder, TheDialogGivesTheFolderChosen) {
    testsupport::TempDir temp;
    std::filesystem::create_directories(temp / "release-4.2");
    testsupport::writeFile(temp / "release-4.2/updcfg.xml", "<ROOT/>");
    QString caption;
    QString start;
    windowtest::ModalAnswer answers;
    answers.onDialog = [&](QDialog& dialog) {
        auto& files = dynamic_cast<QFileDialog&>(dialog);
        caption = files.windowTitle();
        start = files.directory().absolutePath();
        // What the administrator types into the dialog's name field.
        files.findChild<QLineEdit*>("fileNameEdit")->setText("release-4.2");
        // The caption and start folder are read before accepting, because the dialog closes on
        // accept.
        static_cast<QDialog&>(files).accept(); // QFileDialog::accept, through the base
    };
    EXPECT_EQ(chooseReleaseFolder(nullptr, temp.str()), (temp / "release-4.2").string() + "/");
    EXPECT_EQ(caption.toStdString(), kReleaseFolderCaption);
    EXPECT_EQ(start.toStdString(), temp.str());

    answers.onDialog = [](QDialog& dialog) { dialog.reject(); };
    // Rejecting the dialog gives no folder at all, not an empty string.
    EXPECT_EQ(chooseReleaseFolder(nullptr, temp.str()), std::nullopt);
}

} // namespace
} // namespace update::window
