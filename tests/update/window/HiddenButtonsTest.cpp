/*
 * Checks opening a package's instruction file and the program folder through a DesktopOpener whose
 * launcher is a shell script that records the argument it got. A missing instruction file, or a
 * launcher that cannot start, must produce an error box on the recording host.
 */
#include "update/window/HiddenButtons.h"

#include "tests/support/RecordingHost.h"
#include "tests/support/TempDir.h"
#include "tests/update/window/ModalAnswer.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace update::window {
namespace {

// A launcher that writes the argument it was given into a file, which appears whole (renamed
// into place), so that the test never reads it half written.
class RecordingOpener : public ::testing::Test {
protected:
    RecordingOpener() {
        // The script writes "$1" to opener.part and only then renames it to opener.out, so once
        // opener.out exists its whole text is there.
        testsupport::writeFile(
            dir / "opener",
            "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.part\" && mv \"$0.part\" \"$0.out\"\n");
        // owner_all includes execute permission, which the script needs before it can be started
        // as a launcher.
        std::filesystem::permissions(dir / "opener", std::filesystem::perms::owner_all);
    }

    // What the launcher was given, once it has run.
    std::string opened() {
        const auto out = dir / "opener.out";
        // The launcher may still be running when the call returns, so this waits up to waitFor's
        // default of 5 seconds. An empty string means it never wrote.
        windowtest::waitFor([&] { return std::filesystem::exists(out); });
        return std::filesystem::exists(out) ? testsupport::readFile(out) : std::string();
    }

    testsupport::TempDir dir;
    DesktopOpener opener{(dir / "opener").string()};
    testsupport::RecordingHost host;
};

TEST_F(RecordingOpener, InstructionFileOfThePackageIsOpened) {
    std::filesystem::create_directories(dir / "pkg/Doc");
    testsupport::writeFile(dir / "pkg/Doc/readme.pdf", "%PDF");
    const std::string folder = (dir / "pkg").string() + "/";
    // The package names the file with a backslash. The launcher must receive it with '/' and
    // joined to the folder.
    openInstruction(host, opener, folder, "Doc\\readme.pdf");
    EXPECT_EQ(opened(), folder + "Doc/readme.pdf");
    EXPECT_TRUE(host.boxes().empty());
}

TEST_F(RecordingOpener, MissingInstructionFileIsReported) {
    const std::string folder = dir.str() + "/";
    openInstruction(host, opener, folder, "nothing.pdf");
    ASSERT_EQ(host.boxes().size(), 1u);
    EXPECT_EQ(host.boxes()[0].caption, "Ошибка");
    EXPECT_EQ(host.boxes()[0].text, "Файл инструкции (" + folder + "nothing.pdf) не найден");
    EXPECT_TRUE(host.boxes()[0].withOwner);
    // No output file means the launcher was never started for a file that is missing.
    EXPECT_FALSE(std::filesystem::exists(dir / "opener.out"));
}

TEST_F(RecordingOpener, ProgramFolderIsOpened) {
    openProgramFolder(host, opener, dir.str() + "/");
    EXPECT_EQ(opened(), dir.str() + "/");
}

TEST(DesktopOpener, ALauncherThatCannotStartIsReported) {
    testsupport::RecordingHost host;
    testsupport::TempDir dir;
    // Nothing exists at this path, so starting the launcher fails and the error must reach the
    // host as a box.
    openProgramFolder(host, DesktopOpener((dir / "no-such-launcher").string()), dir.str() + "/");
    ASSERT_EQ(host.boxes().size(), 1u);
    EXPECT_EQ(host.boxes()[0].caption, "Ошибка");
}

} // namespace
} // namespace update::window
