#pragma once

// A conversion library run in the library host program (update-library-host), a process of
// its own: whatever the library does to its process — crash, exit, never return — the
// updater goes on. The program ends with the updater.

#include "platform/text/Messages.h"
#include "update/libraryhost/LibraryChannel.h"

#include <functional>
#include <optional>
#include <string>

namespace update::engine {

// The longest wait for the program between two rounds of message processing.
inline constexpr int kLibraryWaitStepMs = 100;

// The library host program: beside the running program (the build tree), else among the
// package's private programs as installed beside the program's folder
// (<prefix>/libexec/korvel-update/ for <prefix>/bin/).
std::string libraryHostProgram();

// What the program said and how it ended.
struct LibraryProcessEnd {
    int startError = 0; // errno of a start that failed (nothing else is set then)
    std::string program;
    // The result the program sent, when it sent a readable one.
    std::optional<libraryhost::Result> result;
    // The last stage the program reported.
    libraryhost::Stage stage = libraryhost::Stage::Starting;
    int waitStatus = 0; // as waitpid gives it
    // The program sent bytes that are no report.
    bool malformed = false;
    // SIGINT or SIGTERM that reached the updater during the wait (0: none); handOnSignal gives
    // it to whatever handled it before once the item is logged.
    int stopSignal = 0;
    // The program was ended because of stopSignal, in `stage`.
    bool stopped = false;

    // The program sent its result and ended normally with status 0.
    bool clean() const;
};

// Runs DoIt of the library at `path` in the program, with the connection string (sent over
// the program's socket, never on its command line) and the database type. Each progress value
// of the library goes to onProgress as it comes; while no report comes, onIdle runs at least
// every kLibraryWaitStepMs. Returns once the program has ended. SIGINT and SIGTERM are taken
// over for the wait where this thread receives them (where another thread waits for them, as
// the headless update's guard does, they stay its own): one that comes ends the program.
LibraryProcessEnd runLibraryProcess(const std::string& path, const std::string& databaseType,
                                    const std::string& connectionString,
                                    const std::function<void(double)>& onProgress,
                                    const std::function<void()>& onIdle);

// Loads the library at `path` in the program as a run would (`databaseType` as the run's), and
// looks for SetCallBackPercent and DoIt without calling them. The empty text when the library
// loads and exports both; otherwise why a run could not use it ("it cannot be loaded: ...",
// "it exports no function DoIt", how the program ended when loading crashed it or it did not
// finish loading within a minute), in the user's language and in English.
platform::text::Said libraryLoadProblem(const std::string& path, const std::string& databaseType);

// Hands a signal taken over during the wait on to the handling it had before (the window's,
// the database client's, or the default end of the program), as if it came now.
void handOnSignal(int number);

// "the library was ended: the updater received signal 2 (Interrupt) inside DoIt".
std::string stoppedText(const LibraryProcessEnd& end);

// What the run log says about a program that ended before it sent its result, or did not end
// cleanly after it: "the library ended with signal 11 (Segmentation fault) inside DoIt", "the
// library called exit with status 0 inside DoIt".
std::string abnormalEndText(const LibraryProcessEnd& end);

} // namespace update::engine
