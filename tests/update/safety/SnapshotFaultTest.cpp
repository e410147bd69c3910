// The snapshot that update-db takes before the first change of a database update, and
// update-db --restore, on real embedded databases and real processes: a package that fails
// halfway is undone by the restore (schema as isql-fb -x shows it, and data, equal to before);
// update-db killed at several points of the snapshot and of the restore, each followed by a start
// that recovers; a snapshot refused for want of room; --keep-snapshots and --no-snapshot; a
// restore refused while another program holds the database, and of a damaged snapshot.

#include "platform/db/ConnectionString.h"
#include "tests/support/LockHolder.h"
#include "tests/support/ParsedJson.h"
#include "tests/support/RunProgram.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextMatch.h"
#include "tests/update/safety/FaultTrials.h"
#include "tools/sample-site/SampleSite.h"
#include "update/safety/RunJournal.h"
#include "update/safety/RunSafety.h"
#include "update/safety/Snapshot.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using safetytest::KillPoint;
using testsupport::contains;
using testsupport::ProgramOutcome;
using testsupport::ScopedEnv;
using testsupport::TempDir;

// One sample database (with megabytes of BLOB values, so that a copy takes a while) and the
// packages for all the tests; each test works on a copy.
struct Shared {
    // Declared first because the members below build their paths from it, and members are
    // initialized in declaration order.
    TempDir folder;
    std::string database = (folder / "template.fdb").string();
    fs::path package = folder / "package";
    fs::path halfway = folder / "halfway";

    // Built once: the sample database with its bulk values, the long package that succeeds, and
    // the halfway package that fails after changing the database.
    Shared() {
        tools::samplesite::createSampleDatabase(database);
        safetytest::addBulk(database, 24);
        safetytest::writeLongPackage(package, 2, 4096);
        safetytest::writeHalfwayPackage(halfway);
    }
};

// A function-local static, so the costly template is made on first use and shared by every test of
// the process.
Shared& shared() {
    static Shared instance;
    return instance;
}

// Each test gets its own folders for the registry, the state and the database, and a fresh copy of
// the template, with the environment variables below pointing update-db at them.
class Snapshots : public ::testing::Test {
protected:
    Snapshots() {
        fs::create_directories(tmp / "registry");
        fs::create_directories(tmp / "db");
        fs::copy_file(shared().database, database);
    }

    // The connection string holds no password; the fixture sets UPDATE_DB_PASSWORD for the
    // programs it runs, and the restore command printed from this string is checked to hold none.
    std::string connection() const {
        return "Provider=LCPI.IBProvider.2;Location=" + database + ";User Id=SYSDBA";
    }
    // Each call of a program gets a working folder of its own, named by the call, so their outputs
    // do not mix.
    fs::path folder(const std::string& name) const { return tmp / "calls" / name; }
    fs::path snapshots() const { return tmp / "state" / "snapshots"; }
    // The journal path as update-db finds it: the state folder with its trailing slash and the
    // identity of this FIREBIRD connection.
    std::string journalFile() const {
        return update::safety::journalFileOf(
            (tmp / "state/").string(), update::safety::databaseIdentity("FIREBIRD", connection()));
    }
    std::string journal() const { return testsupport::readFile(journalFile()); }
    // A missing journal reads as finished.
    bool journalUnfinished() const {
        const auto records = update::safety::readJournal(journalFile());
        return records && update::safety::unfinished(*records);
    }

