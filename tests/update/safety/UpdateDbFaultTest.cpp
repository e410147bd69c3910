// update-db on real embedded databases, as a hostile but ordinary world treats it: killed
// (SIGKILL) at many points of a long package, its BLOB filling included, and started twice at
// once, and killed inside a conversion library while the fast update runs. After every kill the
// next start recovers (forced writes on again, the interrupted run reported), the database
// validates, and a later run completes or fails cleanly without recording a version for work that
// did not finish. Of two runs at once the first runs to its end and the second is refused with
// status 5 naming the first.
//
// UPDATE_FAULT_TRIALS multiplies the number of trials (scripts/fault-trials sets it).

#include "platform/db/ConnectionString.h"
#include "tests/support/ForcedWrites.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextMatch.h"
#include "tests/update/safety/FaultTrials.h"
#include "tools/sample-site/SampleSite.h"
#include "update/safety/RunJournal.h"
#include "update/safety/RunSafety.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <poll.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using safetytest::KillPoint;
using testsupport::contains;
using testsupport::ScopedEnv;
using testsupport::TempDir;

constexpr int kBlobs = 12;
constexpr std::size_t kBlobSize = 512 * 1024;

// The processes whose command line holds part: their numbers and command lines.
std::vector<std::string> processesRunning(const std::string& part) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::string commandLine((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        std::replace(commandLine.begin(), commandLine.end(), '\0', ' ');
        if (contains(commandLine, part)) {
            found.push_back(pid + ": " + commandLine);
        }
    }
    return found;
}

std::string tool(const std::string& name) {
    return testsupport::builtProgram(name);
}

// One sample database and one package for all the trials; each trial works on a copy.
struct Shared {
    TempDir folder;
    std::string database = (folder / "template.fdb").string();
    fs::path package = folder / "package";
    fs::path gatedPackage = folder / "gated";
    // Its conversion library never returns from DoIt.
    fs::path hangingLibraryPackage = folder / "hanging-library";

    Shared() {
        tools::samplesite::createSampleDatabase(database);
        safetytest::makeGate(database);
        safetytest::writeLongPackage(package, kBlobs, kBlobSize);
        safetytest::writeLongPackage(gatedPackage, 2, 1024, true);
        safetytest::writeLibraryPackage(hangingLibraryPackage,
                                        std::string(TEST_LIBRARY_DIR) + "/libtestconv_hangs.so");
    }
};

Shared& shared() {
    static Shared instance;
    return instance;
}

class UpdateDbFaults : public ::testing::Test {
protected:
    UpdateDbFaults() { fs::create_directories(tmp / "registry"); }

