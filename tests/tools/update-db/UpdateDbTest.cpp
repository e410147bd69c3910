// Runs the built update-db program (folder in UPDATE_TOOLS_DIR) on the sample release package
// against sample product databases made by the test.

#include "platform/db/Connection.h"
#include "platform/db/ConnectionString.h"
#include "platform/registry/Registry.h"
#include "tests/support/ParsedJson.h"
#include "tests/support/ReadableStoreCases.h"
#include "tests/support/RunProgram.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextMatch.h"
#include "tools/sample-site/SampleSite.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

// Declared by hand for posix_spawn, which is given this process's environment so that the child
// program sees every ScopedEnv change the fixture and the tests make, such as UPDATE_REGISTRY_DIR,
// ASAN_OPTIONS or TESTLIB_ERROR.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using testsupport::contains;
using testsupport::readFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;

// Result of one run of update-db: the exit status, or -1 when the child did not exit normally or
// could not be started, and the full text of its standard output and standard error.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// The one place these tests open the Firebird databases they made.
std::unique_ptr<platform::db::Connection> openDatabase(const std::string& path) {
    // Always connects as SYSDBA with the fixed password of the sample databases, so a test can
    // only use it on databases it made itself.
    return platform::db::openConnection(
        platform::db::firebirdConnectionString(path, "SYSDBA", "masterkey"));
}

// Opens a fresh connection for each call, so each value is read outside any transaction the
// program under test had open.
std::string scalar(const std::string& database, const std::string& sql) {
    auto c = openDatabase(database);
    const auto q = c->query(sql);
    // The first column of the first row only: "<no row>" when the query returns nothing, "<null>"
    // for SQL NULL, otherwise the column as text. This lets an expectation tell an empty string
    // from a missing row.
    return q->eof() ? "<no row>" : q->isNull(0) ? "<null>" : q->text(0);
}

// Each test gets a new temporary folder holding its own sample database and its own copy of the
// sample package, so a test may edit the package or the database freely.
class UpdateDbTest : public ::testing::Test {
protected:
    // Runs after every member initialiser, so both database and package already hold their paths
    // inside tmp.
    UpdateDbTest() {
        tools::samplesite::createSampleDatabase(database);
        fs::copy(SAMPLE_PACKAGE_DIR, package, fs::copy_options::recursive);
    }

    // Runs update-db once and returns only after it has exited. Input is written to a file that
    // becomes the child's standard input; output and errors go to files that are read back
    // afterwards.
    Outcome run(const std::vector<std::string>& args, const std::string& input = "") {
        const char* dir = std::getenv("UPDATE_TOOLS_DIR");
        // Reports a missing UPDATE_TOOLS_DIR but carries on with "." as the folder; the spawn then
        // normally fails and is reported below.
        EXPECT_NE(dir, nullptr) << "UPDATE_TOOLS_DIR is not set";
        const std::string program = std::string(dir ? dir : ".") + "/update-db";
        // The same three file names are reused by every call, so each run replaces the streams of
        // the run before it.
        const std::string inFile = (tmp / "in").string();
        const std::string outFile = (tmp / "out").string();
        const std::string errFile = (tmp / "err").string();
        testsupport::writeFile(inFile, input);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard input comes from a file rather than a pipe: a test reading the password with
        // "--db-password-file -" gets the input string followed by end of file.
        posix_spawn_file_actions_addopen(&actions, 0, inFile.c_str(), O_RDONLY, 0);
        // O_TRUNC makes sure a shorter output never leaves the tail of an earlier run behind; mode
        // 0600 applies only when the file is new.
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        // posix_spawn takes non-const char pointers. The strings are owned by program and args,
        // which live until the spawn has copied them.
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        // argv must end with a null pointer.
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        Outcome outcome;
        if (rc != 0) {
            // posix_spawn reports failure in its return value, not in errno; the outcome keeps
            // status -1 and empty streams.
            ADD_FAILURE() << "cannot start " << program;
            return outcome;
        }
        int status = 0;
        // Waits with no time limit; tests that need a deadline use testsupport::StartedProgram
        // instead.
        waitpid(pid, &status, 0);
        // A child killed by a signal gets -1, which no expected exit status equals.
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.out = readFile(outFile);
        outcome.err = readFile(errFile);
        return outcome;
    }

    // extra is appended after the user, so for example ";Password=x" gives
    // "Provider=…;Location=<database>;User Id=SYSDBA;Password=x".
    std::string connection(const std::string& extra = "") const {
        return "Provider=LCPI.IBProvider.2;Location=" + database + ";User Id=SYSDBA" + extra;
    }
    // The usual command line with the password from a file.
    std::vector<std::string> standard(const std::vector<std::string>& more = {}) {
        // The password file is rewritten on every call, so a test that wrote a wrong password
        // earlier gets the right one back here.
        testsupport::writeFile(tmp / "password", "masterkey\n");
        std::vector<std::string> args = {"--package",          package.string(),
                                         "--connection",       connection(),
                                         "--db-password-file", (tmp / "password").string()};
        // Extra options come after the connection options, so a test can append modes such as
        // "--dry-run" or "--rehearse".
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    void allowRerun() {
        // Lets a second run go ahead on a database that already holds the result version.
        std::string config = readFile(package / "updcfg.xml");
        // 24 is the length of ALWAYS_UPDATE_DB="FALSE": 16 for the name, 1 for "=", and 7 for
        // FALSE with its quotes. If that text is not in the file, find returns npos and replace
        // throws std::out_of_range.
        config.replace(config.find("ALWAYS_UPDATE_DB=\"FALSE\""), 24, "ALWAYS_UPDATE_DB=\"TRUE\"");
        testsupport::writeFile(package / "updcfg.xml", config);
    }

    // A folder for the streams of a program the test runs.
    fs::path streams() {
        // create_directories does nothing when the folder already exists, so calling this more
        // than once is harmless.
        fs::create_directories(tmp / "streams");
        return tmp / "streams";
    }

    // Declared first, so it is built before the members that take paths inside it and removed only
    // after the registry and password variables are restored.
    TempDir tmp;
    // Points the registry store at a folder inside tmp, so nothing outside the test is read or
    // written.
    ScopedEnv registry{"UPDATE_REGISTRY_DIR", (tmp / "registry").string()};
    // Built with the variable's name alone, so the password can only come from the sources each
    // test gives explicitly.
    ScopedEnv noPassword{"UPDATE_DB_PASSWORD"};
    std::string database = (tmp / "catalex.fdb").string();
    fs::path package = tmp / "package";
};

TEST_F(UpdateDbTest, HelpAndVersion) {
    // Both requests must succeed even without a package or connection.
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(contains(help.out, "Usage: update-db --package DIR --connection STRING"));
    EXPECT_TRUE(contains(help.out, "Exit status"));
    const Outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(contains(version.out, "update-db "));
}

TEST_F(UpdateDbTest, BadUsage) {
    // Each case lacks a required option, adds an extra argument or an unknown option, uses an
    // option the tool refuses, or has a connection string without a provider; each must give
    // status 2 and the pointer to --help.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--package", package.string()},
        {"--connection", connection()},
        {"--package", package.string(), "--connection", connection(), "extra"},
        {"--package", package.string(), "--connection", connection(), "--type", "firebird"},
        {"--package", package.string(), "--connection", "Location=" + database},
        {"--bogus"},
        {"--package"},
    };
    for (const auto& args : cases) {
        const Outcome outcome = run(args);
        EXPECT_EQ(outcome.status, 2) << outcome.err;
        EXPECT_TRUE(contains(outcome.err, "Try 'update-db --help'.")) << outcome.err;
    }
    // The last case, an option given with no value, must also name that option in its message.
    EXPECT_TRUE(contains(run({"--package"}).err, "option '--package' needs a value"));
    // Every refusal left the sample's single version row in place.
    EXPECT_EQ(scalar(database, "SELECT COUNT(*) FROM BO_VERSION"), "1");
}