    // The time limit is long because the bulk values make copies slow.
    ProgramOutcome updateDb(const std::string& call, const std::vector<std::string>& arguments) {
        testsupport::ProgramStreams streams;
        streams.timeLimit = std::chrono::seconds(180);
        fs::create_directories(folder(call));
        return testsupport::runProgram(testsupport::builtProgram("update-db"), arguments,
                                       folder(call), streams);
    }
    std::vector<std::string> run(const fs::path& package,
                                 const std::vector<std::string>& more = {}) const {
        std::vector<std::string> args = {"--package", package.string(), "--connection",
                                         connection()};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    // Extra arguments such as the snapshot path go between --restore and --connection, the order
    // in which the printed restore command has them.
    std::vector<std::string> restore(const std::vector<std::string>& more = {}) const {
        std::vector<std::string> args = {"--restore"};
        args.insert(args.end(), more.begin(), more.end());
        args.insert(args.end(), {"--connection", connection()});
        return args;
    }

    // Opens the database directly, with the password, without update-db.
    std::unique_ptr<platform::db::Connection> open() const {
        return platform::db::openConnection(
            platform::db::firebirdConnectionString(database, "SYSDBA", "masterkey"));
    }
    std::string scalar(const std::string& sql) const { return open()->query(sql)->text(0); }
    // The tests expect 1 row before an update and after a restore, and 2 after the long package
    // has run.
    int versionRows() const { return std::stoi(scalar("SELECT COUNT(*) FROM BO_VERSION")); }
    // "0" is the engine's normal state; after ALTER DATABASE BEGIN BACKUP the tests expect "1".
    std::string backupState() const { return scalar("SELECT MON$BACKUP_STATE FROM MON$DATABASE"); }

    // The schema as isql-fb extracts it.
    std::string schema(const std::string& call) const {
        const std::string extracted =
            safetytest::extractedSchema(database, "masterkey", folder(call));
        EXPECT_FALSE(extracted.empty()) << "isql-fb -x failed";
        return extracted;
    }
    std::string data() const { return safetytest::databaseDump(*open()); }

    // The snapshot files of the snapshot folder (not their descriptions).
    std::vector<std::string> snapshotFiles() const {
        // Sorted so that results compare equal whatever order the directory is listed in; a
        // missing folder gives an empty list.
        std::vector<std::string> files;
        if (fs::exists(snapshots())) {
            for (const auto& entry : fs::directory_iterator(snapshots())) {
                if (entry.path().extension() != ".info") {
                    files.push_back(entry.path().string());
                }
            }
        }
        std::sort(files.begin(), files.end());
        return files;
    }
    // Files of the database's folder other than the database.
    std::vector<std::string> besideTheDatabase() const {
        // Compares full paths to skip the database itself, but lists bare file names, so a
        // leftover such as a delta or a file of an unfinished restore shows plainly in a failure.
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(tmp / "db")) {
            if (entry.path().string() != database) {
                files.push_back(entry.path().filename().string());
            }
        }
        return files;
    }
    // What a snapshot that was stopped could leave: unfinished files, files without a
    // description, the database's delta file of the backup mode.
    void expectNoUnfinishedSnapshot() const {
        // Each snapshot file must have its description beside it.
        for (const std::string& file : snapshotFiles()) {
            EXPECT_TRUE(fs::exists(file + ".info")) << file << " has no description";
        }
        EXPECT_EQ(besideTheDatabase(), std::vector<std::string>{});
        EXPECT_EQ(backupState(), "0") << "the database is left in backup mode";
    }
    // sha256sum prints the 64 hex digits of the hash before the file name; only the hash is kept.
    static std::string sha256sum(const std::string& file) {
        TempDir streams;
        const ProgramOutcome sum =
            testsupport::runProgram("/usr/bin/sha256sum", {file}, streams.path());
        return sum.out.substr(0, 64);
    }
    // Opens any file, such as a snapshot, as a database.
    static std::string scalarOf(const std::string& file, const std::string& sql) {
        return platform::db::openConnection(
                   platform::db::firebirdConnectionString(file, "SYSDBA", "masterkey"))
            ->query(sql)
            ->text(0);
    }
    // What "gfix -mode read_write" would do to the file, without opening it as a database:
    // the read-only flag (0x20) of the flags of the header page (at byte 42) cleared.
    static void clearReadOnlyFlag(const std::string& file) {
        // The same stream reads the byte and then writes it back in place; the ASSERT returns only
        // from this helper.
        std::fstream header(file, std::ios::in | std::ios::out | std::ios::binary);
        header.seekg(42);
        const int low = header.get();
        ASSERT_EQ(low & 0x20, 0x20) << "a snapshot is read-only";
        header.seekp(42);
        header.put(static_cast<char>(low & ~0x20));
    }
    // The call name gives the validation its own working folder.
    void expectValid(const std::string& call) {
        const auto validation = safetytest::validateDatabase(database, folder(call));
        EXPECT_TRUE(validation.clean) << validation.report;
    }

    // Initialized before the ScopedEnv members and the database path, which use it; the
    // constructor body runs only after all members exist.
    TempDir tmp;
    ScopedEnv registry{"UPDATE_REGISTRY_DIR", (tmp / "registry").string()};
    ScopedEnv state{"UPDATE_STATE_DIR", (tmp / "state").string()};
    ScopedEnv password{"UPDATE_DB_PASSWORD", "masterkey"};
    std::string database = (tmp / "db" / "catalex.fdb").string();
};

