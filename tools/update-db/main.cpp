// update-db: runs the database update of a release package against one database.

#include "platform/cli/ToolIo.h"
#include "platform/cli/ToolOptions.h"
#include "platform/text/Messages.h"
#include "tools/update-db/Options.h"
#include "tools/update-db/UpdateDb.h"
#include "update/console/ConsoleHost.h"
#include "update/console/ReportOutput.h"

#include <iostream>
#include <unistd.h>

// Runs the tool inside runTool, which turns the lambda's return value into the exit status; --help
// and --version are answered before any host or report is set up.
int main(int argc, char** argv) {
    using namespace tools::updatedb;
    const std::string program = "update-db";
    return platform::cli::runTool(program, [&] {
        const Options options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (options.help) {
            return platform::cli::writeInformation(program, usageText());
        }
        if (options.version) {
            return platform::cli::writeInformation(program,
                                                   platform::cli::versionLine(program) + "\n");
        }
        // With --json standard output carries the report alone; the rest goes to standard error.
        update::console::ReportOutput reportOutput(options.json);
        update::console::ConsoleHost::Settings settings;
        // The same terminal flag goes to the host and, through Output, to runUpdateDb, so both
        // judge the same standard output.
        settings.terminal = isatty(STDOUT_FILENO) == 1;
        settings.width = platform::cli::terminalWidth();
        settings.confirmAnswer = true;
        update::console::ConsoleHost host(std::cout, std::cerr, settings);
        platform::text::Json report;
        int status = runUpdateDb(options, host, {std::cout, std::cerr, settings.terminal, &report});
        // The host is finished before the JSON report is written, so the report follows everything
        // the host prints.
        host.finish();
        // The report is written only when --json asked for it and the run filled it in; a failed
        // write turns a success into kExitFailed but leaves any other status as it was.
        if (reportOutput.enabled() && !report.isNull() && !reportOutput.write(report)) {
            platform::cli::reportError(
                "update-db", platform::text::tr("cannot write the report to standard output"));
            status = status == kExitSuccess ? kExitFailed : status;
        }
        return status;
    });
}
