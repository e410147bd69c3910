#pragma once

// The headless update: the wizard's pages driven in order without a window, for servers and
// scripts. The database page's fields and "Выбрать", the login (the user's default group unless
// one is named), the plan, and the run of the ticked kinds; message boxes become lines on the
// error stream, the run log and the progress go to the output stream.

#include "platform/cli/ToolOptions.h"
#include "platform/text/Json.h"
#include "update/app/CommandLine.h"
#include "update/app/HeadlessHost.h"
#include "update/safety/SignalGuard.h"

#include <ostream>

namespace update::app {

using safety::SignalGuard;

// Exit statuses: kExitRefused when the database connection or the login is refused,
// kExitNothingToRun when no kind is offered or --only names one that is not.
using platform::cli::kExitFailed;
using platform::cli::kExitNothingToRun;
using platform::cli::kExitRefused;
using platform::cli::kExitRefusedForSafety;
using platform::cli::kExitSuccess;
using platform::cli::kExitUsage;

// Runs the headless update of the command line on the host; err receives what goes wrong
// before or around the run, and the summary line a run or a rehearsal ends with. The
// product's saved connection is put back before it returns, whatever the outcome, and by the
// guard (when given) on SIGINT and SIGTERM. report (when given) receives the report for
// scripts: the plan (--plan), the dry run (--dry-run) or the run's outcome. Returns the exit
// status.
int runHeadless(const CommandLine& line, HeadlessHost& host, SignalGuard* guard, std::ostream& out,
                std::ostream& err, platform::text::Json* report = nullptr);

} // namespace update::app