// The text after "run: " on the line of the output that names the restore command.
std::string restoreCommandIn(const std::string& err) {
    // Empty when the output names no restore command.
    const std::size_t run = err.find("; to put it back, run: ");
    if (run == std::string::npos) {
        return {};
    }
    const std::size_t from = run + std::string("; to put it back, run: ").size();
    // With no newline after the command, the count is very large and substr takes the text to the
    // end.
    return err.substr(from, err.find('\n', from) - from);
}

TEST_F(Snapshots, AFailedUpdateNamesItsSnapshotAndTheRestorePutsTheDatabaseBackAsItWas) {
    // Taken before any run, to compare with the database after the restore.
    const std::string schemaBefore = schema("schema-before");
    const std::string dataBefore = data();

    // The halfway package fails after its first changes, so a snapshot has been taken and the
    // database changed.
    const ProgramOutcome failed =
        updateDb("failed", run(shared().halfway, {"--json", "--log", (tmp / "run.log").string()}));
    ASSERT_EQ(failed.status, 1) << failed.err;
    ASSERT_EQ(snapshotFiles().size(), 1U);
    const std::string snapshot = snapshotFiles().front();
    // Size and SHA-256 are computed here from the file itself, so the message must give the real
    // values.
    EXPECT_TRUE(contains(failed.err, "the database was saved before the update: the snapshot " +
                                         snapshot + " (version 4.1, " +
                                         std::to_string(fs::file_size(snapshot)) +
                                         " bytes, SHA-256 " + sha256sum(snapshot) + "), verified"))
        << failed.err;
    // With --json the report goes to standard output, and stderr keeps the messages.
    const testsupport::ParsedJson report(failed.out);
    EXPECT_EQ(report.text("snapshot.path"), snapshot);
    EXPECT_EQ(report.text("snapshot.version"), "4.1");
    EXPECT_EQ(report.text("snapshot.sha256"), sha256sum(snapshot));
    EXPECT_EQ(report.scalar("snapshot.size"), std::to_string(fs::file_size(snapshot)));
    // The output and the run log name the snapshot and the command that puts it back.
    const std::string command = restoreCommandIn(failed.err);
    // find returning 0 means the command begins with this text; the paths are in single quotes for
    // the shell.
    EXPECT_EQ(command.find("update-db --restore '" + snapshot + "' --connection '" +
                           "Provider=LCPI.IBProvider.2;Location=" + database + ";User Id=SYSDBA"),
              0U)
        << failed.err;
    EXPECT_FALSE(contains(command, "masterkey")) << "no password in the command";
    const std::string log = testsupport::readFile(tmp / "run.log");
    EXPECT_TRUE(contains(log, snapshot) && contains(log, "update-db --restore '" + snapshot))
        << log;
    // The failed run left changes for the restore to undo, yet no version row was added.
    EXPECT_NE(schema("schema-failed"), schemaBefore) << "the package changed the schema";
    EXPECT_NE(data(), dataBefore);
    EXPECT_EQ(versionRows(), 1);

    // The command as the output gives it, run by a shell.
    const char* tools = std::getenv("UPDATE_TOOLS_DIR");
    ASSERT_NE(tools, nullptr);
    const ProgramOutcome shell = testsupport::runProgram(
        "/bin/sh", {"-c", "PATH=" + std::string(tools) + ":$PATH " + command},
        folder("restore-command"));
    ASSERT_EQ(shell.status, 0) << shell.out << shell.err;
    EXPECT_TRUE(contains(shell.err, "the database is restored: it holds version 4.1")) << shell.err;
    EXPECT_EQ(schema("schema-restored"), schemaBefore);
    EXPECT_EQ(data(), dataBefore);
    // Nothing is left beside the database after the swap.
    EXPECT_EQ(besideTheDatabase(), std::vector<std::string>{}) << "the replaced database went";
    EXPECT_FALSE(journalUnfinished());
    expectValid("gfix");
    // The snapshot stays as it was, for another restore.
    EXPECT_EQ(snapshotFiles(), std::vector<std::string>{snapshot});
    // The hash in the report still matches the snapshot after the restore.
    EXPECT_TRUE(contains(report.text("snapshot.sha256"), sha256sum(snapshot)));

    // The database can be updated again from there.
    const ProgramOutcome again = updateDb("again", run(shared().package));
    // A restored database takes the long package and reaches version 2.
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(versionRows(), 2);
}