    std::string connection() const {
        return "Provider=LCPI.IBProvider.2;Location=" + database + ";User Id=SYSDBA";
    }
    std::vector<std::string> arguments(const std::vector<std::string>& more = {},
                                       bool gated = false) const {
        std::vector<std::string> args = {
            "--package", (gated ? shared().gatedPackage : shared().package).string(),
            "--connection", connection()};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
    void freshDatabase() {
        fs::copy_file(shared().database, database, fs::copy_options::overwrite_existing);
    }
    fs::path folder(const std::string& name) { return tmp / "calls" / name; }
    testsupport::ProgramOutcome updateDb(const std::string& call,
                                         const std::vector<std::string>& more = {}) {
        testsupport::ProgramStreams streams;
        streams.timeLimit = std::chrono::seconds(120);
        fs::create_directories(folder(call));
        return testsupport::runProgram(tool("update-db"), arguments(more), folder(call), streams);
    }
    std::string journalFile() const {
        return update::safety::journalFileOf(
            (tmp / "state/").string(), update::safety::databaseIdentity("FIREBIRD", connection()));
    }
    bool journalUnfinished() const {
        const auto records = update::safety::readJournal(journalFile());
        return records && update::safety::unfinished(*records);
    }
    int versionRows() {
        auto c = platform::db::openConnection(
            platform::db::firebirdConnectionString(database, "SYSDBA", "masterkey"));
        return std::stoi(c->query("SELECT COUNT(*) FROM BO_VERSION")->text(0));
    }

    TempDir tmp;
    ScopedEnv registry{"UPDATE_REGISTRY_DIR", (tmp / "registry").string()};
    ScopedEnv state{"UPDATE_STATE_DIR", (tmp / "state").string()};
    ScopedEnv password{"UPDATE_DB_PASSWORD", "masterkey"};
    std::string database = (tmp / "catalex.fdb").string();
};

TEST_F(UpdateDbFaults, KilledAtManyPointsTheNextStartRecoversAndNothingUnfinishedIsRecorded) {
    // The whole run once: how many lines it writes, and that the package itself is sound.
    freshDatabase();
    const auto whole = updateDb("whole");
    ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
    ASSERT_EQ(versionRows(), 2);
    EXPECT_FALSE(journalUnfinished());
    std::size_t lines = 0;
    for (const char c : whole.out) {
        lines += c == '\n' ? 1 : 0;
    }
    ASSERT_GE(lines, 20U) << whole.out;

    // Points spread over the output (the last lines left out: the run may end before the kill
    // lands), and points inside the BLOB filling, after the k-th data file is opened.
    const int factor = safetytest::trialCount("UPDATE_FAULT_TRIALS", 1);
    const int linePoints = 16 * factor;
    const int filePoints = 6 * factor;
    std::vector<KillPoint> points;
    for (int i = 0; i < linePoints; ++i) {
        points.push_back(
            KillPoint::afterOutputLine(1 + static_cast<int>((lines - 4) * i / (linePoints - 1))));
    }
    for (int i = 0; i < filePoints; ++i) {
        points.push_back(
            KillPoint::afterDataFile(1 + (kBlobs - 3) * i / std::max(1, filePoints - 1)));
    }

    int number = 0;
    for (const KillPoint& point : points) {
        SCOPED_TRACE(point.describe());
        const std::string n = std::to_string(++number);
        freshDatabase();
        const auto killed = safetytest::runKilledAt(
            tool("update-db"), arguments(), folder("killed" + n), point, shared().package / "Data");
        ASSERT_TRUE(killed.reached)
            << "the run ended before the point: " << killed.out << killed.err;
        ASSERT_TRUE(journalUnfinished());
        if (point.afterDataFiles > 0) {
            EXPECT_FALSE(testsupport::forcedWrites(database))
                << "the kill came while the BLOB filling ran without forced writes";
        }

        // Any start recovers first: here one that only reads the history.
        const auto next = updateDb("history" + n, {"--history"});
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_TRUE(contains(next.err, "the last run on this database was interrupted"))
            << next.err;
        EXPECT_TRUE(contains(next.err, "(update-db)") || contains(next.err, "update-db started"))
            << next.err;
        if (point.afterDataFiles > 0) {
            EXPECT_TRUE(contains(next.err, "forced writes of the database are on again"))
                << next.err;
        }
        EXPECT_TRUE(testsupport::forcedWrites(database));
        EXPECT_FALSE(journalUnfinished());
        const auto validation = safetytest::validateDatabase(database, folder("gfix" + n));
        EXPECT_TRUE(validation.clean) << validation.report;

        // A later run completes or fails cleanly; a version only for a complete run. A kill
        // after the version row (the run's last change) leaves an updated database: the later
        // run then has nothing to do.
        const bool recordedBeforeTheKill = versionRows() == 2;
        const auto later = updateDb("later" + n);
        if (recordedBeforeTheKill) {
            EXPECT_EQ(later.status, 4) << later.err;
        } else {
            EXPECT_TRUE(later.status == 0 || later.status == 1) << later.status << later.err;
        }
        EXPECT_EQ(versionRows(), later.status == 1 ? 1 : 2) << later.out << later.err;
        EXPECT_FALSE(contains(later.err, "the last run on this database was interrupted"))
            << "recovered once, reported once";
        EXPECT_TRUE(testsupport::forcedWrites(database));
        EXPECT_FALSE(journalUnfinished());
    }
}

TEST_F(UpdateDbFaults, OfTwoRunsAtOnceTheSecondIsRefusedNamingTheFirst) {
    const int trials = 10 * safetytest::trialCount("UPDATE_FAULT_TRIALS", 1);
    for (int trial = 1; trial <= trials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const std::string n = std::to_string(trial);
        freshDatabase();
        safetytest::WatchedProgram first(tool("update-db"), arguments({}, true),
                                         folder("first" + n));
        // The first runs its scripts, held at the gate of its second script file, when the
        // second starts.
        ASSERT_TRUE(first.waitForLine("заполнение BLOB-полей", std::chrono::seconds(120)) &&
                    first.waitForLine("группа 1, элемент 1", std::chrono::seconds(120)))
            << first.out() << first.err();
        const auto second = updateDb("second" + n);
        EXPECT_EQ(second.status, 5) << second.out << second.err;
        EXPECT_TRUE(contains(second.err, "another update of this database is running"))
            << second.err;
        EXPECT_TRUE(contains(second.err, "process " + std::to_string(first.pid()))) << second.err;
        EXPECT_TRUE(contains(second.err, "(update-db)")) << second.err;
        EXPECT_EQ(second.out, "") << "the refused run did nothing";

        safetytest::openGate(database);
        EXPECT_EQ(first.wait(std::chrono::seconds(120)), 0) << first.out() << first.err();
        EXPECT_EQ(versionRows(), 2);
        const auto validation = safetytest::validateDatabase(database, folder("gfix" + n));
        EXPECT_TRUE(validation.clean) << validation.report;
        EXPECT_FALSE(journalUnfinished());
    }
}

TEST_F(UpdateDbFaults, ARunStoppedBySignalDuringTheBlobFillingPutsForcedWritesBack) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        freshDatabase();
        const auto stopped = safetytest::runKilledAt(
            tool("update-db"), arguments(), folder("signal" + std::to_string(signal)),
            KillPoint::afterDataFile(kBlobs / 2), shared().package / "Data",
            std::chrono::seconds(120), signal);
        // The signal goes on to its previous handling once forced writes are back: the end of the
        // program, or the database client's (which may end the run's connections or let it go
        // on); a version only for a complete run.
        EXPECT_TRUE(stopped.reached) << stopped.out << stopped.err;
        EXPECT_TRUE(testsupport::forcedWrites(database)) << "put back before the program ended";
        const auto records = update::safety::readJournal(journalFile());
        ASSERT_TRUE(records);
        EXPECT_TRUE(std::any_of(records->begin(), records->end(), [&](const auto& r) {
            return r.event == update::safety::event::kSignal &&
                   r.field(0) == std::to_string(signal);
        })) << update::safety::formatJournal(*records);
        EXPECT_EQ(versionRows(), stopped.status == 0 ? 2 : 1) << stopped.out << stopped.err;
    }
}

