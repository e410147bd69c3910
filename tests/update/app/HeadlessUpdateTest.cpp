// The built update program run headless on a sample site: the whole update, a refused login,
// the plan, the kinds chosen with --only, the version gating, a confirmation nobody can give,
// and a run stopped by SIGTERM. The product's saved connection is the same afterwards in every
// case.

#include "platform/db/ConnectionString.h"
#include "platform/registry/Registry.h"
#include "tests/support/ParsedJson.h"
#include "tests/support/ReadableStoreCases.h"
#include "tests/support/RunProgram.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextMatch.h"
#include "tests/support/UserLanguage.h"
#include "tools/sample-site/SampleRegistry.h"
#include "tools/sample-site/SampleSite.h"
#include "tools/sample-site/SampleStandIns.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testsupport::contains;
using testsupport::privateFolder;
using testsupport::ProgramOutcome;
using testsupport::readFile;
using testsupport::ScopedEnv;

// Returns the folder named by UPDATE_TOOLS_DIR with a slash appended, or an empty string when the
// variable is unset. Every program path below is this prefix plus a name, so with the variable
// unset the bare name "update" or "update-sample-child" is passed on as it is.
std::string toolsFolder() {
    const char* folder = std::getenv("UPDATE_TOOLS_DIR");
    return folder == nullptr ? std::string() : std::string(folder) + "/";
}

class HeadlessUpdate : public testing::Test {
protected:
    // The environment sends the program's runtime folder, registry store and TEMP into the test's
    // folder, and gives the login password and the database password without asking for them.
    HeadlessUpdate()
        : runtimeEnv("XDG_RUNTIME_DIR", privateFolder(temp / "run")),
          registryEnv("UPDATE_REGISTRY_DIR", (temp / "site/registry").string()),
          tempEnv("TEMP", (temp / "tmp").string()), passwordEnv("UPDATE_PASSWORD", "admin"),
          dbPasswordEnv("UPDATE_DB_PASSWORD", "masterkey"),
          site(tools::samplesite::siteFolders((temp / "site").string())),
          package((temp / "package").string()) {
        // The site's db folder and the TEMP folder must exist before the sample database and the
        // program write into them.
        fs::create_directories(temp / "site/db");
        fs::create_directories(temp / "tmp");
        // This uses the default options, unlike the Cyrillic-accounts test, which replaces this
        // database with one made with its own accounts.
        tools::samplesite::createSampleDatabase(site.database);
        tools::samplesite::writeSampleRegistry(site);
        tools::samplesite::installStandIns(site, toolsFolder() + "update-sample-child");
        fs::copy(SAMPLE_PACKAGE_DIR, package, fs::copy_options::recursive);
        // This is taken after the sample registry is written, so it is the setup state. Nearly
        // every test ends by comparing the store with it, to show the run put the saved connection
        // back.
        registryBefore = registry();
    }

    std::string registry() const { return readFile(site.registry + "HKLM.reg"); }

    // This replaces only the first occurrence of from in the package's updcfg.xml. When from is
    // absent, the fatal assertion returns from this helper alone; the test goes on, with the
    // configuration left unedited.
    void editConfig(const std::string& from, const std::string& to) {
        std::string config = readFile(package + "/updcfg.xml");
        const auto at = config.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        config.replace(at, from.size(), to);
        testsupport::writeFile(package + "/updcfg.xml", config);
    }