TEST_F(UpdateDbTest, APackageWithoutConfigurationLeavesTheDatabaseAlone) {
    fs::remove(package / "updcfg.xml");
    // The file's modification time shows the database file was not touched at all, not just that
    // no rows changed.
    const auto before = fs::last_write_time(database);
    const Outcome outcome = run(standard());
    EXPECT_EQ(outcome.status, 2);
    EXPECT_TRUE(contains(outcome.err, "holds no updcfg.xml")) << outcome.err;
    EXPECT_EQ(fs::last_write_time(database), before);
    EXPECT_EQ(scalar(database, "SELECT COUNT(*) FROM BO_VERSION"), "1");
}

TEST_F(UpdateDbTest, AMalformedRegistryStoreStopsTheToolBeforeTheDatabase) {
    // An unreadable store placed where UPDATE_REGISTRY_DIR points.
    fs::create_directories(tmp / "registry");
    testsupport::writeFile(tmp / "registry" / "HKLM.reg", "not a registry file\n");
    const auto before = fs::last_write_time(database);
    const Outcome outcome = run(standard());
    EXPECT_EQ(outcome.status, 1);
    // rfind with position 0 can only match at the start, so this checks that standard error begins
    // with the message about the store.
    EXPECT_EQ(outcome.err.rfind("update-db: registry store " +
                                    (tmp / "registry" / "HKLM.reg").string() + " is malformed",
                                0),
              0u)
        << outcome.err;
    EXPECT_EQ(fs::last_write_time(database), before);
    EXPECT_EQ(scalar(database, "SELECT COUNT(*) FROM BO_VERSION"), "1");
    // The malformed store is left exactly as it was, not rewritten.
    EXPECT_EQ(readFile(tmp / "registry" / "HKLM.reg"), "not a registry file\n");
}

// The saved connection's password is only lightly enciphered: a store that others can read
// while it holds one is named on standard error with the chmod that mends it, and the tool goes
// on.
TEST_F(UpdateDbTest, AStoreOthersCanReadWithTheSavedConnectionIsWarnedAbout) {
    using namespace platform::registry;
    // The registry key under which the saved connection string is written for the CurrentVersion
    // value "4.0" set just below.
    const std::string key = "SOFTWARE\\Korvel\\Catalex\\4.0\\BDConnection";
    const std::string store = (tmp / "registry" / "HKLM.reg").string();
    ASSERT_EQ(
        WriteRegString(Root::LocalMachine, "Software\\Korvel\\Catalex", "CurrentVersion", "4.0"),
        kSuccess);
    // Each case gives a store permission mode, whether a saved connection is present, and whether
    // a warning is expected; the shared helper checks the warning text against that.
    for (const auto& c : testsupport::kReadableStoreCases) {
        SCOPED_TRACE(c.name);
        // A binary ConnectionString value is present for cases that have a saved connection;
        // otherwise the whole key is deleted, so the warning depends on the store's mode and its
        // contents together.
        if (c.saved) {
            ASSERT_EQ(WriteRegBinary(Root::LocalMachine, key, "ConnectionString", "enciphered"),
                      kSuccess);
        } else {
            ASSERT_EQ(DeleteRegKey(Root::LocalMachine, key), kSuccess);
        }
        // The store already exists because the writes above created it under the test's registry
        // folder.
        ASSERT_EQ(::chmod(store.c_str(), c.mode), 0);
        // --history is used because it succeeds whatever the mode; the only difference between
        // cases should be the warning.
        const Outcome outcome = run(standard({"--history"}));
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        testsupport::expectReadableStoreWarning("update-db", store, outcome.err, c.warned);
    }
}

TEST_F(UpdateDbTest, ADatabaseThatCannotBeOpened) {
    // A wrong password for a file that does not exist: either one alone would prevent the open,
    // and the expected status is 3 either way.
    testsupport::writeFile(tmp / "password", "wrong\n");
    const Outcome outcome = run(
        {"--package", package.string(), "--connection",
         "Provider=LCPI.IBProvider.2;Location=" + (tmp / "none.fdb").string() + ";User Id=SYSDBA",
         "--db-password-file", (tmp / "password").string()});
    EXPECT_EQ(outcome.status, 3) << outcome.err;
    EXPECT_TRUE(contains(outcome.err, "cannot open the database")) << outcome.err;
}