// With its snapshot taken and verified, the whole database update runs without forced writes
// (here seen at the gate, in the scripts, before the BLOB filling); without one only the BLOB
// filling does. Either way the run ends with them on, its version recorded, the journal closed
// with the switch in it once, and a database that validates.
TEST_F(UpdateDbFaults,
       UnderASnapshotTheWholeUpdateRunsWithoutForcedWritesWithoutOneOnlyTheFilling) {
    struct Case {
        const char* name;
        std::vector<std::string> more;
        bool offInTheScripts;
    };
    const std::string secondScript = (shared().gatedPackage / "Scripts/s2.xml").string();
    for (const Case& c :
         {Case{"snapshot", {}, true}, Case{"no-snapshot", {"--no-snapshot"}, false}}) {
        SCOPED_TRACE(c.name);
        freshDatabase();
        safetytest::WatchedProgram run(tool("update-db"), arguments(c.more, true), folder(c.name));
        ASSERT_TRUE(run.waitForLine("заполнение BLOB-полей", std::chrono::seconds(120)) &&
                    run.waitForLine("группа 1, элемент 1", std::chrono::seconds(120)))
            << run.out() << run.err();
        EXPECT_EQ(testsupport::forcedWrites(database), !c.offInTheScripts);

        safetytest::openGate(database);
        ASSERT_EQ(run.wait(std::chrono::seconds(120)), 0) << run.out() << run.err();
        EXPECT_TRUE(testsupport::forcedWrites(database));
        EXPECT_EQ(versionRows(), 2);
        EXPECT_FALSE(journalUnfinished());
        const auto records = update::safety::readJournal(journalFile());
        ASSERT_TRUE(records);
        const auto at = [&](const char* event, const std::string& field = "") {
            return std::find_if(records->begin(), records->end(), [&](const auto& r) {
                return r.event == event && (field.empty() || r.field(0) == field);
            });
        };
        const auto off = at(update::safety::event::kForcedWritesOff);
        ASSERT_NE(off, records->end()) << update::safety::formatJournal(*records);
        EXPECT_EQ(std::count_if(records->begin(), records->end(),
                                [](const auto& r) {
                                    return r.event == update::safety::event::kForcedWritesOff;
                                }),
                  1)
            << update::safety::formatJournal(*records);
        // Under the snapshot the switch comes before the first script; without, in the second.
        EXPECT_EQ(off < at(update::safety::event::kItemStarted), c.offInTheScripts)
            << update::safety::formatJournal(*records);
        EXPECT_EQ(off > at(update::safety::event::kItemStarted, secondScript), !c.offInTheScripts)
            << update::safety::formatJournal(*records);
        EXPECT_GT(at(update::safety::event::kForcedWritesOn), off);
        const auto validation =
            safetytest::validateDatabase(database, folder(c.name + std::string("-gfix")));
        EXPECT_TRUE(validation.clean) << validation.report;
    }
}