TEST_F(Snapshots, KeepSnapshotsRemovesTheOlderOnesOfTheDatabaseOnly) {
    // A snapshot of another database in the same folder.
    const std::string other = (tmp / "db2" / "other.fdb").string();
    fs::create_directories(tmp / "db2");
    fs::copy_file(shared().database, other);
    // Gives the snapshot folder one snapshot of another database before this database has any.
    const ProgramOutcome first =
        updateDb("other", {"--package", shared().package.string(), "--connection",
                           "Provider=LCPI.IBProvider.2;Location=" + other + ";User Id=SYSDBA"});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::vector<std::string> ofOther = snapshotFiles();
    ASSERT_EQ(ofOther.size(), 1U);

    // Each round updates and then restores without naming a snapshot, so every round starts again
    // from version 1.
    const auto runAndRestore = [this](const std::string& call,
                                      const std::vector<std::string>& more) {
        const ProgramOutcome ran = updateDb(call, run(shared().package, more));
        EXPECT_EQ(ran.status, 0) << ran.err;
        const ProgramOutcome back = updateDb(call + "-restore", restore());
        EXPECT_EQ(back.status, 0) << back.err;
        EXPECT_EQ(versionRows(), 1);
    };
    // This database's snapshots are all the files but the one of the other database.
    const auto ofThis = [&] {
        std::vector<std::string> files;
        for (const std::string& file : snapshotFiles()) {
            if (file != ofOther.front()) {
                files.push_back(file);
            }
        }
        return files;
    };
    // With the default keep count of 1.
    runAndRestore("one", {});
    const std::vector<std::string> afterOne = ofThis();
    ASSERT_EQ(afterOne.size(), 1U);
    // With a count of 2, the snapshot of round one stays beside the new one.
    runAndRestore("two", {"--keep-snapshots", "2"});
    const std::vector<std::string> afterTwo = ofThis();
    ASSERT_EQ(afterTwo.size(), 2U);
    EXPECT_EQ(afterTwo.front(), afterOne.front()) << "the older one kept";
    // Back to a count of 1: both older snapshots go, and the one left is new, not one of round
    // two.
    runAndRestore("three", {});
    const std::vector<std::string> afterThree = ofThis();
    ASSERT_EQ(afterThree.size(), 1U);
    EXPECT_TRUE(std::find(afterTwo.begin(), afterTwo.end(), afterThree.front()) == afterTwo.end())
        << "the newest kept";
    // A removed snapshot's description is removed with it.
    EXPECT_FALSE(fs::exists(afterTwo.front() + ".info"));
    EXPECT_TRUE(fs::exists(ofOther.front()) && fs::exists(ofOther.front() + ".info"))
        << "another database's snapshot is left alone";
}

TEST_F(Snapshots, NoSnapshotTakesNone) {
    // The update still runs and reaches version 2, yet no snapshot is taken, named in stderr or
    // the journal, and the JSON report's snapshot is null.
    const ProgramOutcome ran = updateDb("ran", run(shared().package, {"--no-snapshot", "--json"}));
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(snapshotFiles(), std::vector<std::string>{});
    EXPECT_FALSE(contains(ran.err, "saved before the update")) << ran.err;
    EXPECT_FALSE(contains(journal(), "snapshot")) << journal();
    EXPECT_EQ(testsupport::ParsedJson(ran.out).scalar("snapshot"), "null");
    EXPECT_EQ(versionRows(), 2);
}