TEST_F(UpdateDbTest, UpdatesTheSampleDatabase) {
    // Petrov's name goes into the placeholders of the scripts and into UPDATEUSER of the new
    // version row.
    const Outcome outcome = run(standard({"--user", "Петров"}));
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_TRUE(contains(outcome.out, "группа 1, элемент 1"));
    EXPECT_TRUE(contains(outcome.out, "заполнение BLOB-полей"));
    EXPECT_TRUE(contains(outcome.out, "Конвертация справочников"));
    EXPECT_FALSE(contains(outcome.err, "warning")) << outcome.err;

    EXPECT_EQ(
        scalar(database, "SELECT BDVERSION || ' ' || UPDATEUSER FROM BO_VERSION WHERE ID = 2"),
        "4.2 Петров");
    const std::string key = "{5B0C7A10-2F1D-4E55-9C3A-0D4E8B1F6A0";
    // For ids 1 and 2 the key prefix, the id and a closing brace name the package's data file, so
    // id 1 reads Data/<prefix>1}.lob; each IMAGE must equal that file byte for byte.
    for (const std::string id : {"1", "2"}) {
        EXPECT_EQ(scalar(database, "SELECT IMAGE FROM CX_PICTURE WHERE ID = " + id),
                  readFile(package / "Data" / (key + id + "}.lob")));
    }
    auto c = openDatabase(database);
    const auto columns = c->columnNames("CX_PICTURE");
    // The relocated BLOBs no longer need the key column, and the update removes it.
    EXPECT_EQ(std::count(columns.begin(), columns.end(), "IMAGE_GUID"), 0) << "the key is dropped";
    EXPECT_EQ(scalar(database, "SELECT COUNT(*) FROM CX_CATALOG_PICTURES"), "2");
    EXPECT_EQ(scalar(database, "SELECT NOTE FROM CX_CATALOG WHERE ID = 1"),
              "Проверено пользователем Петров");
    EXPECT_EQ(scalar(database, "SELECT PRICE FROM CX_CATALOG WHERE ID = 3"), "0.00")
        << "the conversion library ran";
    // Closed before the next run, so this test's own connection is not attached while update-db
    // runs again.
    c->close();

    // The database now holds version 4.2, which the package's start list does not contain, so the
    // second run is refused with status 4.
    const Outcome again = run(standard());
    EXPECT_EQ(again.status, 4);
    EXPECT_TRUE(contains(again.err, "(обновление версии 4.2 уже установлено)")) << again.err;
}

TEST_F(UpdateDbTest, AVersionOutsideTheStartList) {
    std::string config = readFile(package / "updcfg.xml");
    // "4.0;4.1" is 7 characters; putting "3.9" in its place leaves 4.1, the sample database's
    // version, out of the start list.
    config.replace(config.find("4.0;4.1"), 7, "3.9");
    testsupport::writeFile(package / "updcfg.xml", config);
    const Outcome outcome = run(standard());
    EXPECT_EQ(outcome.status, 4);
    EXPECT_TRUE(contains(outcome.err, "(невозможно провести обновление с версии 4.1)"))
        << outcome.err;
    // The sample catalogue still has its three rows, so no script ran.
    EXPECT_EQ(scalar(database, "SELECT COUNT(*) FROM CX_CATALOG"), "3");
}

TEST_F(UpdateDbTest, AFailedRunIsLoggedAndSaved) {
    // The first run brings the database to 4.2; allowRerun then makes a second run go ahead on the
    // already updated database.
    ASSERT_EQ(run(standard()).status, 0);
    allowRerun();
    const std::string logFile = (tmp / "run.log").string();
    // On the updated database a group's conditions no longer hold; with --log-check-errors that
    // counts as an error, so the run ends with status 1.
    const Outcome outcome = run(standard({"--log", logFile, "--log-check-errors"}));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(contains(outcome.out, "Операция:группа 1, элемент 2")) << outcome.out;
    EXPECT_TRUE(contains(outcome.out, "Не выполнены условия выполнения для группы №1"));
    const std::string saved = readFile(logFile);
    // The saved log uses CRLF line ends and a comment block for each operation, with the
    // operation's name and its source.
    EXPECT_TRUE(contains(saved, "/*\r\nОперация:группа 2, элемент 1\r\nИсточник:"));
    EXPECT_TRUE(contains(saved, "INSERT INTO CX_CATALOG (ID, CODE, NAME, PRICE) VALUES (100,"));
    // Every newline in the saved log must follow a carriage return, so equal counts mean there is
    // no bare LF anywhere.
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'),
              std::count(saved.begin(), saved.end(), '\r'));
    EXPECT_TRUE(contains(outcome.err, "Обновление базы данных выполнено с ошибками"));

    // A log that cannot be written fails the run with the system's reason.
    const Outcome full = run(standard({"--log", "/dev/full"}));
    EXPECT_EQ(full.status, 1);
    EXPECT_TRUE(contains(full.err, "update-db: Не удалось записать файл /dev/full: No space left "
                                   "on device"))
        << full.err;
}

// The sample package's conversion library replaced by one of the library host's tests.
void useLibrary(const fs::path& package, const std::string& name) {
    // Overwrites the package's library under the name the configuration expects, so the package
    // itself stays the same apart from the library's code.
    fs::copy_file(std::string(TEST_LIBRARY_DIR) + "/lib" + name + ".so",
                  package / "Lib" / "libsampleconv.so", fs::copy_options::overwrite_existing);
}

// ASAN_OPTIONS that let a real segmentation fault end the library's process.
std::string withoutSegvHandler() {
    // Keeps whatever the caller set for the sanitizer and appends handle_segv=0; when the variable
    // is unset the result is ":handle_segv=0".
    const char* asan = std::getenv("ASAN_OPTIONS");
    return std::string(asan != nullptr ? asan : "") + ":handle_segv=0";
}

// A conversion library that fails or takes its process down fails its item and the run: its
// entry in the saved run log, status 1, no version recorded and no success reported.
TEST_F(UpdateDbTest, AConversionLibraryThatFailsFailsTheRun) {
    // The testconv_crashes library must die from a real SIGSEGV rather than have the sanitizer
    // catch it.
    ScopedEnv asan("ASAN_OPTIONS", withoutSegvHandler());
    // The text that the testconv_fails library reports as its error, expected again in the saved
    // log entry.
    ScopedEnv errorText("TESTLIB_ERROR", "Нет таблицы CX_FORMS");
    const struct {
        std::string library;
        std::string entry; // the error of the item's entry; none: no entry
        std::string told;  // what standard error says of the run
    } cases[] = {
        {"testconv_crashes", "the library ended with signal 11 (Segmentation fault) inside DoIt",
         "Обновление базы данных выполнено с ошибками"},
        {"testconv_exits_0", "the library called exit with status 0 inside DoIt",
         "Обновление базы данных выполнено с ошибками"},
        {"testconv_exits_3", "the library called exit with status 3 inside DoIt",
         "Обновление базы данных выполнено с ошибками"},
        {"testconv_fails", "Нет таблицы CX_FORMS", "Обновление базы данных выполнено с ошибками"},
        {"testconv_throws", "", "Ошибка: thrown from DoIt"},
    };
    // The same log path is reused by every case; it is removed before each run so a stale log
    // cannot satisfy the checks.
    const std::string logFile = (tmp / "run.log").string();
    const std::string source = "Источник:" + (package / "Lib" / "libsampleconv.so").string();
    for (const auto& c : cases) {
        // A fresh sample database for each case, because a case may leave partly applied changes
        // behind.
        fs::remove(database);
        tools::samplesite::createSampleDatabase(database);
        fs::remove(logFile);
        useLibrary(package, c.library);
        const Outcome outcome = run(standard({"--log", logFile}));
        EXPECT_EQ(outcome.status, 1) << c.library << outcome.out << outcome.err;
        EXPECT_TRUE(contains(outcome.err, c.told)) << c.library << outcome.err;
        EXPECT_FALSE(contains(outcome.out + outcome.err, "выполнено успешно")) << c.library;
        const std::string saved = readFile(logFile);
        // An empty entry marks the library that throws: the run stops with the thrown text on
        // standard error and the log has no entry naming the library.
        if (c.entry.empty()) {
            EXPECT_FALSE(contains(saved, source)) << c.library << saved;
        } else {
            EXPECT_TRUE(contains(saved, "Операция:Конвертация справочников\r\n" + source +
                                            "\r\nОшибка:\r\n" + c.entry + "\r\n"))
                << c.library << saved;
        }
        EXPECT_EQ(scalar(database, "SELECT COUNT(*) FROM BO_VERSION"), "1") << c.library;
        // Two rows mean the items before the library committed, while the version row was still
        // never added.
        EXPECT_EQ(scalar(database, "SELECT COUNT(*) FROM CX_CATALOG_PICTURES"), "2")
            << c.library << ": the items before the library ran";
    }
}