// Killed at points of the fast update (the switch, the scripts; the run is held at the gate, so
// that every kill lands inside it), the next start puts forced writes back on and says so, the
// database validates, and a later run completes it.
TEST_F(UpdateDbFaults, KilledDuringTheFastUpdateTheNextStartPutsForcedWritesBack) {
    const auto script = [](int n) {
        return (shared().gatedPackage / ("Scripts/s" + std::to_string(n) + ".xml")).string();
    };
    struct Point {
        const char* event;
        std::string field;
        bool switched; // forced writes are off by the time the record is written
    };
    namespace ev = update::safety::event;
    const std::vector<Point> points = {{ev::kForcedWritesOff, "", false},
                                       {ev::kItemStarted, script(1), true},
                                       {ev::kItemEnded, script(1), true},
                                       {ev::kItemStarted, script(2), true}};
    int number = 0;
    for (const Point& p : points) {
        const KillPoint point = KillPoint::afterJournalRecord(journalFile(), p.event, p.field);
        SCOPED_TRACE(point.describe());
        const std::string n = "fast" + std::to_string(++number);
        freshDatabase();
        const auto killed =
            safetytest::runKilledAt(tool("update-db"), arguments({}, true), folder("killed" + n),
                                    point, fs::path(journalFile()).parent_path());
        ASSERT_TRUE(killed.reached) << killed.out << killed.err;
        ASSERT_TRUE(journalUnfinished());
        if (p.switched) {
            EXPECT_FALSE(testsupport::forcedWrites(database)) << "killed inside the fast update";
        }

        const auto next = updateDb("history" + n, {"--history"});
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_TRUE(contains(next.err, "the last run on this database was interrupted"))
            << next.err;
        EXPECT_TRUE(contains(next.err, "forced writes of the database are on again")) << next.err;
        EXPECT_FALSE(contains(next.err, "while filling BLOB fields"))
            << "killed in the scripts, before the BLOB filling: " << next.err;
        EXPECT_TRUE(testsupport::forcedWrites(database));
        EXPECT_FALSE(journalUnfinished());
        const auto validation = safetytest::validateDatabase(database, folder("gfix" + n));
        EXPECT_TRUE(validation.clean) << validation.report;

        // The gate is still shut: a later run of the ungated package completes the update.
        const auto later = updateDb("later" + n);
        EXPECT_TRUE(later.status == 0 || later.status == 1) << later.out << later.err;
        EXPECT_EQ(versionRows(), later.status == 0 ? 2 : 1) << later.out << later.err;
        EXPECT_TRUE(testsupport::forcedWrites(database));
        EXPECT_FALSE(journalUnfinished());
    }
}

