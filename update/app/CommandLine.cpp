/*
 * Turns the update program's arguments into a CommandLine, either for the window or for a headless
 * run. Arguments that hasLogCheckErrorsSwitch recognises are pulled out first. The rest go to the
 * platform parser with the program's own options plus the safety options, and the take callback
 * stores each one as it is read, remembering the last option that only a headless run accepts.
 * After parsing, help and version end all checks. Without --headless, any headless-only option is
 * refused and unknown arguments are only collected. With it, the first unknown argument is refused
 * and checkHeadless checks the combination.
 */
#include "update/app/CommandLine.h"

#include "platform/cli/ToolOptions.h"
#include "platform/text/Messages.h"
#include "platform/text/Text.h"
#include "update/run/StartUp.h"

#include <sstream>

namespace update::app {

namespace {

using platform::text::tr;

// Ids reported for parsed options. Help takes the character of its short form, and the rest start
// at 256 so they stay clear of every single-byte character.
enum Option : int {
    kHelp = 'h',
    kHeadless = 256,
    kDbType,
    kDatabase,
    kServer,
    kDbUser,
    kWindowsAccount,
    kUser,
    kGroup,
    kPackage,
    kOnly,
    kPlan,
    kYes,
    kLogCheckErrors,
    kPasswordFile,
    kDbPasswordFile,
    kVersion,
    kDryRun,
    kSql,
    kRehearse,
    kWorkDir,
    kJson,
};

// The program's own options; those of the run's safety (SafetyOptions) come after them.
const std::vector<platform::cli::OptionSpec> kOwnOptions = {
    {"headless", false, kHeadless},
    {"db-type", true, kDbType},
    {"database", true, kDatabase},
    {"server", true, kServer},
    {"db-user", true, kDbUser},
    {"windows-account", false, kWindowsAccount},
    {"user", true, kUser},
    {"group", true, kGroup},
    {"package", true, kPackage},
    {"only", true, kOnly},
    {"plan", false, kPlan},
    {"yes", false, kYes},
    {"log-check-errors", false, kLogCheckErrors},
    {"password-file", true, kPasswordFile},
    {"db-password-file", true, kDbPasswordFile},
    {"dry-run", false, kDryRun},
    {"sql", true, kSql},
    {"rehearse", false, kRehearse},
    {"work-dir", true, kWorkDir},
    {"json", false, kJson},
    {"help", false, kHelp, 'h'},
    {"version", false, kVersion},
};

// Reads --only's comma list, and repeats are harmless. Empty text makes getline return nothing, so
// it is refused as naming no kind. A leading or doubled comma yields an empty item, refused with
// '' quoted. A single trailing comma is dropped by getline, so "db," selects only the database.
KindSelection parseKinds(const std::string& list) {
    KindSelection kinds;
    std::stringstream items(list);
    std::string item;
    bool any = false;
    while (std::getline(items, item, ',')) {
        if (item == "db") {
            kinds.database = true;
        } else if (item == "transfer") {
            kinds.transfer = true;
        } else if (item == "settings") {
            kinds.settings = true;
        } else {
            throw UsageError(tr(
                "--only takes db, transfer and settings, separated by commas, not '%s'", {item}));
        }
        any = true;
    }
    if (!any) {
        throw UsageError(tr("--only names no kind"));
    }
    return kinds;
}

// The headless options make sense for the database type given.
void checkHeadless(const HeadlessOptions& o) {
    // The checks run in this order, so the first rule broken is the one reported. The type was
    // upper-cased when read, so any letter case passes here.
    if (o.dbType.empty()) {
        throw UsageError(tr("--db-type FIREBIRD|MSSQL|ORACLE is required"));
    }
    if (o.dbType != "FIREBIRD" && o.dbType != "MSSQL" && o.dbType != "ORACLE") {
        throw UsageError(tr("--db-type must be FIREBIRD, MSSQL or ORACLE, not '%s'", {o.dbType}));
    }
    if (o.database.empty()) {
        throw UsageError(tr("--database is required: the database file (FIREBIRD), the database "
                            "name (MSSQL) or the network service (ORACLE)"));
    }
    if (o.user.empty()) {
        throw UsageError(tr("--user NAME, the system user who logs in, is required"));
    }
    if (o.dbType == "MSSQL" && o.server.empty()) {
        throw UsageError(tr("--server HOST is required for MSSQL"));
    }
    if (o.dbType == "ORACLE" && !o.server.empty()) {
        throw UsageError(
            tr("--server is not used for ORACLE: --database names the network service"));
    }
    if (o.windowsAccount && o.dbType != "MSSQL") {
        throw UsageError(tr("--windows-account is only for MSSQL"));
    }
    if (o.windowsAccount && (!o.dbUser.empty() || o.dbPasswordFile)) {
        throw UsageError(tr("--windows-account logs on without --db-user and --db-password-file"));
    }
    // Adding the flags up catches any two of the four with one message.
    if (int(o.plan) + int(o.dryRun) + int(o.rehearse) + int(o.safety.preflight) > 1) {
        throw UsageError(tr("--plan, --dry-run, --rehearse and --preflight exclude each other"));
    }
    // The second argument is true unless --plan or --dry-run was given.
    safety::checkSafetyOptions(o.safety, !o.plan && !o.dryRun);
    if (o.sql && !o.dryRun) {
        throw UsageError(tr("--sql FILE needs --dry-run"));
    }
    if (o.workDir && !o.rehearse) {
        throw UsageError(tr("--work-dir DIR needs --rehearse"));
    }
    if (o.rehearse && o.dbType != "FIREBIRD") {
        throw UsageError(tr("--rehearse needs a Firebird database"));
    }
    // --sql - would write the script to standard output, where the JSON report goes.
    if (o.json && o.sql == "-") {
        throw UsageError(
            tr("--json keeps standard output for the report: --sql - cannot go with it"));
    }
    // A snapshot folder is required for every run except --plan and --dry-run, and it is checked
    // against the database type.
    if (!o.plan && !o.dryRun) {
        safety::requireSnapshotFolder(o.safety, o.dbType);
    }
    // Two '-' values would both read standard input; one '-' and the other password from a file is
    // allowed.
    if (o.passwordFile && o.dbPasswordFile && *o.passwordFile == "-" && *o.dbPasswordFile == "-") {
        throw UsageError(tr("standard input can hold only one of the two passwords"));
    }
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    std::vector<std::string> options;
    for (const std::string& argument : arguments) {
        // hasLogCheckErrorsSwitch is given one argument at a time, so a switch word is removed
        // before the option parser sees it and never lands among the unknown arguments.
        if (run::hasLogCheckErrorsSwitch({argument})) {
            line.start.logCheckErrors = true;
        } else {
            options.push_back(argument);
        }
    }

    HeadlessOptions& o = line.headlessOptions;
    // The last option given that only the headless update takes, as it was written.
    std::optional<std::string> headlessOnly;
    // Each option is taken as it is read: a value it refuses is reported before whatever
    // follows it.
    const auto take = [&](const platform::cli::ParsedOption& option) {
        const std::string& value = option.argument;
        // Options that a windowed run also accepts are handled here and return before headlessOnly
        // is set.
        switch (option.id) {
        case kHeadless:
            line.headless = true;
            return true;
        case kPackage:
            line.start.packageFolder = value;
            if (line.start.packageFolder.empty()) {
                // The check is on the value as given, so an option written with an empty value is
                // refused here.
                throw UsageError(tr("--package names no folder"));
            }
            return true;
        case kLogCheckErrors:
            line.start.logCheckErrors = true;
            return true;
        case kHelp:
            line.help = true;
            return true;
        case kVersion:
            line.version = true;
            return true;
        }
        // Every other option, the safety options included, marks the line as needing --headless;
        // the last one read is the one named in the error.
        headlessOnly = option.written;
        if (safety::takeSafetyOption(option, o.safety)) {
            return true;
        }
        switch (option.id) {
        case kDbType:
            // Upper-cased so that checkHeadless can compare with FIREBIRD, MSSQL and ORACLE
            // whatever letter case was typed.
            o.dbType = platform::text::asciiUpper(value);
            break;
        case kDatabase:
            o.database = value;
            break;
        case kServer:
            o.server = value;
            break;
        case kDbUser:
            o.dbUser = value;
            break;
        case kWindowsAccount:
            o.windowsAccount = true;
            break;
        case kUser:
            o.user = value;
            break;
        case kGroup:
            o.group = value;
            break;
        case kOnly:
            // Repeats are allowed, so a later --only replaces the earlier selection entirely
            // instead of adding to it.
            o.only = parseKinds(value);
            break;
        case kPlan:
            o.plan = true;
            break;
        case kYes:
            o.yes = true;
            break;
        case kPasswordFile:
            o.passwordFile = value;
            break;
        case kDbPasswordFile:
            o.dbPasswordFile = value;
            break;
        case kDryRun:
            o.dryRun = true;
            break;
        case kSql:
            o.sql = value;
            break;
        case kRehearse:
            o.rehearse = true;
            break;
        case kWorkDir:
            o.workDir = value;
            break;
        case kJson:
            o.json = true;
            break;
        }
        return true;
    };
    // What the program does not know is refused with --headless (the first one) and ignored by
    // the window; it is kept in order, since --headless may come last.
    const platform::cli::CommandLine parsed = platform::cli::parseCommandLine(
        options, safety::withSafetyOptions(kOwnOptions),
        {.repeatsAllowed = true, .namesAsWritten = true, .keepUnknown = true}, take);
    // Copied before any check, so every line that is returned carries the full list.
    for (const platform::cli::UnknownArgument& unknown : parsed.unknown) {
        line.ignored.push_back(unknown.argument);
    }
    // Help and version skip every check below, so --help on an incomplete headless line still
    // succeeds.
    if (line.help || line.version) {
        return line;
    }
    if (!line.headless) {
        // Without --headless, unknown arguments are not an error; only an option that needs
        // --headless is.
        if (headlessOnly) {
            throw UsageError(tr("option '%s' needs --headless", {*headlessOnly}));
        }
        return line;
    }
    // Only the first unknown argument's problem is reported.
    if (!parsed.unknown.empty()) {
        throw UsageError(parsed.unknown.front().problem);
    }
    // Runs after the whole line is read, since the options may come in any order.
    checkHeadless(o);
    return line;
}

// Lists every ignored argument in quotes, separated by commas. It adds a hint when one looks like
// LOGCHECKERROR written with leading slashes or dashes. Returns an empty string when nothing was
// ignored.
std::string ignoredArgumentsWarning(const std::vector<std::string>& ignored) {
    if (ignored.empty()) {
        return {};
    }
    std::string arguments;
    bool switchLookAlike = false;
    for (std::size_t i = 0; i < ignored.size(); ++i) {
        const std::string& argument = ignored[i];
        arguments += (i == 0 ? "'" : ", '") + argument + "'";
        // "/LOGCHECKERROR" or "-logcheckerror" meant the switch.
        const std::size_t word = argument.find_first_not_of("/-");
        // word is the index of the first character that is neither '/' nor '-'. "/logcheckerror"
        // gives 1 and its rest matches. The bare word gives 0 and is left out, and an argument of
        // only slashes and dashes gives npos.
        switchLookAlike = switchLookAlike ||
                          (word != 0 && word != std::string::npos &&
                           platform::text::asciiUpper(argument.substr(word)) == "LOGCHECKERROR");
    }
    return switchLookAlike
               ? tr("warning: ignoring the arguments it does not know: %s (the switch "
                    "is the bare word LOGCHECKERROR)",
                    {arguments})
               : tr("warning: ignoring the arguments it does not know: %s", {arguments});
}

std::string usageText() {
    // The text is written out by hand and not built from kOwnOptions or the safety options, so an
    // option appears here only once it is written into it.
    return tr(R"(Usage: update [--package DIR] [LOGCHECKERROR]
  or:  update --headless --db-type FIREBIRD|MSSQL|ORACLE --database FILE|NAME|SERVICE
              [--server HOST] [--db-user U] [--windows-account] --user NAME [--group GROUP]
              [--package DIR] [--only db,transfer,settings] [--plan] [--yes]
              [--log-check-errors] [--dry-run [--sql FILE] | --rehearse [--work-dir DIR]
              | --preflight] [--allow-attached] [--no-snapshot | --snapshot-dir DIR]
              [--keep-snapshots N] [--json]
Updates a Catalex site, and the settings of Plexar, to the release in the package folder:
the database update, the transfer of reference-book groups and the settings update. Without
--headless the program opens its window (arguments it does not know are ignored, with a
warning); with it, it runs the same steps without one.

      --package DIR          the release folder holding updcfg.xml and its files
                             (default: the folder of the program)
      --log-check-errors, LOGCHECKERROR
                             write every script group or element whose condition does not
                             hold to the run log (the bare word in any letter case)
      --headless             run without the window:
      --db-type TYPE         FIREBIRD, MSSQL or ORACLE
      --database WHERE       the database file (FIREBIRD), the database name (MSSQL) or the
                             network service (ORACLE)
      --server HOST          the database server (MSSQL; FIREBIRD: a server instead of a
                             local file)
      --db-user U            the database account of the connection
      --windows-account      MSSQL: log on with the account of the user running the program
      --user NAME            the system user of the product who logs in (an administrator)
      --group GROUP          his group (default: his default group)
      --plan                 print what would run (each kind: offered, ticked, why not) and
                             stop
      --dry-run              report what the database update would do, statement by
                             statement, and stop: nothing is changed, no child program
                             starts, the saved connection is not touched
      --sql FILE             with --dry-run: also write the statements that would run as a
                             script for isql-fb ('-' for standard output), mode 0600
      --rehearse             run the database update on a temporary copy of the local
                             Firebird database file, report what changed, remove the copy
      --work-dir DIR         with --rehearse: the folder of the copy (default: TMPDIR, /tmp)
      --preflight            after the login, check what the run would meet and stop: the
                             database and its version, the update lock, an interrupted run,
                             other attachments, the package's files, the registry store
      --allow-attached       run although other programs are attached to the database
      --no-snapshot          take no snapshot of the database before its update
      --snapshot-dir DIR     the folder of the snapshots (default: the state folder's
                             snapshots/); for MSSQL a folder as the server sees it, required
                             unless --no-snapshot
      --keep-snapshots N     keep the newest N snapshots of the database (default 1)
      --json                 write the report (the plan, the dry run, the pre-flight report,
                             or the outcome of the run) as one JSON object on standard output;
                             everything else goes to standard error
      --only KINDS           run exactly these of the kinds offered: db, transfer, settings
      --yes                  answer the confirmation question with yes
      --password-file FILE   the user's password from FILE ('-': standard input)
      --db-password-file FILE  the database password from FILE ('-': standard input)
  -h, --help                 show this help and exit
      --version              show the version and exit

Passwords never stand on the command line: they come from the files above, else from
UPDATE_PASSWORD and UPDATE_DB_PASSWORD, else from a question on the terminal. A run that
asks for confirmation needs --yes or an answer on the terminal. Messages go to standard
error, the run log and the progress to standard output. A run and a rehearsal end with one
summary line on standard error: the outcome, the database version before and after, the time
taken and the run log file. The product's saved connection in
the registry is put back when the run ends, also on SIGINT and SIGTERM. Every run first makes
the pre-flight report (on standard error) and is refused with status 5 when a finding blocks
it: another update holds the database, other programs are attached (unless --allow-attached),
a file of the package is missing or cannot be used, an interrupted run could not be recovered.
Before the first change of the database the run saves a snapshot of it and verifies it; a
failed database update names it and the command that puts it back (update-db --restore).

Exit status: 0 success (--preflight: nothing blocks the run), 1 the update ran with errors or
was aborted, 2 bad usage, an unusable package or a confirmation nobody could give, 3 the
database connection or the login was refused, 4 nothing to run (no kind offered, or --only
names a kind not offered), 5 refused for the database's safety (another update holds it, a
blocking finding of the pre-flight report, the snapshot cannot be taken or has no room).
)");
}

} // namespace update::app