TEST_F(Snapshots, ASnapshotWithoutRoomIsRefusedAndNothingChanges) {
    // A small file system of its own, in a mount namespace that ends with the program.
    const fs::path small = tmp / "small";
    // The folder must exist for the small file system to be mounted on it.
    fs::create_directories(small);
    const char* tools = std::getenv("UPDATE_TOOLS_DIR");
    ASSERT_NE(tools, nullptr);
    const std::string schemaBefore = schema("schema-before");
    const auto outcome = testsupport::runOnSmallFileSystem(
        small, "1m", std::string(tools) + "/update-db",
        run(shared().package, {"--snapshot-dir", small.string()}), folder("x"));
    // An empty optional means the mount could not be made here, so the test is skipped rather than
    // failed.
    if (!outcome) {
        GTEST_SKIP() << "no mount namespace here";
    }
    const ProgramOutcome& refused = *outcome;
    // Status 5 is also what the refused restores below give.
    EXPECT_EQ(refused.status, 5) << refused.out << refused.err;
    // The pre-flight report finds the folder too small before the snapshot is begun.
    EXPECT_TRUE(contains(refused.err, "the pre-flight report refuses the run: snapshot_room: "))
        << refused.err;
    // The refusal names the needed MiB and the folder with a trailing slash.
    EXPECT_TRUE(contains(refused.err, "MiB needed in " + small.string() + "/, ")) << refused.err;
    // The absence of this text in the output shows, as the message says, that no script ran.
    EXPECT_EQ(refused.out.find("выполнение скриптов"), std::string::npos) << "no script ran";
    EXPECT_EQ(versionRows(), 1);
    EXPECT_EQ(schema("schema-after"), schemaBefore);
    // Nothing changed: version, schema, backup state, and a finished journal.
    EXPECT_EQ(backupState(), "0");
    EXPECT_FALSE(journalUnfinished());
}

TEST_F(Snapshots, KilledWhileTakingTheSnapshotTheNextStartRecovers) {
    const fs::path stateFolder = tmp / "state";
    // Made up front so that the snapshot folder exists to be watched for the partial file.
    fs::create_directories(snapshots());
    // The kill points follow the steps of a snapshot in order; each is watched where its sign
    // appears, the journal in the state folder or the partial copy in the snapshot folder.
    const std::vector<std::pair<KillPoint, fs::path>> points = {
        {KillPoint::afterJournalRecord(journalFile(), "snapshot-started"), stateFolder},
        {KillPoint::afterJournalRecord(journalFile(), "backup-mode", "begin"), stateFolder},
        {KillPoint::onceMade(".partial"), snapshots()},
        {KillPoint::afterJournalRecord(journalFile(), "backup-mode", "end"), stateFolder},
        {KillPoint::afterJournalRecord(journalFile(), "snapshot-taken"), stateFolder},
    };
    int number = 0;
    for (const auto& [point, watched] : points) {
        SCOPED_TRACE(point.describe());
        const std::string n = std::to_string(++number);
        // Each round starts from the template and without a journal, so no record of an earlier
        // round can trigger a kill or be recovered.
        fs::copy_file(shared().database, database, fs::copy_options::overwrite_existing);
        fs::remove(journalFile());
        const auto killed =
            safetytest::runKilledAt(testsupport::builtProgram("update-db"), run(shared().package),
                                    folder("killed" + n), point, watched);
        // reached means the program was killed at the point, not earlier or after it ended.
        ASSERT_TRUE(killed.reached) << killed.out << killed.err;
        ASSERT_TRUE(journalUnfinished());
        const std::string left = journal();
        // The journal says that the backup mode begins before it does.
        const bool inBackupMode = backupState() == "1";
        // If the engine is in backup mode, the journal has recorded its beginning and not yet its
        // end, since the record is written before the mode begins.
        EXPECT_TRUE(!inBackupMode ||
                    (contains(left, "backup-mode\tbegin") && !contains(left, "backup-mode\tend")))
            << left;

        // Any start recovers first: here one that only reads the history.
        const ProgramOutcome next =
            updateDb("history" + n, {"--history", "--connection", connection()});
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_TRUE(contains(next.err, "the last run on this database was interrupted"))
            << next.err;
        // The ended message appears exactly when the kill left the database in backup mode.
        EXPECT_EQ(contains(next.err, "the backup mode of the database, begun for the snapshot, "
                                     "has ended"),
                  inBackupMode)
            << next.err;
        // Once the snapshot is recorded as taken, the recovery points to it for a restore; before
        // that, it reports the interrupted snapshot, and the update has not changed the database.
        if (contains(left, "snapshot-taken")) {
            EXPECT_TRUE(contains(next.err, "to go back to it, run: update-db --restore '"))
                << next.err;
        } else {
            EXPECT_TRUE(contains(next.err, "while taking the snapshot of the database"))
                << next.err;
            EXPECT_EQ(versionRows(), 1);
        }
        expectNoUnfinishedSnapshot();
        EXPECT_FALSE(journalUnfinished());
        expectValid("gfix" + n);

        // A later run takes a snapshot of its own; it completes unless the killed one had
        // begun the update.
        const ProgramOutcome later = updateDb("later" + n, run(shared().package));
        EXPECT_TRUE(contains(later.err, "the database was saved before the update")) << later.err;
        if (!contains(left, "kind-started")) {
            EXPECT_EQ(later.status, 0) << later.err;
            EXPECT_EQ(versionRows(), 2);
        }
        EXPECT_FALSE(contains(later.err, "the last run on this database was interrupted"))
            << "recovered once, reported once";
        expectNoUnfinishedSnapshot();
    }
}

