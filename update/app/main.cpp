// update: the site updater. Without --headless it opens its window; with it, it runs the
// update without one.

#include "platform/cli/ToolIo.h"
#include "platform/cli/ToolOptions.h"
#include "platform/text/Messages.h"
#include "update/app/CommandLine.h"
#include "update/app/HeadlessHost.h"
#include "update/app/HeadlessUpdate.h"
#include "update/console/ReportOutput.h"
#include "update/window/WindowOptions.h"

#include <iostream>
#include <optional>
#include <unistd.h>

namespace {

int headless(const update::app::CommandLine& line) {
    using namespace update::app;
    // Before anything starts a thread, so that every thread leaves the signals to the guard.
    std::optional<SignalGuard> guard(std::in_place);
    // With --json standard output carries the report alone; the rest goes to standard error.
    update::console::ReportOutput reportOutput(line.headlessOptions.json);
    update::console::ConsoleHost::Settings settings;
    settings.terminal = isatty(STDOUT_FILENO) == 1;
    settings.width = platform::cli::terminalWidth();
    HeadlessHost host(std::cout, std::cerr, settings, line.headlessOptions.yes, &askOnTerminal);
    platform::text::Json report;
    int status = runHeadless(line, host, &*guard, std::cout, std::cerr, &report);
    host.finish();
    if (reportOutput.enabled() && !reportOutput.write(report)) {
        platform::cli::reportError(
            "update", platform::text::tr("cannot write the report to standard output"));
        status = status == kExitSuccess ? kExitFailed : status;
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    using namespace update::app;
    const std::string program = "update";
    return platform::cli::runTool(program, [&] {
        const CommandLine line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        if (line.help) {
            return platform::cli::writeInformation(program, usageText());
        }
        if (line.version) {
            return platform::cli::writeInformation(program,
                                                   platform::cli::versionLine(program) + "\n");
        }
        if (line.headless) {
            return headless(line);
        }
        if (!line.ignored.empty()) {
            platform::cli::reportError(program, ignoredArgumentsWarning(line.ignored));
        }
        return update::window::runWindow(argc, argv,
                                         {line.start.packageFolder, line.start.logCheckErrors});
    });
}
