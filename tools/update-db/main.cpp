// update-db: runs the database update of a release package against one database.

#include "tools/common/ToolIo.h"
#include "tools/common/ToolOptions.h"
#include "tools/update-db/Options.h"
#include "tools/update-db/UpdateDb.h"
#include "update/console/ConsoleHost.h"
#include "update/console/ReportOutput.h"

#include <cstdlib>
#include <exception>
#include <iostream>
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

} // namespace

int main(int argc, char** argv) {
    using namespace tools::updatedb;
    try {
        const Options options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (options.help) {
            return tools::common::writeInformation("update-db", usageText());
        }
        if (options.version) {
            return tools::common::writeInformation("update-db",
                                                   tools::common::versionLine("update-db") + "\n");
        }
        // With --json standard output carries the report alone; the rest goes to standard error.
        update::console::ReportOutput reportOutput(options.json);
        update::console::ConsoleHost::Settings settings;
        settings.terminal = isatty(STDOUT_FILENO) == 1;
        settings.width = terminalWidth();
        settings.confirmAnswer = true;
        update::console::ConsoleHost host(std::cout, std::cerr, settings);
        platform::text::Json report;
        int status = runUpdateDb(options, host, {std::cout, std::cerr, settings.terminal, &report});
        host.finish();
        if (reportOutput.enabled() && !report.isNull() && !reportOutput.write(report)) {
            tools::common::reportError("update-db", "cannot write the report to standard output");
            status = status == kExitSuccess ? kExitFailed : status;
        }
        return status;
    } catch (const UsageError& error) {
        tools::common::reportError("update-db", error.what());
        std::cerr << "Try 'update-db --help'.\n";
        return kExitUsage;
    } catch (const std::exception& error) {
        tools::common::reportError("update-db", error.what());
        return kExitFailed;
    }
}