TEST_F(Snapshots, KilledWhileRestoringTheNextStartRecovers) {
    const std::string dataBefore = data();
    const fs::path stateFolder = tmp / "state";
    // The first point watches the database's folder for the file of the restore; the others watch
    // the journal.
    const std::vector<std::pair<KillPoint, fs::path>> points = {
        {KillPoint::onceMade(".restoring"), tmp / "db"},
        {KillPoint::afterJournalRecord(journalFile(), "restore-started"), stateFolder},
        {KillPoint::afterJournalRecord(journalFile(), "restore-swapped"), stateFolder},
        {KillPoint::afterJournalRecord(journalFile(), "restore-verified"), stateFolder},
    };
    int number = 0;
    for (const auto& [point, watched] : points) {
        SCOPED_TRACE(point.describe());
        const std::string n = std::to_string(++number);
        // Each round gets a fresh database and snapshot folder, then a failed run makes the one
        // snapshot the restore uses; dataFailed is the database the restore replaces.
        fs::copy_file(shared().database, database, fs::copy_options::overwrite_existing);
        fs::remove_all(snapshots());
        const ProgramOutcome failed = updateDb("failed" + n, run(shared().halfway));
        ASSERT_EQ(failed.status, 1) << failed.err;
        const std::string dataFailed = data();
        const std::string snapshot = snapshotFiles().front();
        const std::string checksum = sha256sum(snapshot);

        const auto killed =
            safetytest::runKilledAt(testsupport::builtProgram("update-db"), restore(),
                                    folder("killed" + n), point, watched);
        const std::string left = journal();
        // If the restore ended before the kill could land, it must have succeeded.
        if (killed.reached) {
            ASSERT_TRUE(journalUnfinished());
            const ProgramOutcome next =
                updateDb("history" + n, {"--history", "--connection", connection()});
            EXPECT_EQ(next.status, 0) << next.err;
            // A kill that lands after the restore's end record (a loaded machine) interrupts the
            // run, not the restore.
            const bool restoreEnded = contains(left, "restore-ended");
            // != binds tighter than &&, so this checks the interrupted message, and that "while
            // restoring" appears exactly when the journal has no restore-ended record.
            EXPECT_TRUE(contains(next.err, "the last run on this database was interrupted") &&
                        contains(next.err, "while restoring the snapshot " + snapshot) !=
                            restoreEnded)
                << next.err;
            // Verified: the restored database stays; otherwise the one before the restore.
            const bool verified = contains(left, "restore-verified");
            // The version is 1 either way, since the halfway package adds no version row.
            EXPECT_EQ(data(), verified ? dataBefore : dataFailed);
            EXPECT_EQ(versionRows(), 1);
        } else {
            EXPECT_EQ(killed.status, 0) << "the restore ended before the kill: " << killed.err;
            EXPECT_EQ(data(), dataBefore);
        }
        EXPECT_EQ(besideTheDatabase(), std::vector<std::string>{});
        EXPECT_FALSE(journalUnfinished());
        expectValid("gfix" + n);
        // The snapshot is only read, so the same snapshot can be restored again.
        EXPECT_EQ(sha256sum(snapshot), checksum) << "the snapshot is not changed by a restore";

        // The restore runs again to its end.
        const ProgramOutcome again = updateDb("again" + n, restore({snapshot}));
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(data(), dataBefore);
        EXPECT_EQ(besideTheDatabase(), std::vector<std::string>{});
    }
}