// SIGINT while the library never returns: the library's process is ended, the item fails with
// what happened, and the run ends as a signal ends it at any other point of update-db: with
// errors, status 1, its run log saved and no version recorded. The connection string with its
// password never stands on the library process's command line.
TEST_F(UpdateDbTest, SigintWhileTheLibraryNeverReturnsEndsItAndFailsTheRun) {
    useLibrary(package, "testconv_hangs");
    const fs::path pidFile = tmp / "library.pid";
    // The hanging library writes its process id to this file once DoIt is entered; that is how the
    // test knows the library is running.
    ScopedEnv pidEnv("TESTLIB_PID_FILE", pidFile.string());
    const char* dir = std::getenv("UPDATE_TOOLS_DIR");
    ASSERT_NE(dir, nullptr);
    const std::string logFile = (tmp / "run.log").string();
    testsupport::ProgramStreams limited;
    // The real deadline is the two-minute wait below; this limit only stops a run that never ends.
    limited.timeLimit = std::chrono::minutes(5); // a safety net only
    testsupport::StartedProgram program(std::string(dir) + "/update-db",
                                        standard({"--log", logFile}), streams(), limited);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // Polls every 20 ms, for up to two minutes, for the library to reach DoIt.
    while (!fs::exists(pidFile) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(fs::exists(pidFile)) << "DoIt was not reached";
    const auto library = static_cast<pid_t>(std::stol(readFile(pidFile)));
    // A pidfd becomes readable when that process ends, which lets the test wait for the library's
    // process even though it is not the test's own child.
    const int libraryEnd = static_cast<int>(::syscall(SYS_pidfd_open, library, 0));
    ASSERT_GE(libraryEnd, 0) << std::strerror(errno);
    // The arguments in /proc/<pid>/cmdline are separated by NUL bytes; the searches below look for
    // text inside a single argument.
    const std::string commandLine = readFile("/proc/" + std::to_string(library) + "/cmdline");
    EXPECT_TRUE(contains(commandLine, "libsampleconv.so")) << commandLine;
    // The connection string with its password must reach the library some other way than its
    // command line.
    EXPECT_FALSE(contains(commandLine, "masterkey")) << commandLine;

    ::kill(program.pid(), SIGINT);
    const testsupport::ProgramOutcome outcome = program.wait();
    pollfd ended{libraryEnd, POLLIN, 0};
    // Waits up to 120 seconds; poll returns 1 only once the library's process has exited.
    EXPECT_EQ(::poll(&ended, 1, 120 * 1000), 1) << "the library's process is still running";
    ::close(libraryEnd);
    EXPECT_EQ(outcome.status, 1) << outcome.signal << outcome.out << outcome.err;
    EXPECT_TRUE(contains(outcome.err, "Обновление базы данных выполнено с ошибками"))
        << outcome.err;
    const std::string source = "Источник:" + (package / "Lib" / "libsampleconv.so").string();
    EXPECT_TRUE(contains(readFile(logFile),
                         source + "\r\nОшибка:\r\nthe library was ended: the updater received "
                                  "signal 2 (Interrupt) inside DoIt\r\n"))
        << readFile(logFile);
    EXPECT_EQ(scalar(database, "SELECT COUNT(*) FROM BO_VERSION"), "1");
}

TEST_F(UpdateDbTest, PasswordSources) {
    {
        // The password comes only from the environment; no password file and no Password in the
        // string.
        ScopedEnv password("UPDATE_DB_PASSWORD", "masterkey");
        const Outcome outcome = run({"--package", package.string(), "--connection", connection()});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_FALSE(contains(outcome.err, "warning"));
    }
    allowRerun();
    // The later runs go over a database the first run already updated; the pictures script is
    // replaced by a statement that only reads.
    testsupport::writeFile(package / "Scripts" / "02_pictures.xml",
                           "<SCRIPTS><G><E>SELECT 1 FROM RDB$DATABASE</E></G></SCRIPTS>");
    const Outcome fromString =
        run({"--package", package.string(), "--connection", connection(";Password=masterkey")});
    EXPECT_EQ(fromString.status, 0) << fromString.err;
    // A password inside the connection string works but must be warned about.
    EXPECT_TRUE(contains(fromString.err, "warning: the database password stands in the connection "
                                         "string"));
    // "-" reads the password from standard input, which run fills from its input argument.
    const Outcome fromStdin = run(
        {"--package", package.string(), "--connection", connection(), "--db-password-file", "-"},
        "masterkey");
    EXPECT_EQ(fromStdin.status, 0) << fromStdin.err;
    // Two version rows after all three runs: the original row and the one added by the updates.
    EXPECT_EQ(scalar(database, "SELECT COUNT(*) FROM BO_VERSION"), "2") << "ALWAYS_UPDATE_DB";
}

// Everything a run can change, as text: the catalogue (relations, their fields and types,
// triggers, generators and their values, indices, procedures) and every row of every table.
// BO_VERSION's UPDATEDATE is left out when withDates is false.
std::string dumpDatabase(const std::string& path, bool withDates = true) {
    auto c = openDatabase(path);
    std::string dump;
    // Adds a heading for each query and then every row as "|"-separated fields, with NULL as
    // "<null>", so two dumps can be compared as plain strings.
    const auto all = [&](const std::string& sql) {
        dump += "## " + sql + "\n";
        const auto q = c->query(sql);
        for (; !q->eof(); q->next()) {
            for (int i = 0; i < q->columnCount(); ++i) {
                dump += (q->isNull(i) ? std::string("<null>") : q->text(i)) + "|";
            }
            dump += "\n";
        }
    };
    // Every query is sorted, so the same database always gives the same text.
    all("SELECT RDB$RELATION_NAME, RDB$VIEW_SOURCE FROM RDB$RELATIONS ORDER BY 1");
    all("SELECT RF.RDB$RELATION_NAME, RF.RDB$FIELD_NAME, RF.RDB$FIELD_POSITION, F.RDB$FIELD_TYPE, "
        "F.RDB$FIELD_LENGTH, RF.RDB$NULL_FLAG FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON "
        "F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE ORDER BY 1, 2");
    all("SELECT RDB$TRIGGER_NAME, RDB$RELATION_NAME, RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS "
        "ORDER BY 1");
    all("SELECT RDB$INDEX_NAME, RDB$RELATION_NAME, RDB$UNIQUE_FLAG FROM RDB$INDICES ORDER BY 1");
    all("SELECT RDB$PROCEDURE_NAME, RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES ORDER BY 1");
    // Names are collected before the GEN_ID queries run, so no query is issued while another
    // result set is still being read.
    std::vector<std::string> generators;
    for (auto q = c->query("SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS WHERE "
                           "COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1");
         !q->eof(); q->next()) {
        generators.push_back(q->text(0));
    }
    for (const std::string& name : generators) {
        // GEN_ID with step 0 reads the generator's value without changing it; the name is quoted
        // exactly as the catalogue holds it.
        all("SELECT GEN_ID(\"" + name + "\", 0) FROM RDB$DATABASE");
    }
    std::vector<std::string> tables;
    // Only user tables: system relations and views (those with view BLR) are left out. TRIM
    // removes the padding of the fixed-width name.
    for (auto q = c->query("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE "
                           "COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL ORDER BY 1");
         !q->eof(); q->next()) {
        tables.push_back(q->text(0));
    }
    for (const std::string& table : tables) {
        // Without dates, BO_VERSION leaves out UPDATEDATE, so two runs made at different moments
        // can still give equal dumps.
        all(table == "BO_VERSION" && !withDates
                ? "SELECT ID, BDVERSION, UPDATEUSER FROM BO_VERSION ORDER BY 1"
                : "SELECT * FROM " + table + " ORDER BY 1");
    }
    c->close();
    return dump;
}

// Starting the next search one character after a match counts overlapping matches too: "aa" occurs
// twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// A package with one script file of plain statements: no BLOB groups, libraries or stops, and
// conditions that no statement of the file changes.
void writePlainPackage(const fs::path& folder, const std::string& script) {
    // Creates the Scripts folder first, because writeFile writes into a folder that must already
    // exist.
    fs::create_directories(folder / "Scripts");
    // A single Firebird item pointing at Scripts\plain.xml, with a Windows-style separator inside
    // the configuration, taking the start version 4.1 to 4.2 with reruns disallowed.
    testsupport::writeFile(
        folder / "updcfg.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ROOT><SETTINGS><UPDATES "
        "ALWAYS_UPDATE_DB=\"FALSE\" NO_UPDATE_CONF=\"FALSE\"/><VERSIONS START_BD_VERSION=\"4.1\" "
        "RESULT_BD_VERSION=\"4.2\"/></SETTINGS><DB_UPDATE><ITEM SUBD=\"FIREBIRD\" "
        "TIME_PERCENT=\"100\" SOURCE=\"0\" FILENAME=\"Scripts\\plain.xml\"/></DB_UPDATE></ROOT>\n");
    // The script text goes inside a SCRIPTS element as given, so callers must escape XML
    // characters themselves, for example &lt; for "<".
    testsupport::writeFile(folder / "Scripts" / "plain.xml",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SCRIPTS>" + script +
                               "</SCRIPTS>\n");
}

// Creates a table with a trigger (whose body holds semicolons) and a generator, fills it with a
// value holding the usual terminator, changes an existing table; a group whose condition does
// not hold would drop it.
constexpr const char* kPlainScript =
    R"(<NEW_TABLE CONDITION="NOT_EXIST_TABLE(CX_NEW);">
  <E>CREATE TABLE CX_NEW (ID INTEGER NOT NULL, NAME VARCHAR(40), CONSTRAINT PK_CX_NEW PRIMARY KEY (ID))</E>
  <E CONDITION="NOT_EXIST_GENERATOR(GEN_CX_NEW);">CREATE GENERATOR GEN_CX_NEW</E>
  <E>CREATE TRIGGER CX_NEW_BI FOR CX_NEW BEFORE INSERT AS BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(GEN_CX_NEW, 1); END</E>
  <E>INSERT INTO CX_NEW (NAME) VALUES ('Болт ^ M8; &lt;USER&gt;')</E>
  <E>commit</E>
</NEW_TABLE>
<PRICES CONDITION="EXIST_TABLE(CX_CATALOG);">
  <E LOG_ERROR="1">UPDATE CX_CATALOG SET PRICE = PRICE + 1</E>
  <E>ALTER TABLE CX_CATALOG ADD NOTE2 VARCHAR(10)</E>
</PRICES>
<GONE CONDITION="EXIST_TABLE(NO_SUCH_TABLE);">
  <E>DROP TABLE CX_CATALOG</E>
</GONE>)";