// SIGTERM while the fast update runs its scripts: forced writes go back on before the signal's
// previous handling, and the journal records the signal. Whether the program then ends or goes
// on (the gate is opened after the signal), it leaves them on.
TEST_F(UpdateDbFaults, ASignalDuringTheFastUpdatesScriptsPutsForcedWritesBack) {
    freshDatabase();
    safetytest::WatchedProgram run(tool("update-db"), arguments({}, true), folder("sigterm"));
    ASSERT_TRUE(run.waitForLine("заполнение BLOB-полей", std::chrono::seconds(120)) &&
                run.waitForLine("группа 1, элемент 1", std::chrono::seconds(120)))
        << run.out() << run.err();
    ASSERT_FALSE(testsupport::forcedWrites(database));
    ASSERT_EQ(::kill(run.pid(), SIGTERM), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool recorded = false;
    while (!recorded && std::chrono::steady_clock::now() < deadline) {
        const auto records = update::safety::readJournal(journalFile());
        recorded = records && std::any_of(records->begin(), records->end(), [](const auto& r) {
                       return r.event == update::safety::event::kSignal &&
                              r.field(0) == std::to_string(SIGTERM);
                   });
        if (!recorded) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ASSERT_TRUE(recorded) << "the signal's record";
    EXPECT_TRUE(testsupport::forcedWrites(database)) << "on again when the signal is recorded";
    safetytest::openGate(database);
    const int status = run.wait(std::chrono::seconds(120));
    EXPECT_TRUE(testsupport::forcedWrites(database)) << status << run.out() << run.err();
}

// Killed while a conversion library runs inside the fast update: its DoIt never returns, in the
// library host's process, while the database's forced writes are off. The updater killed alone
// (the host must end with it), the two killed together, and the host alone killed (the library's
// item fails and the run ends by itself). Afterwards no library host is left running, forced
// writes are on again (after the updater's kill, put back by the next start, which reports the
// run interrupted at the library's item and names its snapshot), and the database validates.
TEST_F(UpdateDbFaults, KilledInsideAConversionLibraryUnderTheFastUpdate) {
    const fs::path pidFile = tmp / "library.pid";
    const ScopedEnv pidEnv("TESTLIB_PID_FILE", pidFile.string());
    const std::string library = safetytest::libraryItem(shared().hangingLibraryPackage).string();
    const struct {
        const char* name;
        bool updater; // update-db is killed
        bool host;    // the library host is killed
    } cases[] = {
        {"updater", true, false},
        {"updater-and-host", true, true},
        {"host", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshDatabase();
        fs::remove(pidFile);
        std::vector<std::string> args = arguments();
        args[1] = shared().hangingLibraryPackage.string();
        testsupport::ProgramStreams streams;
        streams.timeLimit = std::chrono::minutes(3); // a safety net only
        fs::create_directories(folder(c.name));
        testsupport::StartedProgram run(tool("update-db"), args, folder(c.name), streams);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!fs::exists(pidFile) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(fs::exists(pidFile)) << "DoIt was not reached";
        const auto host = static_cast<pid_t>(std::stol(testsupport::readFile(pidFile)));
        const int hostEnd = static_cast<int>(::syscall(SYS_pidfd_open, host, 0));
        ASSERT_GE(hostEnd, 0) << "the library host is running";
        EXPECT_FALSE(testsupport::forcedWrites(database)) << "the library runs in the fast update";

        if (c.host) {
            ::kill(host, SIGKILL);
        }
        if (c.updater) {
            ::kill(run.pid(), SIGKILL);
        }
        const testsupport::ProgramOutcome ended = run.wait();
        pollfd hostEnded{hostEnd, POLLIN, 0};
        const bool hostGone = ::poll(&hostEnded, 1, 60 * 1000) == 1;
        EXPECT_TRUE(hostGone) << "the library host is still running";
        if (!hostGone) {
            ::syscall(SYS_pidfd_send_signal, hostEnd, SIGKILL, nullptr, 0);
        }
        ::close(hostEnd);
        if (c.updater) {
            EXPECT_EQ(ended.signal, SIGKILL) << ended.status << ended.err;
            ASSERT_TRUE(journalUnfinished());
        } else {
            EXPECT_EQ(ended.status, 1) << ended.err;
            EXPECT_TRUE(testsupport::forcedWrites(database)) << "the run put them back itself";
            EXPECT_FALSE(journalUnfinished());
        }

        const auto next = updateDb(c.name + std::string("-next"), {"--history"});
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(contains(next.err, "the last run on this database was interrupted"), c.updater)
            << next.err;
        if (c.updater) {
            EXPECT_TRUE(contains(next.err, ", at the item " + library)) << next.err;
            EXPECT_TRUE(contains(next.err, "forced writes of the database are on again"))
                << next.err;
            EXPECT_TRUE(contains(next.err, "to go back to it, run: update-db --restore '"))
                << next.err;
        }
        EXPECT_TRUE(testsupport::forcedWrites(database));
        EXPECT_FALSE(journalUnfinished());
        EXPECT_EQ(versionRows(), 1) << "the library's item did not end";
        const auto validation =
            safetytest::validateDatabase(database, folder(c.name + std::string("-gfix")));
        EXPECT_TRUE(validation.clean) << validation.report;
        EXPECT_EQ(processesRunning(library), std::vector<std::string>{})
            << "no library host of any run is left";
    }
}

} // namespace