// The leftovers are made by hand here instead of by killing a run, so both cases are certain to
// happen.
TEST_F(Snapshots, AStoppedBackupModeIsEndedByTheNextStart) {
    // What a snapshot killed while it copied the file leaves: the database in the engine's backup
    // mode, the unfinished copy, and its journal; killed while the engine began the mode: its
    // delta file made, the database not in the mode.
    struct Case {
        const char* name;
        bool begun;
    };
    for (const Case& c : {Case{"in the backup mode", true}, Case{"while it began", false}}) {
        SCOPED_TRACE(c.name);
        fs::copy_file(shared().database, database, fs::copy_options::overwrite_existing);
        fs::remove(journalFile());
        if (c.begun) {
            // Puts the database into backup mode through the engine itself, as a snapshot would.
            open()->execute("ALTER DATABASE BEGIN BACKUP");
            ASSERT_EQ(backupState(), "1");
        } else {
            // A delta file written by hand, the database not put into backup mode.
            testsupport::writeFile(database + ".delta", std::string(5000, 'x'));
        }
        fs::create_directories(snapshots());
        // The snapshot name begins with the database's file name, like the names journalFileOf
        // makes for the journal.
        const std::string snapshot = (snapshots() / "catalex.fdb-stopped.fdb").string();
        testsupport::writeFile(snapshot + ".partial", "part of a copy");
        const std::string time = update::safety::journalTime();
        namespace event = update::safety::event;
        // A temporary journal with the records a killed snapshot leaves; close is never called on
        // it, and the next start is expected to report the run as interrupted.
        update::safety::RunJournal(
            journalFile(),
            {{event::kDatabase, {update::safety::databaseIdentity("FIREBIRD", connection())}},
             {event::kStarted, {time, "alice", "host1", "4242", "update-db"}},
             {event::kSnapshotStarted, {snapshot, snapshot + ".partial", "firebird-file", time}},
             {event::kBackupMode, {"begin", time}}});

        const std::string n = c.begun ? "1" : "2";
        const ProgramOutcome next =
            updateDb("next" + n, {"--history", "--connection", connection()});
        EXPECT_EQ(next.status, 0) << next.err;
        // The recovery message is built from the started record's fields: time, user and host, and
        // process number.
        EXPECT_TRUE(contains(next.err, "the last run on this database was interrupted: update-db "
                                       "started " +
                                           time +
                                           " by alice@host1 (process 4242), while taking the "
                                           "snapshot of the database."))
            << next.err;
        // The backup mode is ended only where it had begun, while the partial copy is removed in
        // both cases and the delta file goes too.
        EXPECT_EQ(contains(next.err, "Recovered: the backup mode of the database, begun for the "
                                     "snapshot, has ended."),
                  c.begun)
            << next.err;
        EXPECT_TRUE(contains(next.err, "Recovered: the unfinished snapshot was removed."))
            << next.err;
        EXPECT_EQ(backupState(), "0");
        EXPECT_FALSE(fs::exists(snapshot + ".partial"));
        EXPECT_FALSE(fs::exists(database + ".delta"));
        EXPECT_FALSE(journalUnfinished());
        expectValid("gfix" + n);
        const ProgramOutcome later = updateDb("later" + n, run(shared().package));
        EXPECT_EQ(later.status, 0) << later.err;
    }
}

TEST_F(Snapshots, ARestoreIsRefusedWhileAnotherProgramHoldsTheDatabase) {
    ASSERT_EQ(updateDb("failed", run(shared().halfway)).status, 1);
    const std::string dataFailed = data();
    {
        // The holder keeps the database open only inside this block, so the checks after it see
        // the state the refused restore left.
        const testsupport::LockHolder holder(database);
        const ProgramOutcome refused = updateDb("refused", restore());
        EXPECT_EQ(refused.status, 5) << refused.err;
        EXPECT_TRUE(contains(refused.err, "update-db: no restore: ")) << refused.err;
    }
    EXPECT_EQ(data(), dataFailed);
    EXPECT_EQ(besideTheDatabase(), std::vector<std::string>{});
    EXPECT_FALSE(journalUnfinished());
}