TEST_F(UpdateDbTest, HistoryListsTheVersionRowsNewestFirst) {
    {
        // Adds two more version rows: ID 7 with a user and date, and ID 3 with neither.
        auto c = openDatabase(database);
        c->execute("INSERT INTO BO_VERSION (ID, BDVERSION, UPDATEUSER, UPDATEDATE) VALUES (7, "
                   "'4.2', 'Петров', '2024-03-01 08:00:00')");
        c->execute("INSERT INTO BO_VERSION (ID, BDVERSION) VALUES (3, '4.15')");
        c->close();
    }
    testsupport::writeFile(tmp / "password", "masterkey\n");
    const Outcome outcome = run({"--history", "--connection", connection(), "--db-password-file",
                                 (tmp / "password").string()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // The rows come out as ID 7, 3, 1, tab-separated; the empty user and date of ID 3 are printed
    // as empty fields, not as "<null>".
    EXPECT_EQ(outcome.out, "7\t4.2\tПетров\t2024-03-01 08:00:00\n"
                           "3\t4.15\t\t\n"
                           "1\t4.1\tADMIN\t2020-01-15 10:30:00\n");

    // connection() is called twice: the second call only finds where the database path starts,
    // which is the same in the string with the password added, because Location comes before
    // Password. The path is then replaced by one that does not exist.
    const Outcome wrong = run(
        {"--history", "--connection",
         connection(";Password=x")
             .replace(connection().find(database), database.size(), (tmp / "none.fdb").string())});
    EXPECT_EQ(wrong.status, 3) << wrong.err;
}

TEST_F(UpdateDbTest, TheNewModesRefuseOptionsThatDoNotGoWithThem) {
    // Each command line pairs modes or options that do not go together, omits what a mode needs,
    // gives --keep-snapshots 0, or names a non-Firebird provider without a password source.
    const std::vector<std::vector<std::string>> cases = {
        {"--history", "--dry-run", "--connection", connection()},
        {"--dry-run", "--rehearse", "--package", package.string(), "--connection", connection()},
        {"--sql", "x.sql", "--package", package.string(), "--connection", connection()},
        {"--rehearse", "--sql", "x.sql", "--package", package.string(), "--connection",
         connection()},
        {"--work-dir", "/tmp", "--package", package.string(), "--connection", connection()},
        {"--history"},
        {"--dry-run", "--connection", connection()},
        {"--restore", "--history", "--connection", connection()},
        {"--restore", "--no-snapshot", "--connection", connection()},
        {"--keep-snapshots", "0", "--package", package.string(), "--connection", connection()},
        {"--package", package.string(), "--connection",
         "Provider=SQLOLEDB.1;Data Source=db.example;Initial Catalog=CX"},
    };
    for (const auto& args : cases) {
        const Outcome outcome = run(args);
        EXPECT_EQ(outcome.status, 2) << outcome.err;
        EXPECT_TRUE(contains(outcome.err, "Try 'update-db --help'.")) << outcome.err;
    }
    testsupport::writeFile(tmp / "password", "masterkey\n");
    // The same non-Firebird provider with a password file passes the earlier checks, but the
    // rehearsal still refuses it.
    const Outcome server = run({"--rehearse", "--package", package.string(), "--connection",
                                "Provider=SQLOLEDB.1;Data Source=db.example;Initial Catalog=CX",
                                "--db-password-file", (tmp / "password").string()});
    EXPECT_EQ(server.status, 2);
    EXPECT_TRUE(contains(server.err, "--rehearse needs a Firebird database")) << server.err;
}

TEST_F(UpdateDbTest, ADryRunReportsEveryStatementAndChangesNothing) {
    fs::create_directories(tmp / "registry");
    // A valid store holding CurrentVersion 4.1; after the dry run it must match this text byte for
    // byte.
    const std::string store =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvel\\"
        "Catalex]\r\n\"CurrentVersion\"=\"4.1\"\r\n\r\n";
    testsupport::writeFile(tmp / "registry" / "HKLM.reg", store);
    const std::string before = dumpDatabase(database);
    const std::string sqlFile = (tmp / "update.sql").string();
    const Outcome outcome = run(standard({"--dry-run", "--sql", sqlFile}));
    ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;

    EXPECT_EQ(dumpDatabase(database), before);
    EXPECT_EQ(readFile(tmp / "registry" / "HKLM.reg"), store);
    // The registry folder must still hold only this one store, so the dry run created no other
    // store files.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp / "registry"), fs::directory_iterator()), 1);

    const std::string& report = outcome.out;
    // The counts are those of the sample package's statements as its conditions judge them on the
    // 4.1 database.
    EXPECT_EQ(occurrences(report, "would run: yes"), 6u) << report;
    EXPECT_EQ(occurrences(report, "would run: no"), 1u) << report;
    EXPECT_TRUE(contains(report, "statement: UPDATE CX_CATALOG SET NOTE = 'Проверено "
                                 "пользователем "))
        << "placeholders are expanded";
    EXPECT_TRUE(contains(report, "NOT_EXIST_TABLE(CX_PICTURE) = true\n"))
        << "the first check sees the database as it is";
    EXPECT_TRUE(contains(report, "EXIST_FIELD(CX_CATALOG, NOTE) = false (evaluated on the "
                                 "database as it is now"))
        << report;
    EXPECT_TRUE(contains(report, "skipped: its condition does not hold"));
    EXPECT_TRUE(contains(report, "STOP_ON_EXCEPTION 1, LOG_ERROR 1"));
    EXPECT_TRUE(contains(report, "libsampleconv.so (present)"));
    EXPECT_TRUE(contains(report, "VALUES (2, '4.2', "));
    // The report shows the connection with its password masked and never shows the password
    // itself.
    EXPECT_TRUE(contains(report, "Password=***"));
    EXPECT_FALSE(contains(report, "masterkey"));

    struct stat info {};
    ASSERT_EQ(stat(sqlFile.c_str(), &info), 0);
    // The SQL file is created readable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string sql = readFile(sqlFile);
    // The SQL file switches the terminator with SET TERM so that procedural statements containing
    // ";" pass through isql in one piece.
    EXPECT_TRUE(contains(sql, "SET TERM ^ ;\n"));
    EXPECT_TRUE(contains(sql, "/* here the update calls the conversion library "));
    EXPECT_FALSE(contains(sql, "DROP INDEX")) << "its condition does not hold";
}

TEST_F(UpdateDbTest, TheSqlOfADryRunDoesWhatTheRunDoes) {
    writePlainPackage(tmp / "plain", kPlainScript);
    const std::string copy = (tmp / "copy.fdb").string();
    // isql applies the SQL file to a copy while update-db runs on the original; the two results
    // are then compared.
    fs::copy_file(database, copy);
    testsupport::writeFile(tmp / "password", "masterkey\n");
    const std::vector<std::string> common = {
        "--package", (tmp / "plain").string(), "--user",
        "Петров",    "--db-password-file",     (tmp / "password").string()};
    std::vector<std::string> dry = common;
    dry.insert(dry.end(),
               {"--connection", connection(), "--dry-run", "--sql", (tmp / "plain.sql").string()});
    const Outcome planned = run(dry);
    ASSERT_EQ(planned.status, 0) << planned.err;
    const std::string sql = readFile(tmp / "plain.sql");
    // The statement's value contains "^", so the dry run must pick a different terminator, here
    // "!!".
    EXPECT_TRUE(contains(sql, "SET TERM !! ;\n")) << "a statement holds '^': " << sql;

    const auto isql =
        testsupport::runProgram("/usr/bin/isql-fb",
                                {"-ch", "UTF8", "-user", "SYSDBA", "-password", "masterkey", "-i",
                                 (tmp / "plain.sql").string(), copy},
                                streams());
    ASSERT_EQ(isql.status, 0) << isql.out << isql.err;
    // isql must succeed with nothing on standard error, so every statement in the file was
    // accepted.
    EXPECT_EQ(isql.err, "");

    std::vector<std::string> real = common;
    real.insert(real.end(), {"--connection", connection()});
    const Outcome ran = run(real);
    ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
    // Compared without UPDATEDATE, because the copy and the original got their version rows at
    // different moments.
    EXPECT_EQ(dumpDatabase(copy, false), dumpDatabase(database, false));
    // &lt;USER&gt; in the script is the <USER> placeholder, filled with the --user value, so the
    // stored name ends in "Петров".
    EXPECT_EQ(scalar(copy, "SELECT NAME FROM CX_NEW"), "Болт ^ M8; Петров");
}

TEST_F(UpdateDbTest, ARehearsalRunsTheUpdateOnACopy) {
    writePlainPackage(
        tmp / "plain",
        std::string(kPlainScript) +
            R"(<BROKEN><E STOP_ON_EXCEPTION="1">INSERT INTO NO_SUCH_TABLE VALUES (1)</E></BROKEN>)");
    const fs::path work = tmp / "work";
    fs::create_directories(work);
    const std::string before = dumpDatabase(database);
    testsupport::writeFile(tmp / "password", "masterkey\n");
    const std::vector<std::string> common = {"--package",
                                             (tmp / "plain").string(),
                                             "--connection",
                                             connection(),
                                             "--user",
                                             "Петров",
                                             "--db-password-file",
                                             (tmp / "password").string()};

    std::vector<std::string> rehearse = common;
    rehearse.insert(rehearse.end(), {"--rehearse", "--work-dir", work.string(), "--log",
                                     (tmp / "rehearsal.log").string()});
    const Outcome rehearsal = run(rehearse);
    // The rehearsal fails like the real run would, yet the original database stays exactly as
    // dumped before.
    EXPECT_EQ(rehearsal.status, 1) << rehearsal.out << rehearsal.err;
    EXPECT_EQ(dumpDatabase(database), before);
    EXPECT_TRUE(fs::is_empty(work)) << "the copy is removed after a failed run";
    EXPECT_TRUE(contains(rehearsal.out, "(file copy)"));
    // Changes found by comparing the copy before and after the run, reported even though the run
    // failed.
    for (const char* change :
         {"new table CX_NEW (2 columns)", "new trigger CX_NEW_BI", "new generator GEN_CX_NEW = 1",
          "new index PK_CX_NEW", "table CX_CATALOG: new or changed column NOTE2 VARCHAR(10)",
          "rows of CX_NEW: 0 -> 1"}) {
        EXPECT_TRUE(contains(rehearsal.out, change)) << change << "\n" << rehearsal.out;
    }
    EXPECT_FALSE(contains(rehearsal.out, "new BO_VERSION row")) << "the run failed";
    EXPECT_TRUE(contains(rehearsal.err, "Обновление базы данных выполнено с ошибками"));

    // The real run's log would also name its snapshot, which a rehearsal does not take.
    std::vector<std::string> real = common;
    // --no-snapshot keeps the real run's log free of a snapshot line, so it can equal the
    // rehearsal's log.
    real.insert(real.end(), {"--log", (tmp / "real.log").string(), "--no-snapshot"});
    const Outcome ran = run(real);
    EXPECT_EQ(ran.status, 1);
    const std::string log = readFile(tmp / "real.log");
    EXPECT_TRUE(contains(log, "NO_SUCH_TABLE")) << log;
    // The rehearsal on the copy writes the same log text as the real run on the original.
    EXPECT_EQ(readFile(tmp / "rehearsal.log"), log);
    // The real run did change the original: the groups before the failing one committed.
    EXPECT_NE(dumpDatabase(database), before);

    // A successful rehearsal shows the new version row and leaves nothing behind either.
    const std::string updated = dumpDatabase(database);
    // The failed real run left CX_NEW in place but wrote no version row, so the database is still
    // at 4.1 and this single-statement package can start from it.
    writePlainPackage(tmp / "plain", "<G><E>UPDATE CX_NEW SET NAME = 'x'</E></G>");
    rehearse = common;
    rehearse.insert(rehearse.end(), {"--rehearse", "--work-dir", work.string()});
    const Outcome success = run(rehearse);
    EXPECT_EQ(success.status, 0) << success.out << success.err;
    EXPECT_TRUE(contains(success.out, "new BO_VERSION row: ID 2, version 4.2, user Петров"))
        << success.out;
    EXPECT_TRUE(fs::is_empty(work));
    EXPECT_EQ(dumpDatabase(database), updated);
}

TEST_F(UpdateDbTest, AStoppedRehearsalRemovesItsCopy) {
    // &lt; is the XML escape for "<"; the loop runs long enough that the run is still busy when
    // the signal comes.
    writePlainPackage(tmp / "plain", "<SLOW><E>EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN "
                                     "WHILE (I &lt; 2000000000) DO I = I + 1; END</E></SLOW>");
    const fs::path work = tmp / "work";
    fs::create_directories(work);
    const std::string before = dumpDatabase(database);
    testsupport::writeFile(tmp / "password", "masterkey\n");
    const char* dir = std::getenv("UPDATE_TOOLS_DIR");
    ASSERT_NE(dir, nullptr);
    // Started without waiting, so the test can send the signal while the rehearsal runs.
    testsupport::StartedProgram program(
        std::string(dir) + "/update-db",
        {"--package", (tmp / "plain").string(), "--connection", connection(), "--db-password-file",
         (tmp / "password").string(), "--rehearse", "--work-dir", work.string()},
        tmp / "streams");
    // The run has started once the log shows the script file running.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls the program's standard output every 50 ms, for up to 60 seconds, until it names the
    // first item.
    while (!contains(readFile(tmp / "streams" / "out"), "группа 1, элемент 1") &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // While the rehearsal runs, its copy is in the work folder.
    EXPECT_FALSE(fs::is_empty(work));
    ::kill(program.pid(), SIGTERM);
    const testsupport::ProgramOutcome outcome = program.wait();
    // The program is expected to end by SIGTERM itself, not with an exit status, and still leave
    // the work folder empty.
    EXPECT_EQ(outcome.signal, SIGTERM) << outcome.out << outcome.err;
    EXPECT_TRUE(fs::is_empty(work));
    EXPECT_EQ(dumpDatabase(database), before);
}

TEST_F(UpdateDbTest, ARehearsalRefusesAWorkFolderSmallerThanTheDatabase) {
    // A small file system of its own, in a mount namespace that ends with the program.
    const fs::path work = tmp / "small";
    fs::create_directories(work);
    testsupport::writeFile(tmp / "password", "masterkey\n");
    const char* dir = std::getenv("UPDATE_TOOLS_DIR");
    ASSERT_NE(dir, nullptr);
    // The program runs with a 256 KiB file system mounted over the work folder; the result is
    // empty when this machine cannot make a mount namespace.
    const auto outcome = testsupport::runOnSmallFileSystem(
        work, "256k", std::string(dir) + "/update-db",
        {"--rehearse", "--work-dir", work.string(), "--package", package.string(), "--connection",
         connection(), "--db-password-file", (tmp / "password").string()},
        streams());
    if (!outcome) {
        GTEST_SKIP() << "no mount namespace here";
    }
    // The free space check refuses the rehearsal with status 1 before any copy is made, and the
    // original keeps its single version row.
    EXPECT_EQ(outcome->status, 1) << outcome->out << outcome->err;
    EXPECT_TRUE(contains(outcome->err, "bytes free, less than the")) << outcome->err;
    EXPECT_EQ(scalar(database, "SELECT COUNT(*) FROM BO_VERSION"), "1");
}

} // namespace

// --json: one document on standard output, read by a real parser, for each mode; the human
// text on standard error; a run ends with its summary line.
TEST_F(UpdateDbTest, JsonReportsOfEveryMode) {
    // Parses the whole of standard output as one JSON document.
    const auto parsed = [](const Outcome& outcome) { return testsupport::ParsedJson(outcome.out); };
    // Runs before the password file exists, to show that a command that cannot start writes no
    // JSON at all; it is checked further down.
    const Outcome history = run({"--history", "--json", "--connection", connection(),
                                 "--db-password-file", (tmp / "password").string()});
    testsupport::writeFile(tmp / "password", "masterkey\n");
    const Outcome history2 = run({"--history", "--json", "--connection", connection(),
                                  "--db-password-file", (tmp / "password").string()});
    ASSERT_EQ(history2.status, 0) << history2.err;
    const auto versions = parsed(history2);
    EXPECT_EQ(versions.text("mode"), "history");
    // The sample database holds a single version row, so the versions array has exactly one
    // element.
    ASSERT_EQ(versions.size("versions"), 1U);
    EXPECT_EQ(versions.scalar("versions.0.id"), "1");
    EXPECT_EQ(versions.text("versions.0.version"), "4.1");
    EXPECT_TRUE(contains(history2.err, "4.1")) << "the table goes to standard error";
    EXPECT_EQ(history.status, 2) << "no password file yet: " << history.err;
    EXPECT_TRUE(history.out.empty()) << "a command that cannot run writes no report";

    const Outcome dry = run(standard({"--dry-run", "--json"}));
    ASSERT_EQ(dry.status, 0) << dry.err;
    const auto report = parsed(dry);
    // The report's top-level keys, in exactly this order.
    EXPECT_EQ(report.keys(""),
              (std::vector<std::string>{"program", "mode", "status", "outcome", "database_type",
                                        "connection", "database_version", "version_after_update",
                                        "kinds", "dry_run", "sql_file"}));
    EXPECT_EQ(report.text("connection"), connection(";Password=***"));
    EXPECT_EQ(report.text("kinds.1.reason"), "not run by update-db");
    EXPECT_EQ(report.scalar("dry_run.db_update"), "true");
    const std::size_t items = report.size("dry_run.items");
    ASSERT_GE(items, 2U);
    // The last planned item of the sample package is its conversion library.
    EXPECT_EQ(report.text("dry_run.items." + std::to_string(items - 1) + ".kind"), "library");
    EXPECT_TRUE(contains(dry.err, "Dry run: nothing is changed.")) << dry.err;
    EXPECT_EQ(scalar(database, "SELECT COUNT(*) FROM BO_VERSION"), "1");

    // "--sql -" would write SQL to standard output, which --json needs for its document, so the
    // two are refused together.
    const Outcome refused = run(standard({"--json", "--sql", "-", "--dry-run"}));
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(contains(refused.err, "--json keeps standard output")) << refused.err;

    const Outcome ran = run(standard({"--json", "--log", (tmp / "run.log").string()}));
    ASSERT_EQ(ran.status, 0) << ran.err;
    const auto outcome = parsed(ran);
    EXPECT_EQ(outcome.keys(""),
              (std::vector<std::string>{"program", "mode", "status", "outcome", "version_before",
                                        "version_after", "seconds", "run_log", "rehearsal_of",
                                        "kinds", "preflight", "snapshot"}));
    EXPECT_EQ(outcome.text("mode"), "run");
    EXPECT_EQ(outcome.text("version_before"), "4.1");
    EXPECT_EQ(outcome.text("version_after"), "4.2");
    EXPECT_EQ(outcome.text("run_log"), (tmp / "run.log").string());
    EXPECT_EQ(outcome.text("kinds.0.result"), "succeeded");
    EXPECT_EQ(outcome.text("preflight.findings.0.check"), "database");
    EXPECT_EQ(outcome.size("preflight.attachments"), 0U);
    // The summary line has a duration that changes from run to run, so only the text before and
    // after it is checked.
    EXPECT_TRUE(contains(ran.err, "update-db: succeeded (exit status 0): database version 4.1 -> "
                                  "4.2, ") &&
                contains(ran.err, " s, run log " + (tmp / "run.log").string() + "\n"))
        << ran.err;

    // The database is now at 4.2, so the version gating stops the run before pre-flight and before
    // any run log is written.
    const Outcome again = run(standard({"--json"}));
    EXPECT_EQ(again.status, 4);
    const auto nothing = parsed(again);
    EXPECT_EQ(nothing.text("outcome"), "nothing to run");
    EXPECT_EQ(nothing.text("kinds.0.result"), "not run");
    EXPECT_EQ(nothing.scalar("run_log"), "null");
    // The JSON null shows as the text "null" through scalar.
    EXPECT_EQ(nothing.scalar("preflight"), "null") << "the version gating stops it before";
    EXPECT_TRUE(contains(again.err, "update-db: nothing to run (exit status 4): database version "
                                    "4.2 -> 4.2, "))
        << again.err;
}

TEST_F(UpdateDbTest, ARehearsalEndsSayingTheDatabaseWasNotChanged) {
    const Outcome rehearsal = run(standard({"--rehearse", "--json"}));
    ASSERT_EQ(rehearsal.status, 0) << rehearsal.err;
    const testsupport::ParsedJson report(rehearsal.out);
    EXPECT_EQ(report.text("mode"), "rehearsal");
    EXPECT_EQ(report.text("rehearsal_of"), database);
    EXPECT_EQ(report.text("version_after"), "4.2") << "on the copy";
    // Drops the final newline, then keeps the text after the last remaining newline, which is the
    // last line; with no newline, rfind gives npos and npos + 1 is 0, so the whole text is kept.
    std::string last = rehearsal.err.substr(0, rehearsal.err.size() - 1);
    last = last.substr(last.rfind('\n') + 1);
    EXPECT_EQ(last.find("update-db: rehearsal on a copy of " + database +
                        ": succeeded (exit status 0): version 4.1 -> 4.2 on the copy, "),
              0U)
        << last;
    EXPECT_TRUE(last.ends_with("; " + database + " was not changed")) << last;
    // The original still holds only version 4.1.
    EXPECT_EQ(scalar(database, "SELECT MAX(BDVERSION) FROM BO_VERSION"), "4.1");
}
