#pragma once

// The command line of update. Without --headless the program opens its window; the options the
// window takes (--package, the switch LOGCHECKERROR) are shared with the headless update.

#include "platform/cli/ToolOptions.h"
#include "update/run/StartUp.h"
#include "update/safety/SafetyOptions.h"

#include <optional>
#include <string>
#include <vector>

namespace update::app {

using platform::cli::UsageError;

// The kinds --only names, in the order of the update page.
struct KindSelection {
    bool database = false; // db
    bool transfer = false; // transfer
    bool settings = false; // settings
};

// What the headless update is told.
struct HeadlessOptions {
    std::string dbType;                        // --db-type FIREBIRD|MSSQL|ORACLE
    std::string database;                      // --database FILE|NAME|SERVICE
    std::string server;                        // --server HOST
    std::string dbUser;                        // --db-user U
    bool windowsAccount = false;               // --windows-account (MSSQL)
    std::string user;                          // --user NAME
    std::optional<std::string> group;          // --group GROUP
    std::optional<KindSelection> only;         // --only db,transfer,settings
    bool plan = false;                         // --plan
    bool yes = false;                          // --yes
    std::optional<std::string> passwordFile;   // --password-file FILE
    std::optional<std::string> dbPasswordFile; // --db-password-file FILE
    bool dryRun = false;                       // --dry-run
    std::optional<std::string> sql;            // --sql FILE (with --dry-run)
    bool rehearse = false;                     // --rehearse (local Firebird file)
    std::optional<std::string> workDir;        // --work-dir DIR (with --rehearse)
    bool json = false;                         // --json
    // --preflight, --allow-attached, --no-snapshot, --snapshot-dir DIR, --keep-snapshots N
    safety::SafetyOptions safety;
};

struct CommandLine {
    bool help = false;
    bool version = false;
    bool headless = false;
    // Shared with the window: the package folder and LOGCHECKERROR / --log-check-errors.
    run::StartOptions start;
    HeadlessOptions headlessOptions;
    // Without --headless: the arguments the program does not know (options and words), in
    // order. The window starts all the same; with --headless each of them is an error.
    std::vector<std::string> ignored;
};

// Reads the arguments (without the program's name). The bare word LOGCHECKERROR, in any letter
// case and anywhere among them, is the switch and no argument. Throws UsageError.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The one line (without the program's name and line break) that tells which arguments the
// window ignores; empty when there are none.
std::string ignoredArgumentsWarning(const std::vector<std::string>& ignored);

std::string usageText();

} // namespace update::app
