// update-db --restore of a database on the tests' private Firebird server: its snapshot (a
// backup through the server's services) sent back to the services over the database. A package
// that fails halfway is undone (schema as isql-fb -x shows it, and data, equal to before); a
// restore is refused while another program is attached or when the snapshot is damaged; a
// restore whose result does not verify puts the replaced database back; update-db killed at
// several steps of the restore, each followed by a start that recovers.

#include "tests/support/RunProgram.h"
#include "tests/tools/update-db/ServerSite.h"
#include "tests/update/safety/FaultTrials.h"
#include "update/safety/RunJournal.h"
#include "update/safety/RunSafety.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using safetytest::KillPoint;
using testsupport::FirebirdServer;
using testsupport::ProgramOutcome;
using testsupport::ScopedEnv;
using updatedbtest::contains;
using updatedbtest::ServerSite;

class ServerRestore : public ::testing::Test {
protected:
    ServerRestore() { safetytest::writeHalfwayPackage(halfway); }

    std::string connection() const { return site.connection(location); }
    fs::path snapshots() const { return site.tmp / "state" / "snapshots"; }
    fs::path folder(const std::string& call) const { return site.tmp / "calls" / call; }
    std::string journalFile() const {
        return update::safety::journalFileOf(
            (site.tmp / "state/").string(),
            update::safety::databaseIdentity("FIREBIRD", connection()));
    }
    bool journalUnfinished() const {
        const auto records = update::safety::readJournal(journalFile());
        return records && update::safety::unfinished(*records);
    }

    std::vector<std::string> withLogin(std::vector<std::string> args) const {
        args.insert(args.end(), {"--connection", connection(), "--db-password-file",
                                 (site.tmp / "password").string()});
        return args;
    }
    std::vector<std::string> update(const fs::path& package) const {
        return withLogin({"--package", package.string()});
    }
    std::vector<std::string> restore(const std::vector<std::string>& snapshot = {}) const {
        std::vector<std::string> args = {"--restore"};
        args.insert(args.end(), snapshot.begin(), snapshot.end());
        return withLogin(args);
    }
    ProgramOutcome updateDb(const std::string& call, const std::vector<std::string>& arguments) {
        testsupport::ProgramStreams streams;
        streams.timeLimit = std::chrono::minutes(3);
        fs::create_directories(folder(call));
        return testsupport::runProgram(testsupport::builtProgram("update-db"), arguments,
                                       folder(call), streams);
    }

    std::string schema(const std::string& call) const {
        fs::create_directories(folder(call));
        const std::string extracted =
            safetytest::extractedSchema(location, server.password(), folder(call));
        EXPECT_FALSE(extracted.empty()) << "isql-fb -x failed";
        return extracted;
    }
    std::string data() const { return safetytest::databaseDump(*site.open()); }
    void expectValid(const std::string& call) const {
        fs::create_directories(folder(call));
        const auto validation =
            safetytest::validateDatabase(location, folder(call), server.password());
        EXPECT_TRUE(validation.clean) << validation.report;
    }