    // The fixed arguments come first and the test's own are appended, so an option given again
    // follows the default. For example, update({"--yes", "--user", "NOBODY"}) passes "--user
    // ADMIN" and then "--user NOBODY", and the test expects the error to name NOBODY, so the later
    // value is the one used.
    std::vector<std::string> arguments(const std::vector<std::string>& more) const {
        std::vector<std::string> args = {"--headless",  "--db-type", "FIREBIRD", "--database",
                                         site.database, "--db-user", "SYSDBA",   "--user",
                                         "ADMIN",       "--package", package};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    // Each call gets its own folder, temp/call1, temp/call2 and so on, taken from ++calls. The
    // output of successive runs in one test therefore never mixes. Unlike the calls with
    // ProgramStreams elsewhere, no time limit is set here.
    ProgramOutcome update(const std::vector<std::string>& more) {
        return testsupport::runProgram(toolsFolder() + "update", arguments(more),
                                       temp / ("call" + std::to_string(++calls)));
    }

    // Opens a new connection through the saved connection string for every query. It returns the
    // first column of the first row, or "<no row>" when the query yields nothing.
    std::string scalar(const std::string& sql) {
        auto connection = platform::db::openConnection(site.connection);
        auto rows = connection->query(sql);
        return rows->eof() ? "<no row>" : rows->text(0);
    }

    // The highest recorded version. It reads "4.1" on the sample database, and a full database
    // update records "4.2".
    std::string version() { return scalar("SELECT MAX(BDVERSION) FROM BO_VERSION"); }
    // The reference-group transfer adds two catalog rows whose codes start with REF-. So "2" means
    // the transfer ran and "0" means it did not.
    std::string imported() {
        return scalar("SELECT COUNT(*) FROM CX_CATALOG WHERE CODE STARTING WITH 'REF-'");
    }

    testsupport::TempDir temp;
    ScopedEnv runtimeEnv;
    ScopedEnv registryEnv;
    ScopedEnv tempEnv;
    ScopedEnv passwordEnv;
    ScopedEnv dbPasswordEnv;
    tools::samplesite::SiteFolders site;
    std::string package;
    std::string registryBefore;
    int calls = 0;
};

// LOGCHECKERROR is passed as a bare word after --yes. The check of the run's output below shows it
// reached the run.
TEST_F(HeadlessUpdate, TheWholeUpdateOfTheSampleSite) {
    const ProgramOutcome outcome = update({"--yes", "LOGCHECKERROR"});
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(version(), "4.2");
    EXPECT_EQ(imported(), "2");
    EXPECT_TRUE(fs::exists(site.plexar + "Doc/PxFullImportSettings.log"));
    EXPECT_TRUE(contains(outcome.err, "Подтверждение: Перед обновлением")) << outcome.err;
    EXPECT_TRUE(contains(outcome.err, "Информация: Обновление данных завершено"));
    // The switch reached the run: the condition that did not hold is in the run log.
    EXPECT_TRUE(contains(outcome.out, "Не выполнены условия выполнения для группы №4"));
    // The run log's name is built from today's local date as YYYY-MM-DD. The buffer of 16 holds
    // those 10 characters and the terminating NUL.
    const std::string logFile = site.catalex + "update_" + [] {
        char date[16];
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::strftime(date, sizeof date, "%Y-%m-%d", &local);
        return std::string(date);
    }() + ".log";
    // The run log on disk is read back, and its line ends with "\r\n", so the log is written with
    // CRLF line ends.
    const std::string log = readFile(logFile);
    EXPECT_TRUE(contains(log, "Сформирован файл с логом импорта настроек в " + site.plexar +
                                  "Doc/PxFullImportSettings.log\r\n"));
    EXPECT_TRUE(contains(outcome.err, "run log " + logFile));
    EXPECT_EQ(registry(), registryBefore);
}

// Every refusal below ends with status 3. At the end the database is still at 4.1 and the store is
// unchanged.
TEST_F(HeadlessUpdate, ARefusedConnectionOrLoginChangesNothing) {
    {
        // The wrong login password is scoped to this block. The fixture's "admin" comes back
        // before the next run.
        ScopedEnv wrong("UPDATE_PASSWORD", "wrong");
        const ProgramOutcome outcome = update({"--yes"});
        EXPECT_EQ(outcome.status, 3) << outcome.err;
        EXPECT_TRUE(contains(outcome.err, "Введен неверный пароль")) << outcome.err;
    }
    // The appended --user follows "--user ADMIN" and wins. A name with no system user behind it is
    // refused.
    const ProgramOutcome stranger = update({"--yes", "--user", "NOBODY"});
    EXPECT_EQ(stranger.status, 3);
    EXPECT_TRUE(contains(stranger.err, "no system user NOBODY")) << stranger.err;
    {
        // This is a user with the right password but without administrator rights. The login
        // refuses it with the product's own message.
        ScopedEnv password("UPDATE_PASSWORD", "ivanov");
        const ProgramOutcome outcome = update({"--yes", "--user", "ivanov"});
        EXPECT_EQ(outcome.status, 3);
        EXPECT_TRUE(contains(outcome.err, "Пользователь не обладает правами администратора"));
    }
    // The appended --database points at a file that does not exist, so the connection itself
    // fails.
    const ProgramOutcome missing = update({"--yes", "--database", site.root + "none.fdb"});
    EXPECT_EQ(missing.status, 3);
    EXPECT_TRUE(contains(missing.err, "Ошибка соединения с базой данных: ")) << missing.err;
    // The database page of the other types: a server that does not answer, a driver not set.
    const ProgramOutcome mssql =
        testsupport::runProgram(toolsFolder() + "update",
                                {"--headless", "--db-type", "MSSQL", "--server", "127.0.0.1,1",
                                 "--database", "CAT", "--db-user", "sa", "--user", "ADMIN",
                                 "--package", package, "--yes", "--snapshot-dir", "D:\\Backups"},
                                temp / "mssql");
    // The MSSQL run names port 1 on the local machine, where no server answers. It still fails at
    // the database page with status 3.
    EXPECT_EQ(mssql.status, 3) << mssql.err;
    EXPECT_TRUE(contains(mssql.err, "Ошибка соединения с базой данных: ")) << mssql.err;
    // For Oracle, the test expects the error to name the UPDATE_ODBC_ORACLE_DRIVER variable, which
    // this ScopedEnv sets for the run.
    ScopedEnv noOracleDriver("UPDATE_ODBC_ORACLE_DRIVER");
    const ProgramOutcome oracle = testsupport::runProgram(
        toolsFolder() + "update",
        {"--headless", "--db-type", "ORACLE", "--database", "CATALEX", "--db-user", "cx", "--user",
         "ADMIN", "--package", package, "--yes"},
        temp / "oracle");
    EXPECT_EQ(oracle.status, 3) << oracle.err;
    EXPECT_TRUE(contains(oracle.err, "UPDATE_ODBC_ORACLE_DRIVER")) << oracle.err;
    EXPECT_EQ(version(), "4.1");
    EXPECT_EQ(registry(), registryBefore);
}

// The database account of the connection and the SQL account of the system user (USERNAMESQL,
// PASSWORDSQL) with Cyrillic letters: the login connects, and the run's connection reads the
// version.
TEST_F(HeadlessUpdate, AccountsWithCyrillicLettersConnect) {
    // The fixture's database is replaced by one whose SQL account and password are Cyrillic. The
    // registry written in setup is left as it was.
    fs::remove(site.database);
    tools::samplesite::SampleOptions options;
    options.sqlUser = "Сисдба";
    options.sqlPassword = "пароль";
    tools::samplesite::createSampleDatabase(site.database, options);
    // The database password now has to match the new account's password.
    ScopedEnv dbPassword("UPDATE_DB_PASSWORD", "пароль");
    // The appended --db-user follows "--db-user SYSDBA" and wins. A plan is enough to prove the
    // login connected and the version was read.
    const ProgramOutcome outcome = update({"--plan", "--db-user", "Сисдба"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(contains(outcome.out, "database version 4.1, after the update 4.2\n"))
        << outcome.out;
    EXPECT_EQ(registry(), registryBefore);
}

// The store keeps all its valid text and gains one value line whose string holds a single byte
// that is not valid UTF-8.
TEST_F(HeadlessUpdate, ARegistryStoreThatCannotBeReadStopsBeforeAnythingStarts) {
    // One byte that is not UTF-8 makes the store unusable; the run must not go on as if the
    // product's keys were absent, and the store must stay as it was.
    const std::string broken = registryBefore + "\"x\"=\"\xff\"\r\n";
    testsupport::writeFile(site.registry + "HKLM.reg", broken);
    const ProgramOutcome outcome = update({"--yes"});
    // The run fails with status 1 and names the store's path. It does not read the store as empty.
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_TRUE(contains(outcome.err, site.registry + "HKLM.reg")) << outcome.err;
    // The store is byte for byte what the test wrote, so nothing was written back over it.
    EXPECT_EQ(registry(), broken);
    EXPECT_EQ(version(), "4.1");
}

// The saved connection's password is only lightly enciphered: a store that others can read
// while it holds one is named on standard error with the chmod that mends it, and the run goes on.
TEST_F(HeadlessUpdate, AStoreOthersCanReadWithTheSavedConnectionIsWarnedAbout) {
    // Each case gives a name, whether a saved connection is present, a permission mode for the
    // store, and whether a warning is expected.
    const std::string store = site.registry + "HKLM.reg";
    for (const auto& c : testsupport::kReadableStoreCases) {
        SCOPED_TRACE(c.name);
        // For cases without a saved connection, the connection key is deleted before the run. It
        // is not restored afterwards, so it stays deleted for the cases that follow.
        if (!c.saved) {
            ASSERT_EQ(
                platform::registry::DeleteRegKey(platform::registry::Root::LocalMachine,
                                                 "SOFTWARE\\Korvel\\Catalex\\4.0\\BDConnection"),
                platform::registry::kSuccess);
        }
        // The mode is set just before the run. The check after the run shows the program keeps it
        // when it writes the store back.
        ASSERT_EQ(::chmod(store.c_str(), c.mode), 0);
        // The store is read again for each case, because an earlier case may have deleted the key
        // or left the login's empty values.
        const std::string before = registry();
        const ProgramOutcome outcome = update({"--plan"});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        testsupport::expectReadableStoreWarning("update", store, outcome.err, c.warned);
        // The run wrote the store and gave it back as it was (without a saved connection
        // before, the values the login wrote stay, empty, as closing puts them back).
        if (c.saved) {
            EXPECT_EQ(registry(), before);
        }
        // Only the permission bits are compared; 07777 masks off the file-type bits that st_mode
        // also holds.
        struct stat st {};
        ASSERT_EQ(::stat(store.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
}

// A plan reads the versions and the offered kinds. It runs nothing, and the database, the catalog
// and the store all stay as they were.
TEST_F(HeadlessUpdate, ThePlanIsPrintedAndNothingRuns) {
    const ProgramOutcome outcome = update({"--plan"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(contains(outcome.out, "database version 4.1, after the update 4.2\n"));
    // The kind name is padded to a fixed width, so "db" is followed by eight spaces before
    // "offered".
    EXPECT_TRUE(
        contains(outcome.out, "db        offered yes  ticked yes  Обновление базы данных\n"))
        << outcome.out;
    EXPECT_TRUE(contains(outcome.out, "settings  offered yes  ticked yes  "));
    EXPECT_EQ(version(), "4.1");
    EXPECT_EQ(imported(), "0");
    EXPECT_EQ(registry(), registryBefore);

    // --only changes what the plan shows, as it would change the run.
    const ProgramOutcome only = update({"--plan", "--only", "transfer"});
    // With --only transfer, db is still offered but no longer ticked, and transfer is ticked.
    EXPECT_EQ(only.status, 0);
    EXPECT_TRUE(contains(only.out, "db        offered yes  ticked no "));
    EXPECT_TRUE(contains(only.out, "transfer  offered yes  ticked yes "));
}

// Only the transfer runs. The two REF- rows appear, the version stays 4.1, and the settings
// program writes no log.
TEST_F(HeadlessUpdate, OnlyRunsExactlyTheKindsNamed) {
    const ProgramOutcome outcome = update({"--only", "transfer"});
    // The transfer alone asks nothing.
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_FALSE(contains(outcome.err, "Подтверждение"));
    EXPECT_EQ(imported(), "2");
    EXPECT_EQ(version(), "4.1");
    EXPECT_FALSE(fs::exists(site.plexar + "Doc/PxFullImportSettings.log"));
    EXPECT_EQ(registry(), registryBefore);
}

// The start list "4.0;4.1" becomes "3.9", so 4.1 is outside it. ALWAYS_UPDATE_DB then offers the
// database update, but leaves it unticked.
TEST_F(HeadlessUpdate, ADatabaseUpdateOfferedOnlyByAlwaysUpdateRunsOnlyWhenNamed) {
    editConfig("4.0;4.1", "3.9");
    editConfig("ALWAYS_UPDATE_DB=\"FALSE\"", "ALWAYS_UPDATE_DB=\"TRUE\"");
    const ProgramOutcome plan = update({"--plan"});
    EXPECT_TRUE(contains(plan.out, "db        offered yes  ticked no ")) << plan.out;
    // Named with --only, the database update runs even though it was not ticked.
    const ProgramOutcome outcome = update({"--only", "db", "--yes"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // The schema of the release is there; no version is recorded under ALWAYS_UPDATE_DB.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'CX_PICTURE'"),
              "1");
    // The new table CX_PICTURE exists, yet the version is still 4.1.
    EXPECT_EQ(version(), "4.1");
}

// Without ALWAYS_UPDATE_DB, naming db is refused with status 4. The caption carries the reason: no
// update can start from version 4.1.
TEST_F(HeadlessUpdate, AVersionOutsideTheStartListIsRefusedWithItsReason) {
    editConfig("4.0;4.1", "3.9");
    const ProgramOutcome only = update({"--only", "db", "--yes"});
    EXPECT_EQ(only.status, 4);
    EXPECT_TRUE(contains(only.err, "Обновление базы данных (невозможно провести обновление с "
                                   "версии 4.1)"))
        << only.err;

    // With this edit as well, a plain run finds nothing to run and ends with status 4. A plan ends
    // with 4 too.
    editConfig("NO_UPDATE_CONF=\"FALSE\"", "NO_UPDATE_CONF=\"TRUE\"");
    const ProgramOutcome plain = update({"--yes"});
    EXPECT_EQ(plain.status, 4);
    EXPECT_TRUE(contains(plain.err, "nothing to run")) << plain.err;
    const ProgramOutcome plan = update({"--plan"});
    EXPECT_EQ(plan.status, 4);
    EXPECT_EQ(version(), "4.1");
    EXPECT_EQ(imported(), "0");
    EXPECT_EQ(registry(), registryBefore);
}

// No --yes and no terminal to ask at: the run stops with status 2 and tells the caller to give
// --yes. Nothing changes.
TEST_F(HeadlessUpdate, AConfirmationNobodyCanGiveStopsBeforeAnythingRuns) {
    const ProgramOutcome outcome = update({});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_TRUE(contains(outcome.err, "give --yes")) << outcome.err;
    EXPECT_EQ(version(), "4.1");
    EXPECT_EQ(imported(), "0");
    EXPECT_EQ(registry(), registryBefore);
}

// The configuration "<ROOT>" is an unclosed element, and a missing file is treated the same way.
// Both are bad usage with status 2, not a failed run.
TEST_F(HeadlessUpdate, APackageWithoutAUsableConfigurationIsBadUsage) {
    testsupport::writeFile(package + "/updcfg.xml", "<ROOT>");
    const ProgramOutcome broken = update({"--yes"});
    EXPECT_EQ(broken.status, 2);
    fs::remove(package + "/updcfg.xml");
    const ProgramOutcome missing = update({"--yes"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(contains(missing.err, "holds no updcfg.xml")) << missing.err;
    EXPECT_EQ(registry(), registryBefore);
}

// The settings item is replaced by a shell script. The script writes its PID to a .tmp file and
// renames it, so the test never reads a half-written PID. It then uses exec, so the PID it wrote
// belongs to the sleep process.
TEST_F(HeadlessUpdate, SigtermInTheMiddleOfARunPutsTheSavedConnectionBack) {
    // A settings program that says where it is and then waits.
    const std::string marker = (temp / "started").string();
    const std::string script = (temp / "slow.sh").string();
    testsupport::writeFile(script, "#!/bin/sh\necho $$ > '" + marker + ".tmp'\nmv '" + marker +
                                       ".tmp' '" + marker + "'\nexec sleep 60\n");
    ::chmod(script.c_str(), 0755);
    // Everything from <CONFIG_UPDATE> up to its closing tag is replaced by one item, whose
    // UPDATE_TYPE is the script's path.
    std::string config = readFile(package + "/updcfg.xml");
    const auto begin = config.find("<CONFIG_UPDATE>");
    const auto end = config.find("</CONFIG_UPDATE>");
    ASSERT_NE(begin, std::string::npos);
    config.replace(begin, end - begin,
                   "<CONFIG_UPDATE><ITEM UPDATE_TYPE=\"" + script + "\" TIME_PERCENT=\"100\"/>");
    testsupport::writeFile(package + "/updcfg.xml", config);

    testsupport::StartedProgram program(
        toolsFolder() + "update", arguments({"--only", "settings", "--yes"}), temp / "signalled");
    // The marker is polled every 50 ms for up to 60 seconds. Its appearance means the run got past
    // the login and started the settings program.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(fs::exists(marker)) << "the settings program did not start";
    // While the child runs, the store holds the connection the login wrote. The check after
    // SIGTERM therefore shows that the store was put back, not that it was never changed.
    EXPECT_NE(registry(), registryBefore) << "the login puts the run's connection in";
    ::kill(program.pid(), SIGTERM);
    const ProgramOutcome outcome = program.wait();
    // The sleep outlives the killed update. It is killed here so it does not hold the folder for
    // the 60 seconds.
    const pid_t child = static_cast<pid_t>(std::stol(readFile(marker)));
    ::kill(child, SIGKILL);
    // The program ended by the signal itself, not by an exit status, after putting the store back.
    EXPECT_EQ(outcome.signal, SIGTERM) << outcome.status << outcome.err;
    EXPECT_EQ(registry(), registryBefore);
}

// SIGINT while the conversion library never returns ends the run as at any other point: the
// saved connection goes back and the program ends by the signal; the library's process ends
// with it, and no version is recorded.
TEST_F(HeadlessUpdate, SigintWhileTheConversionLibraryNeverReturnsEndsItsProcessToo) {
    // The package's conversion library is swapped for a test library whose call never returns.
    // TESTLIB_PID_FILE tells that library where to write the PID of the process it runs in.
    fs::copy_file(std::string(TEST_LIBRARY_DIR) + "/libtestconv_hangs.so",
                  package + "/Lib/libsampleconv.so", fs::copy_options::overwrite_existing);
    const fs::path marker = temp / "library.pid";
    ScopedEnv pidEnv("TESTLIB_PID_FILE", marker.string());
    testsupport::ProgramStreams limited;
    limited.timeLimit = std::chrono::minutes(5); // a safety net only
    testsupport::StartedProgram program(toolsFolder() + "update",
                                        arguments({"--only", "db", "--yes"}), temp / "signalled",
                                        limited);
    // The marker is polled every 20 ms for up to two minutes. Its appearance means the library's
    // call was entered.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(fs::exists(marker)) << "DoIt was not reached";
    const auto library = static_cast<pid_t>(std::stol(readFile(marker)));
    // pidfd_open returns a descriptor that becomes readable when the process ends. It works even
    // though the library's process is not a child of the test.
    const int libraryEnd = static_cast<int>(::syscall(SYS_pidfd_open, library, 0));
    ASSERT_GE(libraryEnd, 0);
    EXPECT_NE(registry(), registryBefore) << "the login puts the run's connection in";

    ::kill(program.pid(), SIGINT);
    const ProgramOutcome outcome = program.wait();
    EXPECT_EQ(outcome.signal, SIGINT) << outcome.status << outcome.err;
    pollfd ended{libraryEnd, POLLIN, 0};
    // poll returns 1 once the descriptor is readable, that is once the library's process has
    // ended, waiting at most 120 seconds.
    EXPECT_EQ(::poll(&ended, 1, 120 * 1000), 1) << "the library's process is still running";
    ::close(libraryEnd);
    EXPECT_EQ(registry(), registryBefore);
    EXPECT_EQ(version(), "4.1");
    // No success message may appear. Together with version 4.1, this shows the interrupted
    // database update recorded nothing.
    EXPECT_FALSE(contains(outcome.err, "успешно")) << outcome.err;
}

// The pre-flight report of the headless update checks the room for the snapshot that its run
// takes, as update-db's does: a snapshot folder on a small file system refuses the run (status 5)
// before its confirmation and before any script has run, and --preflight reports the finding as
// blocking; with room the finding lets the run go, and a run without a snapshot has none.
TEST_F(HeadlessUpdate, ThePreflightReportChecksTheRoomForTheSnapshot) {
    // small becomes the mount point of a 64k file system inside runOnSmallFileSystem, while roomy
    // stays an ordinary folder on the test's own file system.
    const fs::path small = temp / "small";
    const fs::path roomy = temp / "snapshots";
    fs::create_directories(small);
    fs::create_directories(roomy);
    // The expected detail names the folder with a trailing slash, for example ".../small/".
    const std::string smallFolder = small.string() + "/";
    // Each case gives its arguments, the expected status, the JSON path of the findings list, and
    // the expected snapshot_room result with part of its detail. A null room means the finding
    // must be absent.
    const struct {
        const char* name;
        std::vector<std::string> more;
        int status;
        const char* findings; // where the report's findings are
        const char* room;     // the result of snapshot_room; none: no such finding
        std::string detail;   // a part of its detail
    } cases[] = {
        {"--preflight, no room",
         {"--preflight", "--json", "--snapshot-dir", small.string()},
         5,
         "findings",
         "problem",
         "MiB needed in " + smallFolder + ", "},
        {"--preflight, room",
         {"--preflight", "--json", "--snapshot-dir", roomy.string()},
         0,
         "findings",
         "ok",
         "MiB needed in " + roomy.string() + "/, which has the room"},
        {"--preflight, no snapshot",
         {"--preflight", "--json", "--no-snapshot", "--snapshot-dir", small.string()},
         0,
         "findings",
         nullptr,
         ""},
        {"a run, no room",
         {"--yes", "--json", "--snapshot-dir", small.string()},
         5,
         "preflight.findings",
         "problem",
         "MiB needed in " + smallFolder + ", "},
    };
    // The refused run is the last case, so after the loop last holds its outcome for the checks
    // below.
    ProgramOutcome last; // the run, which comes last
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This returns no outcome when no mount namespace can be made, and the test is then
        // skipped rather than failed.
        const auto outcome = testsupport::runOnSmallFileSystem(
            small, "64k", toolsFolder() + "update", arguments(c.more),
            temp / ("call" + std::to_string(++calls)));
        if (!outcome) {
            GTEST_SKIP() << "no mount namespace here";
        }
        ASSERT_EQ(outcome->status, c.status) << outcome->out << outcome->err;
        last = *outcome;
        const testsupport::ParsedJson report(outcome->out);
        // Gives the path of the element of the findings list whose check is snapshot_room, or an
        // empty string when there is none.
        const std::string room = report.elementWith(c.findings, "check", "snapshot_room");
        if (c.room == nullptr) {
            EXPECT_EQ(room, "") << outcome->out;
            continue;
        }
        ASSERT_NE(room, "") << outcome->out;
        EXPECT_EQ(report.text(room + ".result"), c.room);
        // The finding is blocking exactly in the cases that end with status 5.
        EXPECT_EQ(report.scalar(room + ".blocking"), c.status == 5 ? "true" : "false");
        EXPECT_TRUE(contains(report.text(room + ".detail"), c.detail))
            << report.text(room + ".detail");
    }
    // The refused run: told why, nothing asked, nothing run, nothing changed.
    EXPECT_EQ(testsupport::ParsedJson(last.out).text("outcome"), "refused for safety");
    EXPECT_TRUE(
        contains(last.err, "update: the pre-flight report refuses the run: snapshot_room: "))
        << last.err;
    EXPECT_FALSE(contains(last.err, "Подтверждение")) << last.err;
    EXPECT_EQ(version(), "4.1");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'CX_PICTURE'"),
              "0");
    EXPECT_EQ(registry(), registryBefore);
    // The small file system existed only in the run's namespace. Afterwards the mount point shows
    // the empty folder beneath it.
    EXPECT_TRUE(fs::is_empty(small)) << "the small file system went with its namespace";
}

// A dry run lists the database update's statements and, with --sql, also writes them to that file.
// It runs none of them and starts no child program.
TEST_F(HeadlessUpdate, ADryRunReportsTheDatabaseUpdateAndChangesNothing) {
    const std::string sql = (temp / "update.sql").string();
    const ProgramOutcome outcome = update({"--dry-run", "--sql", sql});
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_TRUE(contains(outcome.out, "db        offered yes  ticked yes  ")) << outcome.out;
    EXPECT_TRUE(contains(outcome.out, "not part of this run: Перенос групп справочников"));
    EXPECT_TRUE(contains(outcome.out, "statement: CREATE TABLE CX_PICTURE"));
    // The connection is shown with its password masked, and the real database password never
    // appears.
    EXPECT_TRUE(contains(outcome.out, "password=***")) << outcome.out;
    EXPECT_FALSE(contains(outcome.out, "masterkey"));
    EXPECT_TRUE(contains(readFile(sql), "CREATE TABLE CX_PICTURE"));
    EXPECT_EQ(version(), "4.1");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'CX_PICTURE'"),
              "0");
    EXPECT_EQ(imported(), "0") << "no child program started";
    EXPECT_FALSE(fs::exists(site.plexar + "Doc/PxFullImportSettings.log"));
    EXPECT_EQ(registry(), registryBefore);
}

// A rehearsal updates a file copy in the work folder and reports what changed there, down to the
// BO_VERSION row it would add. It then removes the copy, leaving the original at 4.1.
TEST_F(HeadlessUpdate, ARehearsalUpdatesACopyAndRemovesIt) {
    const fs::path work = temp / "work";
    fs::create_directories(work);
    const ProgramOutcome outcome = update({"--rehearse", "--work-dir", work.string()});
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_TRUE(contains(outcome.out, "(file copy)"));
    EXPECT_TRUE(contains(outcome.out, "new table CX_PICTURE")) << outcome.out;
    EXPECT_TRUE(contains(outcome.out, "new BO_VERSION row: ID 2, version 4.2, user ADMIN"));
    EXPECT_TRUE(contains(outcome.err, "Обновление базы данных выполнено успешно"));
    EXPECT_TRUE(fs::is_empty(work));
    EXPECT_EQ(version(), "4.1");
    EXPECT_EQ(imported(), "0");
    EXPECT_EQ(registry(), registryBefore);
}

// A slow script item is put first in DB_UPDATE. Its EXECUTE BLOCK counts to two billion; &lt; is
// the XML escape of "<" inside the element text.
TEST_F(HeadlessUpdate, SigtermInARehearsalRemovesTheCopy) {
    editConfig("<DB_UPDATE>", "<DB_UPDATE><ITEM SUBD=\"FIREBIRD\" TIME_PERCENT=\"1\" SOURCE=\"0\" "
                              "FILENAME=\"slow.xml\"/>");
    testsupport::writeFile(package + "/slow.xml",
                           "<SCRIPTS><SLOW><E>EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE "
                           "(I &lt; 2000000000) DO I = I + 1; END</E></SLOW></SCRIPTS>");
    const fs::path work = temp / "work";
    fs::create_directories(work);
    testsupport::StartedProgram program(toolsFolder() + "update",
                                        arguments({"--rehearse", "--work-dir", work.string()}),
                                        temp / "signalled");
    // The program's output file is read every 50 ms until the progress line for group 1, element 1
    // appears, meaning the slow statement has started on the copy.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!contains(readFile(temp / "signalled" / "out"), "группа 1, элемент 1") &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // While the rehearsal runs, the work folder holds the copy, so the check after SIGTERM shows
    // removal rather than absence.
    EXPECT_FALSE(fs::is_empty(work));
    ::kill(program.pid(), SIGTERM);
    const ProgramOutcome outcome = program.wait();
    EXPECT_EQ(outcome.signal, SIGTERM) << outcome.status << outcome.err;
    EXPECT_TRUE(fs::is_empty(work));
    EXPECT_EQ(version(), "4.1");
    EXPECT_EQ(registry(), registryBefore);
}

} // namespace

// The reports for scripts: one JSON document on standard output (everything else, the run log
// and the child programs' output included, on standard error), and the summary line a run ends
// with.
TEST_F(HeadlessUpdate, JsonReportsOfThePlanAndTheRun) {
    // With --json, the JSON document alone goes to standard output, and the keys of its top level
    // are checked in order.
    const ProgramOutcome plan = update({"--plan", "--json", "--only", "db"});
    ASSERT_EQ(plan.status, 0) << plan.err;
    const testsupport::ParsedJson planned(plan.out);
    EXPECT_EQ(planned.keys(""),
              (std::vector<std::string>{"program", "mode", "status", "outcome", "database_version",
                                        "version_after_update", "kinds"}));
    EXPECT_EQ(planned.text("program"), "update");
    EXPECT_EQ(planned.text("mode"), "plan");
    EXPECT_EQ(planned.scalar("status"), "0");
    EXPECT_EQ(planned.text("database_version"), "4.1");
    EXPECT_EQ(planned.text("version_after_update"), "4.2");
    // The three kinds come in plan order: db first, then the two child-program kinds. --only db
    // leaves kinds.1 offered but unticked.
    ASSERT_EQ(planned.size("kinds"), 3U);
    EXPECT_EQ(planned.text("kinds.0.kind"), "db");
    EXPECT_EQ(planned.text("kinds.0.caption"), "Обновление базы данных");
    EXPECT_EQ(planned.scalar("kinds.0.ticked"), "true");
    EXPECT_EQ(planned.scalar("kinds.1.offered"), "true");
    EXPECT_EQ(planned.scalar("kinds.1.ticked"), "false") << "--only db";
    // The readable plan still appears, on standard error.
    EXPECT_TRUE(contains(plan.err, "db        offered yes  ticked yes")) << plan.err;

    // This is a full run without --only, so each of the three kinds reports succeeded.
    const ProgramOutcome run = update({"--yes", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const testsupport::ParsedJson ran(run.out);
    EXPECT_EQ(ran.text("mode"), "run");
    EXPECT_EQ(ran.text("outcome"), "succeeded");
    EXPECT_EQ(ran.text("version_before"), "4.1");
    EXPECT_EQ(ran.text("version_after"), "4.2");
    EXPECT_TRUE(ran.text("run_log").ends_with(".log")) << run.out;
    // A real run is not a rehearsal, so rehearsal_of is JSON null, not a string.
    EXPECT_EQ(ran.scalar("rehearsal_of"), "null");
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ran.text("kinds." + std::to_string(i) + ".result"), "succeeded") << i;
    }
    // The run log went to standard error with the rest, and the run ends with its summary.
    EXPECT_TRUE(contains(run.err, "Сформирован файл с логом импорта настроек")) << run.err;
    // The summary line gives the versions and ends with the run log's path from the JSON, followed
    // by a newline.
    EXPECT_TRUE(contains(run.err, "update: succeeded (exit status 0): database version 4.1 -> "
                                  "4.2, ") &&
                contains(run.err, ", run log " + ran.text("run_log") + "\n"))
        << run.err;

    // Nothing offered with --only db any more: status 4, reported unchanged.
    const ProgramOutcome again = update({"--yes", "--json", "--only", "db"});
    // After the run the database is at 4.2, so with --only db nothing is offered and the status is
    // 4. The version is reported unchanged.
    EXPECT_EQ(again.status, 4) << again.err;
    const testsupport::ParsedJson nothing(again.out);
    EXPECT_EQ(nothing.text("outcome"), "nothing to run");
    EXPECT_EQ(nothing.text("version_before"), "4.2");
    EXPECT_EQ(nothing.text("version_after"), "4.2");
    EXPECT_TRUE(contains(again.err, "update: nothing to run (exit status 4)")) << again.err;

    // A refused login still gives one document, with what is known.
    ScopedEnv wrong("UPDATE_PASSWORD", "wrong");
    // The wrong password set just before makes the login fail. The document still comes out, with
    // outcome refused and no run log.
    const ProgramOutcome refused = update({"--yes", "--json"});
    EXPECT_EQ(refused.status, 3);
    const testsupport::ParsedJson refusal(refused.out);
    EXPECT_EQ(refusal.text("outcome"), "refused");
    EXPECT_EQ(refusal.scalar("run_log"), "null");
    EXPECT_EQ(registry(), registryBefore);
}

// The dry run's JSON names the database type and a masked connection. It also describes each
// script element it would run and the BO_VERSION row it would insert.
TEST_F(HeadlessUpdate, JsonReportOfADryRunAndTheLastLineOfARehearsal) {
    const ProgramOutcome dry = update({"--dry-run", "--json"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    const testsupport::ParsedJson report(dry.out);
    EXPECT_EQ(report.text("mode"), "dry-run");
    EXPECT_EQ(report.text("database_type"), "FIREBIRD");
    EXPECT_FALSE(contains(report.text("connection"), "masterkey"));
    EXPECT_EQ(report.scalar("kinds.0.would_run"), "true");
    EXPECT_EQ(report.text("kinds.1.reason"), "not part of a dry run (child programs)");
    EXPECT_EQ(report.scalar("dry_run.finished"), "true");
    ASSERT_GT(report.size("dry_run.items"), 0U);
    EXPECT_EQ(report.text("dry_run.items.0.kind"), "script");
    EXPECT_EQ(report.scalar("dry_run.items.0.groups.0.elements.0.would_run"), "true");
    EXPECT_TRUE(report.text("dry_run.version_row").starts_with("INSERT INTO BO_VERSION"));
    EXPECT_EQ(version(), "4.1");

    const ProgramOutcome rehearsal = update({"--rehearse"});
    ASSERT_EQ(rehearsal.status, 0) << rehearsal.err;
    // Standard error ends with a newline, which is dropped. Then the text after the last remaining
    // newline is taken. If no newline is left, rfind gives npos, npos + 1 wraps to 0, and the
    // whole text is kept.
    std::string last = rehearsal.err.substr(0, rehearsal.err.size() - 1);
    last = last.substr(last.rfind('\n') + 1);
    // A find result of 0 means the last line begins with this text.
    EXPECT_EQ(last.find("update: rehearsal on a copy of " + site.database + ": succeeded"), 0U)
        << last;
    EXPECT_TRUE(last.ends_with("; " + site.database + " was not changed")) << last;
    EXPECT_EQ(version(), "4.1");
}

// For a Russian user the program's own texts are Russian; the product's captions and message
// boxes, the run log and the reports for scripts are the same as in the C locale.
TEST_F(HeadlessUpdate, TheUsersLanguageFramesThePlanAndTheRun) {
    // The English outcome is declared outside the block so it outlives the EnglishUser, whose
    // scope ends before the RussianUser is set.
    ProgramOutcome english;
    {
        const testsupport::EnglishUser user;
        english = update({"--plan", "--json"});
    }
    const testsupport::RussianUser russian;
    const ProgramOutcome plan = update({"--plan", "--json"});
    ASSERT_EQ(plan.status, 0) << plan.err;
    // The JSON on standard output does not depend on the user's language; only the texts on
    // standard error change.
    EXPECT_EQ(plan.out, english.out) << "the plan for scripts";
    EXPECT_TRUE(contains(plan.err, "версия базы данных 4.1, после обновления 4.2\n")) << plan.err;
    // The columns stay aligned with the Russian words.
    EXPECT_TRUE(contains(plan.err, "db        предлагается да   отмечено да   "
                                   "Обновление базы данных\n"))
        << plan.err;
    EXPECT_TRUE(contains(english.err, "db        offered yes  ticked yes  "
                                      "Обновление базы данных\n"))
        << english.err;

    const ProgramOutcome run = update({"--yes", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const testsupport::ParsedJson ran(run.out);
    EXPECT_EQ(ran.text("outcome"), "succeeded");
    EXPECT_TRUE(contains(run.err, "Подтверждение: Перед обновлением")) << run.err;
    EXPECT_TRUE(contains(run.err, "Информация: Обновление данных завершено")) << run.err;
    EXPECT_TRUE(contains(run.err, "update: выполнено успешно (код выхода 0): версия базы данных "
                                  "4.1 -> 4.2, ") &&
                contains(run.err, " с, журнал " + ran.text("run_log") + "\n"))
        << run.err;
    // No English word of the summary remains in the Russian run's output.
    EXPECT_FALSE(contains(run.err, "succeeded")) << run.err;
    EXPECT_TRUE(contains(readFile(ran.text("run_log")),
                         "Сформирован файл с логом импорта настроек в " + site.plexar +
                             "Doc/PxFullImportSettings.log\r\n"));
    EXPECT_EQ(registry(), registryBefore);

    // An error frame: the kind named by --only is no longer offered.
    const ProgramOutcome again = update({"--yes", "--only", "db"});
    EXPECT_EQ(again.status, 4);
    EXPECT_TRUE(contains(again.err, "update: не предлагается: Обновление базы данных"))
        << again.err;
}
