/*
 * Turns the program's arguments into an Options value and supplies the help text. A bare
 * "--restore" is first rewritten into the "--restore=VALUE" form, so the parser sees it as an
 * option with a value. The rewritten list is parsed against the program's options followed by the
 * safety options. Each parsed option goes first to takeSafetyOption and otherwise to the switch
 * that fills one member. The combined checks then run in a fixed order and throw UsageError at the
 * first one broken, except that help and version skip them all.
 */
#include "tools/update-db/Options.h"

#include "platform/text/Messages.h"

namespace tools::updatedb {

namespace {

using platform::text::tr;

// A short option's id is its letter, so the same value serves as the id and the short name.
// Options with only a long name start at 256, which is above every single-byte character value, so
// no id can equal a letter.
enum Option : int {
    kPackage = 'p',
    kConnection = 'c',
    kType = 't',
    kUser = 'u',
    kHelp = 'h',
    // The long-only ids that follow count up from here: kLog is 257, kPasswordFile 258, and so on
    // to kRestore.
    kLogCheckErrors = 256,
    kLog,
    kPasswordFile,
    kVersion,
    kHistory,
    kDryRun,
    kSql,
    kRehearse,
    kWorkDir,
    kJson,
    kRestore,
};

// The program's own options; those of the run's safety (SafetyOptions) come after them.
const std::vector<platform::cli::OptionSpec> kOwnOptions = {
    {"package", true, kPackage, 'p'},
    {"connection", true, kConnection, 'c'},
    {"type", true, kType, 't'},
    {"user", true, kUser, 'u'},
    {"log-check-errors", false, kLogCheckErrors},
    {"log", true, kLog},
    {"db-password-file", true, kPasswordFile},
    {"history", false, kHistory},
    {"dry-run", false, kDryRun},
    {"sql", true, kSql},
    {"rehearse", false, kRehearse},
    {"work-dir", true, kWorkDir},
    {"json", false, kJson},
    {"restore", true, kRestore},
    {"help", false, kHelp, 'h'},
    {"version", false, kVersion},
};

// "--restore" takes its snapshot as the next argument when one follows that is no option,
// and none otherwise (the newest of the database): it becomes "--restore=SNAPSHOT" or
// "--restore=".
std::vector<std::string> withRestoreArgument(std::vector<std::string> arguments) {
    // The scan stops at "--", so arguments after the end of the options are never rewritten. Only
    // the exact text "--restore" is changed; "--restore=X" is already in the parser's form and
    // passes unchanged.
    for (std::size_t i = 0; i < arguments.size() && arguments[i] != "--"; ++i) {
        if (arguments[i] != "--restore") {
            continue;
        }
        // The next argument is taken when it does not start with "-". For example ["--restore",
        // "snap1", "-c", "x"] becomes ["--restore=snap1", "-c", "x"], while ["--restore",
        // "--json"] becomes ["--restore=", "--json"]. A lone "-" counts as an option here and is
        // not taken.
        if (i + 1 < arguments.size() && !arguments[i + 1].starts_with("-")) {
            arguments[i] = "--restore=" + arguments[i + 1];
            // After the erase, the element at i + 1 is the argument that followed the snapshot, so
            // the loop's ++i still visits every remaining argument.
            arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        } else {
            // The empty value still makes options.restore hold a value, so restore mode is chosen
            // with an empty snapshot name.
            arguments[i] = "--restore=";
        }
    }
    return arguments;
}

} // namespace

Options parseOptions(const std::vector<std::string>& arguments) {
    // The safety options are appended after the program's own options in the table the parser
    // matches against.
    const platform::cli::CommandLine line = platform::cli::parseCommandLine(
        withRestoreArgument(arguments), update::safety::withSafetyOptions(kOwnOptions),
        {.stopAtOperand = true, .repeatsAllowed = true, .namesAsWritten = true});
    Options options;
    for (const platform::cli::ParsedOption& option : line.options) {
        const std::string& value = option.argument;
        // A safety option is consumed here and skips the switch. The switch has no default, so any
        // other id that reaches it is ignored. Because repeats are allowed and every case assigns,
        // a repeated option keeps the last value parsed.
        if (update::safety::takeSafetyOption(option, options.safety)) {
            continue;
        }
        switch (option.id) {
        case kPackage:
            options.package = value;
            break;
        case kConnection:
            options.connection = value;
            break;
        case kType:
            options.type = value;
            break;
        case kUser:
            options.user = value;
            break;
        case kLogCheckErrors:
            options.logCheckErrors = true;
            break;
        case kLog:
            options.log = value;
            break;
        case kPasswordFile:
            options.passwordFile = value;
            break;
        case kHistory:
            options.history = true;
            break;
        case kDryRun:
            options.dryRun = true;
            break;
        case kSql:
            options.sql = value;
            break;
        case kRehearse:
            options.rehearse = true;
            break;
        case kWorkDir:
            options.workDir = value;
            break;
        case kJson:
            options.json = true;
            break;
        case kRestore:
            options.restore = value;
            break;
        case kHelp:
            options.help = true;
            break;
        case kVersion:
            options.version = true;
            break;
        }
    }
    // Help and version return before any check, so "update-db --help" needs no --connection or
    // --package.
    if (options.help || options.version) {
        return options;
    }
    // Only the first operand is named in the error, even when several are given.
    if (!line.operands.empty()) {
        throw UsageError(tr("unexpected argument '%s'", {line.operands.front()}));
    }
    // Counts the mode flags that are set: "--history --dry-run" gives 2, which is more than 1 and
    // is refused. A preflight counts as a mode here, even though it is stored in the safety
    // options.
    if (int(options.history) + int(options.dryRun) + int(options.rehearse) +
            int(options.safety.preflight) + int(options.restore.has_value()) >
        1) {
        throw UsageError(
            tr("--history, --dry-run, --rehearse, --preflight and --restore exclude each other"));
    }
    // The second argument is false for history, dry run and restore, and true for a plain run, a
    // rehearsal and a preflight.
    update::safety::checkSafetyOptions(options.safety,
                                       !options.history && !options.dryRun && !options.restore);
    // This check comes after checkSafetyOptions, so that function's own errors are reported first.
    if (options.safety.noSnapshot && options.restore) {
        throw UsageError(tr("--no-snapshot and --restore exclude each other"));
    }
    if (options.sql && !options.dryRun) {
        throw UsageError(tr("--sql FILE needs --dry-run"));
    }
    if (options.workDir && !options.rehearse) {
        throw UsageError(tr("--work-dir DIR needs --rehearse"));
    }
    // Comparing an empty optional with "-" is false, so this check only applies when --sql or
    // --log was actually given as "-".
    if (options.json && (options.sql == "-" || options.log == "-")) {
        throw UsageError(tr("--json keeps standard output for the report: --sql - and --log - "
                            "cannot go with it"));
    }
    // A package is required for a run, a dry run, a rehearsal and a preflight; only history and
    // restore go without one.
    if (options.package.empty() && !options.history && !options.restore) {
        throw UsageError(tr("--package DIR is required"));
    }
    // The connection string is required in every mode that gets past the help and version return.
    if (options.connection.empty()) {
        throw UsageError(tr("--connection STRING is required"));
    }
    // The type names are compared exactly, so "firebird" in lowercase is refused.
    if (options.type && *options.type != "FIREBIRD" && *options.type != "INTRBASE" &&
        *options.type != "MSSQL" && *options.type != "ORACLE") {
        throw UsageError(
            tr("--type must be FIREBIRD, INTRBASE, MSSQL or ORACLE, not '%s'", {*options.type}));
    }
    return options;
}

// The whole help text passes through tr as one message, so a translation replaces it as a whole.
std::string usageText() {
    return tr(R"(Usage: update-db --package DIR --connection STRING [OPTION]...
  or:  update-db --history --connection STRING [OPTION]...
  or:  update-db --preflight --package DIR --connection STRING [OPTION]...
  or:  update-db --restore [SNAPSHOT] --connection STRING [OPTION]...
Runs the database update of a release package against one product database.

  -p, --package DIR          the release folder holding updcfg.xml and its files
  -c, --connection STRING    the connection string, e.g.
                             'Provider=LCPI.IBProvider.2;Location=/srv/catalex.fdb;User Id=SYSDBA'
  -t, --type TYPE            FIREBIRD, INTRBASE, MSSQL or ORACLE (default: by the provider,
                             LCPI.IBProvider.2 FIREBIRD, SQLOLEDB.1 MSSQL, OraOLEDB.Oracle.1
                             ORACLE)
  -u, --user NAME            the user recorded in BO_VERSION (default: the effective user)
      --log-check-errors     write every failed execution condition to the run log
      --log FILE             save the run log (UTF-8, CR LF; '-' for standard output)
      --db-password-file FILE  read the database password from FILE ('-': standard input)
      --history              list the rows of BO_VERSION, newest first, and exit
      --dry-run              report what the update would do; change nothing
      --sql FILE             with --dry-run: also write the statements that would run as
                             a script for isql-fb ('-' for standard output)
      --rehearse             run the update on a temporary copy of a Firebird database in a
                             local file and report what changed in the copy
      --work-dir DIR         with --rehearse: the folder of the copy (default: TMPDIR, /tmp)
      --preflight            check what the run would meet and exit: the database and its
                             version, the update lock, an interrupted run, other attachments,
                             the package's script files, libraries and data files, the
                             registry store; change nothing
      --allow-attached       run although other programs are attached to the database (the
                             pre-flight report then does not refuse the run for them)
      --no-snapshot          take no snapshot of the database before its update
      --snapshot-dir DIR     the folder of the snapshots (default: the state folder's
                             snapshots/); for MSSQL a folder as the server sees it, required
                             unless --no-snapshot
      --keep-snapshots N     keep the newest N snapshots of the database (default 1)
      --restore [SNAPSHOT]   put the snapshot back over the database (default: the newest
                             snapshot of the database); no package needed
      --json                 write the report (history, dry run, pre-flight report, restore,
                             or the outcome of the run) as one JSON object on standard output;
                             everything else goes to standard error
  -h, --help                 show this help and exit
      --version              show the version and exit

The database password comes from --db-password-file, else from UPDATE_DB_PASSWORD, else
from the connection string (visible in the process list: a warning says so).

Every run first makes the pre-flight report (on standard error) and is refused with status 5
when a finding blocks it: another update holds the database, other programs are attached
(unless --allow-attached), a file of the package is missing or cannot be used, an interrupted
run could not be recovered.

Before the first change of the database a run saves a snapshot of it and verifies it; its
path, size, SHA-256 and the database's version are shown, and a failed update names it with
the command that puts it back.

Exit status: 0 success (--preflight: nothing blocks the run), 1 the update failed or an error
aborted it (a registry store that cannot be read or is malformed too), 2 bad usage or an
unusable package, 3 the database cannot be opened, 4 the version gating refuses the database,
5 refused for the database's safety (another update holds it, a blocking finding of the
pre-flight report, the snapshot cannot be taken or has no room, others are attached to a
database being restored). A run and a rehearsal end with one summary line on standard error:
the outcome, the database version before and after, the time taken and the run log file.
)");
}

} // namespace tools::updatedb
