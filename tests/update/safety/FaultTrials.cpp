/*
 * Starts a built program with its standard output piped back to the test, then either kills it at
 * a chosen point of its work or follows its output line by line. runKilledAt polls the pipe and,
 * for points that depend on files, an inotify descriptor on the watched folder; it sends the
 * signal in the same loop pass in which it sees the point. WatchedProgram keeps the pipe and the
 * output gathered so far between calls, and scanned_ makes successive waitForLine calls find
 * successive occurrences. The package writers lay out release packages on disk for such runs, and
 * the gate helpers hold a run inside its scripts until the test lets it go on. validateDatabase,
 * databaseDump and extractedSchema produce what a test compares after a run.
 */
#include "tests/update/safety/FaultTrials.h"

#include "platform/db/ConnectionString.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

// The spawned program gets the test process's environment unchanged, so it sees variables the test
// has set, such as a folder for temporary files.
extern char** environ;

namespace safetytest {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Starts program with standard input from /dev/null, standard output into a pipe (whose reading
// end is returned) and standard error into folder/err.
pid_t spawnWatched(const std::string& program, const std::vector<std::string>& arguments,
                   const fs::path& folder, int& readEnd) {
    fs::create_directories(folder);
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the child after exec. The child still gets the write
    // end as its standard output, because the dup2 action makes a copy without the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const std::string err = (folder / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // argv[0] is the program path itself. The pointers stay valid through posix_spawn because they
    // point into program and arguments; the const_cast only fits posix_spawn's signature.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        throw std::runtime_error("cannot start " + program);
    }
    readEnd = fds[0];
    return pid;
}

// The exit status of a program that returned or called exit; a program ended by a signal gives -1,
// which is also KilledRun's default status.
int statusOf(int raw) {
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Reads what is there; false at the end of the output.
bool readSome(int fd, std::string& out) {
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
        out.append(buffer, static_cast<std::size_t>(got));
        return true;
    }
    // A read cut short by a signal counts as "more may come", so callers read again. End of file,
    // or any other error, ends the output.
    return got < 0 && errno == EINTR;
}

// Counts newline characters only, so a last line without one is not counted: "a\nb\nc" gives 2.
std::size_t lines(const std::string& text) {
    std::size_t count = 0;
    for (const char c : text) {
        count += c == '\n' ? 1 : 0;
    }
    return count;
}

} // namespace

// Each factory sets one field and leaves the rest at their defaults. runKilledAt and describe use
// which field is set to tell the kinds of point apart.
KillPoint KillPoint::afterOutputLine(int line) {
    KillPoint point;
    point.afterLine = line;
    return point;
}

KillPoint KillPoint::afterDataFile(int count) {
    KillPoint point;
    point.afterDataFiles = count;
    return point;
}

KillPoint KillPoint::afterJournalRecord(const fs::path& journal, const std::string& event,
                                        const std::string& field) {
    KillPoint point;
    point.journalFile = journal;
    point.journalEvent = event;
    point.journalField = field;
    return point;
}

KillPoint KillPoint::onceMade(const std::string& suffix) {
    KillPoint point;
    point.createdSuffix = suffix;
    return point;
}

std::string KillPoint::describe() const {
    if (afterDataFiles > 0) {
        return "after data file " + std::to_string(afterDataFiles);
    }
    if (!journalEvent.empty()) {
        return "after the journal record " + journalEvent +
               (journalField.empty() ? "" : " " + journalField);
    }
    if (!createdSuffix.empty()) {
        return "once a file *" + createdSuffix + " is made";
    }
    return "after output line " + std::to_string(afterLine);
}