    // The files of the snapshot folder: the snapshots and their descriptions, and whatever a
    // restore left beside them.
    std::vector<std::string> snapshotFolderFiles() const {
        std::vector<std::string> files;
        if (fs::exists(snapshots())) {
            for (const auto& entry : fs::directory_iterator(snapshots())) {
                files.push_back(entry.path().filename().string());
            }
        }
        std::sort(files.begin(), files.end());
        return files;
    }
    std::vector<std::string> snapshotFiles() const {
        std::vector<std::string> files;
        for (const std::string& name : snapshotFolderFiles()) {
            if (name.ends_with(".fbk") && !name.starts_with("replaced-")) {
                files.push_back((snapshots() / name).string());
            }
        }
        return files;
    }
    // Only the snapshots and their descriptions: no backup of a replaced database, no password.
    void expectOnlySnapshots() const {
        for (const std::string& name : snapshotFolderFiles()) {
            EXPECT_TRUE(!name.starts_with("replaced-") &&
                        (name.ends_with(".fbk") || name.ends_with(".fbk.info")))
                << name << " left in the snapshot folder";
        }
    }
    // A gbak that a killed update-db started goes on to its end, holding the backup of the
    // replaced database: the test waits for it, as an administrator would.
    void waitForOrphanedGbak() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        for (const std::string& name : snapshotFolderFiles()) {
            if (!name.starts_with("replaced-")) {
                continue;
            }
            const std::string path = (snapshots() / name).string();
            for (;;) {
                const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                const bool free = fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) == 0;
                if (fd >= 0) {
                    ::close(fd);
                }
                if (free || std::chrono::steady_clock::now() > deadline) {
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    }

    FirebirdServer& server = FirebirdServer::shared();
    ServerSite site{server};
    ScopedEnv state{"UPDATE_STATE_DIR", (site.tmp / "state").string()};
    std::string location = server.location(site.database);
    fs::path halfway = site.tmp / "halfway";
};

TEST_F(ServerRestore, AFailedPackageIsUndoneAndTheDatabaseIsAsBefore) {
    const std::string schemaBefore = schema("schema-before");
    const std::string dataBefore = data();
    const ProgramOutcome failed = updateDb("failed", update(halfway));
    ASSERT_EQ(failed.status, 1) << failed.err;
    ASSERT_EQ(snapshotFiles().size(), 1U);
    const std::string snapshot = snapshotFiles().front();
    ASSERT_NE(schema("schema-failed"), schemaBefore) << "the package changed the schema";
    ASSERT_NE(data(), dataBefore);
    EXPECT_TRUE(contains(failed.err, "to put it back, run: update-db --restore '" + snapshot))
        << failed.err;

    const ProgramOutcome restored = updateDb("restore", restore());
    ASSERT_EQ(restored.status, 0) << restored.err;
    EXPECT_TRUE(contains(restored.err, "the database is restored: it holds version 4.1"))
        << restored.err;
    EXPECT_TRUE(contains(restored.err, "online backup through the server's services into " +
                                           snapshots().string() + "/replaced-"))
        << restored.err;
    EXPECT_EQ(schema("schema-restored"), schemaBefore);
    EXPECT_EQ(data(), dataBefore);
    EXPECT_EQ(snapshotFiles(), std::vector<std::string>{snapshot}) << "the snapshot stays";
    expectOnlySnapshots();
    EXPECT_FALSE(journalUnfinished());
    expectValid("gfix");

    // The database can be updated again from there.
    const ProgramOutcome again = updateDb("again", update(site.package));
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(site.scalar("SELECT COUNT(*) FROM BO_VERSION"), "2");
}

// Refused (status 5) before anything changes: the database stays as the failed update left it,
// and nothing is left in the snapshot folder.
TEST_F(ServerRestore, IsRefusedWhileAnotherProgramIsAttachedOrTheSnapshotIsDamaged) {
    const ProgramOutcome failed = updateDb("failed", update(halfway));
    ASSERT_EQ(failed.status, 1) << failed.err;
    const std::string snapshot = snapshotFiles().front();
    const std::string dataFailed = data();
    struct Case {
        const char* name;
        bool attached;
        bool damaged;
        const char* message;
    };
    const Case cases[] = {
        {"another program attached", true, false, "others are attached to the database: SYSDBA ("},
        {"the snapshot damaged", false, true, " is damaged: its SHA-256 is "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string original = testsupport::readFile(snapshot);
        if (c.damaged) {
            std::string changed = original;
            changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 0x5A);
            testsupport::writeFile(snapshot, changed);
        }
        {
            const auto holder = c.attached ? site.open() : nullptr;
            const ProgramOutcome refused = updateDb(c.name, restore());
            EXPECT_EQ(refused.status, 5) << refused.err;
            EXPECT_TRUE(contains(refused.err, "update-db: no restore: ") &&
                        contains(refused.err, c.message))
                << refused.err;
        }
        testsupport::writeFile(snapshot, original);
        EXPECT_EQ(data(), dataFailed);
        expectOnlySnapshots();
        EXPECT_FALSE(journalUnfinished());
    }
}

// The restored database does not hold what the snapshot's description says it held: the
// replaced database comes back, and the restore fails (status 1).
TEST_F(ServerRestore, ARestoreThatDoesNotVerifyPutsTheReplacedDatabaseBack) {
    const ProgramOutcome failed = updateDb("failed", update(halfway));
    ASSERT_EQ(failed.status, 1) << failed.err;
    const std::string snapshot = snapshotFiles().front();
    const std::string dataFailed = data();
    const std::string schemaFailed = schema("schema-failed");
    // The description (which the snapshot's checksum does not cover) claims another version.
    const std::string info = snapshot + ".info";
    std::string description = testsupport::readFile(info);
    const std::size_t row = description.find("version-row\t1\t4.1");
    ASSERT_NE(row, std::string::npos) << description;
    description.replace(row, std::string("version-row\t1\t4.1").size(), "version-row\t1\t4.0");
    testsupport::writeFile(info, description);

    const ProgramOutcome restored = updateDb("restore", restore({snapshot}));
    EXPECT_EQ(restored.status, 1) << restored.err;
    EXPECT_TRUE(contains(restored.err, "does not hold the snapshot's BO_VERSION rows") &&
                contains(restored.err, "the database is as it was before the restore"))
        << restored.err;
    EXPECT_EQ(data(), dataFailed);
    EXPECT_EQ(schema("schema-put-back"), schemaFailed);
    expectOnlySnapshots();
    EXPECT_FALSE(journalUnfinished());
    expectValid("gfix");
}

// update-db killed at steps of the restore (while it keeps the database, while the server
// replaces it, once the restored one is verified); a gbak it started goes on alone. The next
// start (a history) recovers: the database is the one before the restore, or the restored one
// when the journal says it was verified, valid either way, and nothing of the restore is left.
TEST_F(ServerRestore, KilledWhileRestoringTheNextStartRecovers) {
    const std::string dataBefore = data();
    const ProgramOutcome failed = updateDb("failed", update(halfway));
    ASSERT_EQ(failed.status, 1) << failed.err;
    const std::string snapshot = snapshotFiles().front();
    const std::string dataFailed = data();
    const fs::path stateFolder = site.tmp / "state";
    const KillPoint points[] = {
        KillPoint::afterJournalRecord(journalFile(), "restore-started"),
        KillPoint::afterJournalRecord(journalFile(), "restore-replacing"),
        KillPoint::afterJournalRecord(journalFile(), "restore-verified"),
    };
    int number = 0;
    for (const KillPoint& point : points) {
        SCOPED_TRACE(point.describe());
        const std::string n = std::to_string(++number);
        if (number > 1) {
            // Back to the failed update's database, for the restore to undo; the snapshot
            // stays the one taken before the first failed update.
            std::vector<std::string> args = update(halfway);
            args.emplace_back("--no-snapshot");
            const ProgramOutcome again = updateDb("failed" + n, args);
            ASSERT_EQ(again.status, 1) << again.err;
            ASSERT_EQ(data(), dataFailed);
        }
        const auto killed =
            safetytest::runKilledAt(testsupport::builtProgram("update-db"), restore({snapshot}),
                                    folder("killed" + n), point, stateFolder);
        const std::string left = testsupport::readFile(journalFile());
        waitForOrphanedGbak();
        if (killed.reached) {
            ASSERT_TRUE(journalUnfinished());
            const ProgramOutcome next = updateDb("history" + n, withLogin({"--history"}));
            EXPECT_EQ(next.status, 0) << next.err;
            EXPECT_TRUE(contains(next.err, "the last run on this database was interrupted") &&
                        contains(next.err, "while restoring the snapshot " + snapshot))
                << next.err;
            const bool verified = contains(left, "restore-verified");
            EXPECT_EQ(data(), verified ? dataBefore : dataFailed);
        } else {
            EXPECT_EQ(killed.status, 0) << "the restore ended before the kill: " << killed.err;
            EXPECT_EQ(data(), dataBefore);
        }
        expectOnlySnapshots();
        EXPECT_FALSE(journalUnfinished());
        expectValid("gfix" + n);

        // The restore runs again to its end.
        const ProgramOutcome again = updateDb("again" + n, restore({snapshot}));
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(data(), dataBefore);
        expectOnlySnapshots();
    }
}

} // namespace
