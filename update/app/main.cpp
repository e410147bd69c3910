// update: the site updater. Without --headless it opens its window; with it, it runs the
// update without one.

#include "tools/common/ToolIo.h"
#include "tools/common/ToolOptions.h"
#include "update/app/CommandLine.h"
#include "update/app/HeadlessHost.h"
#include "update/app/HeadlessUpdate.h"
#include "update/app/SignalGuard.h"
#include "update/window/WindowOptions.h"

#include <exception>
#include <iostream>
#include <optional>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

int terminalWidth() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

int headless(const update::app::CommandLine& line) {
    using namespace update::app;
    // Before anything starts a thread, so that every thread leaves the signals to the guard.
    std::optional<SignalGuard> guard(std::in_place);
    update::console::ConsoleHost::Settings settings;
    settings.terminal = isatty(STDOUT_FILENO) == 1;
    settings.width = terminalWidth();
    HeadlessHost host(std::cout, std::cerr, settings, line.headlessOptions.yes, &askOnTerminal);
    const int status = runHeadless(line, host, &*guard, std::cout, std::cerr);
    host.finish();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    using namespace update::app;
    try {
        const CommandLine line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        if (line.help) {
            return tools::common::writeInformation("update", usageText());
        }
        if (line.version) {
            return tools::common::writeInformation("update",
                                                   tools::common::versionLine("update") + "\n");
        }
        if (line.headless) {
            return headless(line);
        }
        if (!line.ignored.empty()) {
            tools::common::reportError("update", ignoredArgumentsWarning(line.ignored));
        }
        return update::window::runWindow(argc, argv,
                                         {line.start.packageFolder, line.start.logCheckErrors});
    } catch (const UsageError& error) {
        tools::common::reportError("update", error.what());
        std::cerr << "Try 'update --help'.\n";
        return kExitUsage;
    } catch (const std::exception& error) {
        tools::common::reportError("update", error.what());
        return kExitFailed;
    }
}
