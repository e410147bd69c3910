#pragma once

// The two hidden buttons of the update page: bbInstruction opens the instruction file named by
// the configuration (INFO_FILE, relative to the program folder) with the desktop's default
// application, bbOpenDir opens the program folder in the desktop's file browser. Both go
// through a launcher program (xdg-open).

#include <string>

namespace update::run {
class Host;
}

namespace update::window {

inline constexpr const char* kDefaultOpener = "xdg-open";

class DesktopOpener {
public:
    explicit DesktopOpener(std::string program = kDefaultOpener) : program_(std::move(program)) {}

    // Starts the launcher on `target` without waiting for it. False when it cannot be started.
    bool open(const std::string& target) const;
    const std::string& program() const { return program_; }

private:
    std::string program_;
};

// bbInstruction: the file programFolder + infoFile (backslashes of the package's name taken as
// folder delimiters). A missing file is reported as "Файл инструкции (%s) не найден" with the
// full path, in an error box owned by the window.
void openInstruction(run::Host& host, const DesktopOpener& opener, const std::string& programFolder,
                     const std::string& infoFile);

// bbOpenDir: the program folder.
void openProgramFolder(run::Host& host, const DesktopOpener& opener,
                       const std::string& programFolder);

} // namespace update::window