namespace {

// The journal holds a record of the point's event (and first field).
bool journalHolds(const KillPoint& point) {
    const std::string text = testsupport::readFile(point.journalFile);
    // Matches a record that starts a line, whose event is followed by a tab and whose first field
    // begins with journalField; with no field given, any record of the event matches. The whole
    // file is read again at each inotify wake-up.
    const std::string record = "\n" + point.journalEvent + "\t" + point.journalField;
    return text.find(record) != std::string::npos;
}

// The size check keeps compare from starting before the beginning of the name: "F1001.lob" ends
// with ".lob", while "lob" does not.
bool endsWith(const std::string& name, const std::string& suffix) {
    return name.size() >= suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

KilledRun runKilledAt(const std::string& program, const std::vector<std::string>& arguments,
                      const fs::path& folder, const KillPoint& point, const fs::path& watchFolder,
                      std::chrono::seconds limit, int signal) {
    // -1 means no inotify descriptor; a point of output lines needs only the pipe.
    int watch = -1;
    const bool watching =
        point.afterDataFiles > 0 || !point.journalEvent.empty() || !point.createdSuffix.empty();
    if (watching) {
        fs::create_directories(watchFolder);
        // Data-file points count opens. Journal points wake when a file is moved into the folder
        // or closed after writing, which is when the journal text can be read again. Suffix points
        // wake on creation. IN_NONBLOCK keeps the read after poll from blocking.
        const std::uint32_t mask = point.afterDataFiles > 0      ? IN_OPEN
                                   : point.createdSuffix.empty() ? IN_MOVED_TO | IN_CLOSE_WRITE
                                                                 : IN_CREATE;
        watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (watch < 0 || ::inotify_add_watch(watch, watchFolder.c_str(), mask) < 0) {
            throw std::runtime_error("cannot watch " + watchFolder.string());
        }
    }
    int out = -1;
    const pid_t pid = spawnWatched(program, arguments, folder, out);
    KilledRun run;
    int opens = 0;
    bool open = true;
    const auto deadline = Clock::now() + limit;
    while (open && !run.reached && Clock::now() < deadline) {
        pollfd fds[2] = {{out, POLLIN, 0}, {watch, POLLIN, 0}};
        // Waits at most 200 ms at a time, so the deadline is checked even while the program is
        // silent and no file changes.
        if (::poll(fds, watch >= 0 ? 2 : 1, 200) <= 0) {
            continue;
        }
        if (fds[0].revents != 0) {
            open = readSome(out, run.out);
            if (point.afterLine > 0 &&
                lines(run.out) >= static_cast<std::size_t>(point.afterLine)) {
                run.reached = ::kill(pid, signal) == 0;
            }
        }
        if (watch >= 0 && fds[1].revents != 0) {
            // The buffer is aligned for inotify_event so that the cast below reads a properly
            // aligned header.
            alignas(inotify_event) char events[4096];
            const ssize_t got = ::read(watch, events, sizeof events);
            bool made = false;
            // Each event is a fixed header followed by len bytes of name, so the loop steps by
            // their sum. Names ending in ".lob" are counted for every kind of point, and the count
            // carries over between reads, but only data-file points use it.
            for (ssize_t at = 0; at < got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(events + at);
                const std::string name = e->len > 0 ? e->name : "";
                if (endsWith(name, ".lob")) {
                    ++opens;
                }
                made =
                    made || (!point.createdSuffix.empty() && endsWith(name, point.createdSuffix));
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
            // Data files take precedence over the journal, and the journal over the suffix.
            // reached becomes true only if kill succeeded, that is, if the process still existed.
            const bool there = point.afterDataFiles > 0      ? opens >= point.afterDataFiles
                               : !point.journalEvent.empty() ? journalHolds(point)
                                                             : made;
            if (there) {
                run.reached = ::kill(pid, signal) == 0;
            }
        }
    }
    // The pipe is still open and the point was not reached, so the deadline passed. The program is
    // killed anyway, and reached stays false.
    if (!run.reached && open) {
        ::kill(pid, SIGKILL); // over the time limit
    }
    // The child is reaped in every case, whether killed or ended by itself, before its status is
    // looked at.
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    // A program that ended by itself before the kill was sent has not been killed there (a
    // signal that the program handles may end it either way).
    if (run.reached && signal == SIGKILL && !(WIFSIGNALED(raw) && WTERMSIG(raw) == signal)) {
        run.reached = false;
    }
    // Drains the pipe to end of file, so out also holds what the program wrote between seeing the
    // point and dying.
    while (readSome(out, run.out)) {
    }
    ::close(out);
    if (watch >= 0) {
        ::close(watch);
    }
    run.status = statusOf(raw);
    run.err = testsupport::readFile(folder / "err");
    return run;
}

// spawnWatched stores the read end of the pipe in pipe_. folder_ is set first, so err() can find
// the folder's err file afterwards.
WatchedProgram::WatchedProgram(const std::string& program,
                               const std::vector<std::string>& arguments, const fs::path& folder)
    : folder_(folder) {
    pid_ = spawnWatched(program, arguments, folder, pipe_);
}

// A program still running at destruction is killed and reaped. wait() sets pid_ to -1, so a
// program already waited for is not signalled again.
WatchedProgram::~WatchedProgram() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (pipe_ >= 0) {
        ::close(pipe_);
    }
}

// The search starts at scanned_, the end of the last match, so two calls for "ready" need two
// occurrences of it. text may appear anywhere in the output, not only as a whole line.
bool WatchedProgram::waitForLine(const std::string& text, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        const std::size_t found = out_.find(text, scanned_);
        if (found != std::string::npos) {
            scanned_ = found + text.size();
            return true;
        }
        pollfd fd{pipe_, POLLIN, 0};
        // At end of output the answer comes from the text gathered so far, and scanned_ is left
        // unchanged.
        if (::poll(&fd, 1, 200) > 0 && !readSome(pipe_, out_)) {
            return out_.find(text, scanned_) != std::string::npos;
        }
    }
    return false;
}

// Reads until end of file or the deadline. At the deadline the program is killed and -1 is
// returned whatever it would have ended with. Either way pid_ becomes -1 once the process is
// reaped.
int WatchedProgram::wait(std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    bool open = true;
    while (open && Clock::now() < deadline) {
        pollfd fd{pipe_, POLLIN, 0};
        if (::poll(&fd, 1, 200) > 0) {
            open = readSome(pipe_, out_);
        }
    }
    if (open) {
        ::kill(pid_, SIGKILL);
    }
    int raw = 0;
    ::waitpid(pid_, &raw, 0);
    pid_ = -1;
    return open ? -1 : statusOf(raw);
}

// Reads the file again on each call, so it shows whatever the program has written to standard
// error so far.
std::string WatchedProgram::err() const {
    return testsupport::readFile(folder_ / "err");
}

// The gate statement in writeLongPackage loops until T_GATE holds a row. makeGate must therefore
// run before the run reaches the second script, and openGate lets the run go on.
void makeGate(const std::string& database) {
    platform::db::openConnection(
        platform::db::firebirdConnectionString(database, "SYSDBA", "masterkey"))
        ->execute("CREATE TABLE T_GATE (ID INTEGER)");
}

void openGate(const std::string& database) {
    platform::db::openConnection(
        platform::db::firebirdConnectionString(database, "SYSDBA", "masterkey"))
        ->execute("INSERT INTO T_GATE (ID) VALUES (1)");
}

// Three scripts, each with TIME_PERCENT 100 / 3 = 33. Each one creates T_TRIAL_s and fills it with
// 8 rows. The second script also gets the gate first (with gate) and a BLOB group whose data files
// are the ".lob" names that afterDataFile counts.
void writeLongPackage(const fs::path& folder, int blobs, std::size_t blobSize, bool gate) {
    fs::create_directories(folder / "Scripts");
    fs::create_directories(folder / "Data");
    std::string items;
    const int scripts = 3;
    for (int s = 1; s <= scripts; ++s) {
        items += "    <ITEM SUBD=\"FIREBIRD,INTRBASE\" TIME_PERCENT=\"" +
                 std::to_string(100 / scripts) + "\" SOURCE=\"0\" FILENAME=\"Scripts\\s" +
                 std::to_string(s) + ".xml\"/>\n";
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SCRIPTS>\n";
        if (gate && s == 2) {
            text += "  <GATE>\n    <E STOP_ON_EXCEPTION=\"1\" LOG_ERROR=\"1\">EXECUTE BLOCK AS "
                    "BEGIN WHILE (NOT EXISTS (SELECT 1 FROM T_GATE)) DO BEGIN END END</E>\n"
                    "  </GATE>\n";
        }
        const std::string table = "T_TRIAL_" + std::to_string(s);
        text += "  <TABLE_" + std::to_string(s) + ">\n    <E STOP_ON_EXCEPTION=\"1\" " +
                "LOG_ERROR=\"1\">CREATE TABLE " + table +
                " (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40))</E>\n  </TABLE_" +
                std::to_string(s) + ">\n  <ROWS_" + std::to_string(s) + ">\n";
        for (int r = 1; r <= 8; ++r) {
            text += "    <E STOP_ON_EXCEPTION=\"1\" LOG_ERROR=\"1\">INSERT INTO " + table +
                    " (ID, NAME) VALUES (" + std::to_string(r) + ", 'row " + std::to_string(r) +
                    "')</E>\n";
        }
        text += "  </ROWS_" + std::to_string(s) + ">\n";
        if (s == 2) {
            text += "  <BLOBS MOVE_BLOB=\"1\" TABLE_NAME=\"T_TRIAL_BLOB\" BLOB_FIELD_1=\"DATA\" "
                    "GUID_FIELD_1=\"DATA_GUID\">\n    <E STOP_ON_EXCEPTION=\"1\" "
                    "LOG_ERROR=\"1\">CREATE TABLE T_TRIAL_BLOB (ID INTEGER NOT NULL PRIMARY KEY, "
                    "DATA BLOB SUB_TYPE 0, DATA_GUID VARCHAR(38))</E>\n";
            for (int b = 1; b <= blobs; ++b) {
                // Row b's identifier is "F" followed by 1000 + b: row 1 gives F1001, whose data
                // file is Data/F1001.lob.
                const std::string id = "F" + std::to_string(1000 + b);
                text += "    <E STOP_ON_EXCEPTION=\"1\" LOG_ERROR=\"1\">INSERT INTO "
                        "T_TRIAL_BLOB (ID, DATA_GUID) VALUES (" +
                        std::to_string(b) + ", '" + id + "')</E>\n";
                // Each file holds blobSize copies of one letter, 'a' + b % 26: row 1 gives 'b',
                // row 25 gives 'z', row 26 gives 'a'.
                testsupport::writeFile(folder / "Data" / (id + ".lob"),
                                       std::string(blobSize, static_cast<char>('a' + b % 26)));
            }
            text += "  </BLOBS>\n";
        }
        text += "</SCRIPTS>\n";
        testsupport::writeFile(folder / "Scripts" / ("s" + std::to_string(s) + ".xml"), text);
    }
    testsupport::writeFile(
        folder / "updcfg.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ROOT>\n  <SETTINGS>\n"
        "    <UPDATES ALWAYS_UPDATE_DB=\"FALSE\" NO_UPDATE_CONF=\"TRUE\"/>\n"
        "    <VERSIONS START_BD_VERSION=\"4.0;4.1\" RESULT_BD_VERSION=\"4.2\"/>\n"
        "  </SETTINGS>\n  <DB_UPDATE>\n" +
            items + "  </DB_UPDATE>\n</ROOT>\n");
}

void writeHalfwayPackage(const fs::path& folder) {
    fs::create_directories(folder / "Scripts");
    // The statements run in the order listed, each with STOP_ON_EXCEPTION. The insert into
    // T_NOT_THERE is where the package stops, so row 3 of T_HALF is never inserted. GEN_ID moves
    // G_HALF on by 41.
    const char* statements[] = {
        "CREATE TABLE T_HALF (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40))",
        "INSERT INTO T_HALF (ID, NAME) VALUES (1, 'one')",
        "INSERT INTO T_HALF (ID, NAME) VALUES (2, 'two')",
        "ALTER TABLE CX_CATALOG ADD NOTE VARCHAR(40)",
        "UPDATE CX_CATALOG SET NAME = 'changed by the update', PRICE = PRICE * 2",
        "DELETE FROM CX_DOCUMENT",
        "CREATE INDEX IX_CX_CATALOG_NAME ON CX_CATALOG (NAME)",
        "CREATE SEQUENCE G_HALF",
        "SELECT GEN_ID(G_HALF, 41) FROM RDB$DATABASE",
        "INSERT INTO T_NOT_THERE (ID) VALUES (1)",
        "INSERT INTO T_HALF (ID, NAME) VALUES (3, 'never')",
    };
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SCRIPTS>\n  <HALF>\n";
    for (const char* statement : statements) {
        text +=
            "    <E STOP_ON_EXCEPTION=\"1\" LOG_ERROR=\"1\">" + std::string(statement) + "</E>\n";
    }
    text += "  </HALF>\n</SCRIPTS>\n";
    testsupport::writeFile(folder / "Scripts" / "half.xml", text);
    testsupport::writeFile(
        folder / "updcfg.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ROOT>\n  <SETTINGS>\n"
        "    <UPDATES ALWAYS_UPDATE_DB=\"FALSE\" NO_UPDATE_CONF=\"TRUE\"/>\n"
        "    <VERSIONS START_BD_VERSION=\"4.0;4.1\" RESULT_BD_VERSION=\"4.2\"/>\n"
        "  </SETTINGS>\n  <DB_UPDATE>\n"
        "    <ITEM SUBD=\"FIREBIRD,INTRBASE\" TIME_PERCENT=\"100\" SOURCE=\"0\" "
        "FILENAME=\"Scripts\\half.xml\"/>\n"
        "  </DB_UPDATE>\n</ROOT>\n");
}

// One row per megabyte: each row is inserted with DATA empty, then filled through writeBlob, keyed
// by its ID, with 1 << 20 = 1048576 bytes of 'b'. For example, 3 gives rows 1 to 3 of 1 MiB each.
void addBulk(const std::string& database, int megabytes) {
    auto c = platform::db::openConnection(
        platform::db::firebirdConnectionString(database, "SYSDBA", "masterkey"));
    c->execute("CREATE TABLE T_BULK (ID INTEGER NOT NULL PRIMARY KEY, DATA BLOB SUB_TYPE 0)");
    const std::string megabyte(1 << 20, 'b');
    for (int i = 1; i <= megabytes; ++i) {
        c->execute("INSERT INTO T_BULK (ID) VALUES (" + std::to_string(i) + ")");
        std::istringstream data(megabyte);
        c->writeBlob("T_BULK", "DATA", "ID", std::to_string(i), data);
    }
}

// Standard output and standard error are joined into one report, and every line of it is judged in
// turn.
Validation validateDatabase(const std::string& database, const fs::path& folder,
                            const std::string& password) {
    const testsupport::ProgramOutcome outcome = testsupport::runProgram(
        "/usr/bin/gfix", {"-v", "-full", "-user", "SYSDBA", "-password", password, database},
        folder);
    Validation result;
    result.report = outcome.out + outcome.err;
    // Warnings (pages that a killed process had allocated and nothing references, which the
    // next sweep frees) are no damage; every count of errors, and anything else said, is.
    result.clean = true;
    std::size_t start = 0;
    while (start < result.report.size()) {
        std::size_t end = result.report.find('\n', start);
        end = end == std::string::npos ? result.report.size() : end;
        const std::string line = result.report.substr(start, end - start);
        // end + 1 moves past the newline; after the last line it passes the report's size and ends
        // the loop.
        start = end + 1;
        // Blank lines, the summary heading and lines holding both "Number of" and "warnings" are
        // passed over. Any other line, such as a count of errors, marks the database as not clean.
        if (line.find_first_not_of(" \t\r") == std::string::npos ||
            line.find("Summary of validation errors") != std::string::npos ||
            (line.find("Number of") != std::string::npos &&
             line.find("warnings") != std::string::npos)) {
            continue;
        }
        result.clean = false;
    }
    return result;
}

std::string databaseDump(platform::db::Connection& connection) {
    std::vector<std::string> tables;
    // Lists user tables only, leaving out views and system tables, sorted by name, so two dumps of
    // equal databases list them in the same order.
    for (auto q = connection.query("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE "
                                   "RDB$VIEW_BLR IS NULL AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                                   "ORDER BY 1");
         !q->eof(); q->next()) {
        tables.push_back(q->text(0));
    }
    std::string dump;
    for (const std::string& table : tables) {
        dump += "## " + table + "\n";
        // T_BULK is dumped by the length of each BLOB value, not its content. Every table is
        // ordered by its first column, so the dump does not depend on the order in which rows are
        // stored.
        const std::string sql = table == "T_BULK"
                                    ? "SELECT ID, OCTET_LENGTH(DATA) FROM T_BULK ORDER BY 1"
                                    : "SELECT * FROM " + table + " ORDER BY 1";
        for (auto q = connection.query(sql); !q->eof(); q->next()) {
            for (int i = 0; i < q->columnCount(); ++i) {
                // Columns are joined by "|", and NULL is written as "<null>", so an empty string
                // and a NULL stay apart: a row (1, NULL) gives "1|<null>|".
                dump += (q->isNull(i) ? std::string("<null>") : q->text(i)) + "|";
            }
            dump += "\n";
        }
    }
    for (auto q = connection.query("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE "
                                   "COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1");
         !q->eof(); q->next()) {
        // GEN_ID with an increment of 0 reads the generator's current value without moving it.
        dump +=
            "## generator " + q->text(0) + " " +
            connection.query("SELECT GEN_ID(" + q->text(0) + ", 0) FROM RDB$DATABASE")->text(0) +
            "\n";
    }
    return dump;
}

std::string extractedSchema(const std::string& database, const std::string& password,
                            const fs::path& folder) {
    const testsupport::ProgramOutcome extract = testsupport::runProgram(
        "/usr/bin/isql-fb", {"-x", "-user", "SYSDBA", "-password", password, database}, folder);
    // A non-zero exit gives an empty string rather than partial output.
    return extract.status == 0 ? extract.out : std::string();
}

// An unset or empty variable gives fallback. Otherwise the value goes through atoi and is raised
// to at least 1: "20" gives 20, while "0", "-5" and "abc" each give 1.
int trialCount(const char* variable, int fallback) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') {
        return fallback;
    }
    return std::max(1, std::atoi(value));
}

} // namespace safetytest