TEST_F(Snapshots, ADamagedSnapshotIsNotRestored) {
    // A byte in the middle of the file, and the header's read-only flag, which the restore's
    // copy clears on its way: the checksum is of the snapshot as it was read.
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> damages = {
        {"a byte in the middle",
         [](const std::string& snapshot) {
             // Overwrites the middle byte with a fixed value; the ASSERT_NE below fails the test
             // if that byte already held it.
             std::fstream file(snapshot, std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(static_cast<std::streamoff>(fs::file_size(snapshot) / 2));
             file.put('\x5A');
         }},
        {"the header made read-write", clearReadOnlyFlag},
    };
    int number = 0;
    for (const auto& [name, damage] : damages) {
        SCOPED_TRACE(name);
        const std::string n = std::to_string(++number);
        fs::copy_file(shared().database, database, fs::copy_options::overwrite_existing);
        fs::remove_all(snapshots());
        ASSERT_EQ(updateDb("failed" + n, run(shared().halfway)).status, 1);
        const std::string dataFailed = data();
        const std::string snapshot = snapshotFiles().front();
        const std::string checksum = sha256sum(snapshot);
        damage(snapshot);
        ASSERT_NE(sha256sum(snapshot), checksum);
        // The snapshot is named, so the refusal comes from its checksum and not from a search for
        // it.
        const ProgramOutcome refused = updateDb("refused" + n, restore({snapshot}));
        EXPECT_EQ(refused.status, 5) << refused.err;
        EXPECT_TRUE(
            contains(refused.err, "the snapshot " + snapshot + " is damaged: its SHA-256 is "))
            << refused.err;
        // A refused restore leaves the failed database, no files beside it, and a finished
        // journal.
        EXPECT_EQ(data(), dataFailed);
        EXPECT_EQ(besideTheDatabase(), std::vector<std::string>{});
        EXPECT_FALSE(journalUnfinished());
    }
}

TEST_F(Snapshots, ReadOnlySnapshotsAndEarlierReadWriteOnesRestoreToAReadWriteDatabase) {
    const std::string dataBefore = data();
    int number = 0;
    // The second round clears the read-only flag of a fresh snapshot to stand for one taken
    // read-write.
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "a snapshot taken read-write, as earlier versions took them"
                             : "a snapshot as it is taken");
        const std::string n = std::to_string(++number);
        fs::copy_file(shared().database, database, fs::copy_options::overwrite_existing);
        fs::remove_all(snapshots());
        ASSERT_EQ(updateDb("failed" + n, run(shared().halfway)).status, 1);
        const std::string snapshot = snapshotFiles().front();
        // A snapshot as taken is a read-only database.
        EXPECT_EQ(scalarOf(snapshot, "SELECT MON$READ_ONLY FROM MON$DATABASE"), "1");
        if (earlier) {
            clearReadOnlyFlag(snapshot);
            update::safety::SnapshotInfo info =
                update::safety::readSnapshotInfo(snapshot + ".info");
            // The description gets the new hash, so that this snapshot is not refused as damaged
            // as the byte-changed ones are.
            info.sha256 = sha256sum(snapshot);
            update::safety::writeSnapshotInfo(info, snapshot + ".info");
        }
        const std::string checksum = sha256sum(snapshot);

        const ProgramOutcome restored = updateDb("restore" + n, restore({snapshot}));
        ASSERT_EQ(restored.status, 0) << restored.err;
        EXPECT_EQ(data(), dataBefore);
        // Either way the restored database is read-write, and the long package can update it
        // afterwards.
        EXPECT_EQ(scalar("SELECT MON$READ_ONLY FROM MON$DATABASE"), "0");
        EXPECT_EQ(sha256sum(snapshot), checksum) << "the snapshot is not changed by a restore";
        expectValid("gfix" + n);
        const ProgramOutcome later = updateDb("later" + n, run(shared().package));
        EXPECT_EQ(later.status, 0) << later.err;
        EXPECT_EQ(versionRows(), 2);
    }
}

TEST_F(Snapshots, ARestoreNeedsASnapshotOfTheDatabase) {
    // With no snapshot at all, status 2 and a message naming the folder searched.
    const ProgramOutcome none = updateDb("none", restore());
    EXPECT_EQ(none.status, 2) << none.err;
    EXPECT_TRUE(contains(none.err, "there is no snapshot of this database in ")) << none.err;

    // A snapshot of another database is not put back over this one.
    const std::string other = (tmp / "db2" / "other.fdb").string();
    fs::create_directories(tmp / "db2");
    fs::copy_file(shared().database, other);
    ASSERT_EQ(
        updateDb("other", {"--package", shared().package.string(), "--connection",
                           "Provider=LCPI.IBProvider.2;Location=" + other + ";User Id=SYSDBA"})
            .status,
        0);
    // The one snapshot in the folder is the other database's, and it is refused with that
    // database's identity, so the version stays 1.
    const ProgramOutcome wrong = updateDb("wrong", restore({snapshotFiles().front()}));
    EXPECT_EQ(wrong.status, 2) << wrong.err;
    EXPECT_TRUE(contains(wrong.err, "is one of the database firebird:" + other)) << wrong.err;
    EXPECT_EQ(versionRows(), 1);
}

} // namespace
