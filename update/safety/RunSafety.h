#pragma once

// The safety of one start of update or update-db on a database: the update lock (UpdateLock.h),
// the run journal (RunJournal.h) and the recovery of an interrupted run (Recovery.h).
//
// Every start for a database first tries the lock. When it is free and the database's journal is
// unfinished, the start recovers under it (the saved registry values and forced writes are put
// back) and tells it. A start that only looks (a plan, a dry run, the history) then releases the
// lock; a start that updates keeps it to its end and writes its own journal, told of the run's
// steps as the run's RunEvents. When another run holds the lock, the journal is that run's and is
// left alone; a start that updates is refused (LockRefused, exit status 5).

#include "platform/db/DiskFlush.h"
#include "update/run/EngineConnections.h"
#include "update/run/Host.h"
#include "update/run/RunEvents.h"
#include "update/safety/Restore.h"
#include "update/safety/RunJournal.h"
#include "update/safety/Snapshot.h"
#include "update/safety/StopSignalWatch.h"
#include "update/safety/UpdateLock.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace update::safety {

// What a start does with the database.
enum class Purpose {
    Look,   // reads only: recovers when it can, holds nothing
    Update, // changes it: holds the lock and writes the journal to the end
};

// What the start for a database found of the update lock.
enum class LockFound {
    NotTried,      // no database entered yet
    Free,          // taken and released again (a start that only looks)
    TakenHere,     // taken by this start, held to its end
    HeldByAnother, // another run holds it
    Refused,       // the database is refused (an empty BO_VERSION)
    Unavailable,   // the database answered with an error when the lock was asked for
    Unreachable,   // the lock's connection could not be opened
};

// What a start found, for the pre-flight report.
struct StartFindings {
    LockFound lock = LockFound::NotTried;
    // Why the lock was not had: the refusal naming the holder, or the database's message.
    platform::text::Said lockDetail;
    // The holders that another run's refusal named.
    std::vector<LockOwner> holders;
    // The report of an interrupted run that the start recovered; empty when none.
    platform::text::Said recovered;
    // Why an interrupted run's recovery could not be done; empty when it could, or none was due.
    platform::text::Said recoveryFailed;
};

// The identity of the database a connection string names, for its journal: a local Firebird file
// by its absolute path, a server's database by server and path, MSSQL by server and catalogue,
// Oracle by server and schema.
std::string databaseIdentity(const std::string& databaseType, const std::string& connectionString);

class RunSafety : public run::RunEvents {
public:
    struct Settings {
        std::string program; // "update" or "update-db"
        Purpose purpose = Purpose::Look;
        bool russian = false; // the report of a recovery in Russian (the window)
        // Receives the report of a recovery.
        std::function<void(const std::string&)> tell;
        // The snapshot before the database update of a start that updates.
        SnapshotSettings snapshot;
        // The run log that names the snapshot after a failed database update; none: not named.
        run::Host* host = nullptr;
        // Receives what is said of the snapshot on the program's output: taken (path, size,
        // checksum, version), older ones that could not be removed, and after a failed database
        // update how to put it back.
        std::function<void(const std::string&)> note;
    };

    RunSafety(run::ConnectionFactory& factory, Settings settings);
    // Ends as finish("the program ended") would, without throwing.
    ~RunSafety() override;
    RunSafety(const RunSafety&) = delete;
    RunSafety& operator=(const RunSafety&) = delete;

    // The start for the database: the lock, the recovery, and for an update the journal. Entering
    // the database held already does nothing; entering another one ends the first as finish()
    // does (the saved registry values go on into the new journal). Throws LockRefused and
    // SafetyRefusal (status 5), JournalError (status 1).
    void enter(const std::string& databaseType, const std::string& connectionString);

    // The end of an update that was not killed: forced writes on if they are still off, the
    // journal closed with how it ended, the lock released. A run whose connection to the
    // database was lost (its lock's connection no longer answers) does not close its journal:
    // what it left is the next start's to recover, as after a kill; the text returned then says
    // so (empty otherwise). Throws JournalError.
    std::string finish(const std::string& how);

    // A signal is ending the program (the thread that handles signals calls it): forced writes
    // go back on when they are off, and the journal records the signal but stays open, so that
    // the next start reports the interrupted run.
    void stopBySignal(int signal) noexcept;

    // The snapshot before the first change of a database update (TakeSnapshot.h), taken once
    // for the database entered when the settings ask for it, for a start that updates; the
    // database kind's start takes it when it has not been taken before. Its path, size, checksum
    // and the database's version go to the journal and to tell. Throws SnapshotError (the run is
    // refused: snapshotRefusal()) and JournalError.
    void takeSnapshot();
    const std::optional<SnapshotInfo>& snapshot() const { return snapshot_; }
    // Why the snapshot was refused; empty when it was not.
    const std::string& snapshotRefusal() const { return snapshotRefusal_; }

    // Puts the snapshot back over the database entered (Restore.h). Throws what
    // restoreSnapshot throws.
    void restore(const SnapshotInfo& snapshot, const RestoreProgress& progress);

    // A step of a restore (Restore.h) in the journal. Throws JournalError.
    void journalStep(const JournalRecord& record);
    // The lock's connection ends while a restore swaps the database's file, and the lock is
    // taken again on the restored one. resumeLock throws LockRefused and SafetyRefusal.
    void suspendLock() noexcept;
    void resumeLock();
    // A restore could not put the replaced database back: the journal stays unfinished, as
    // after a kill, and the lock goes, so that the next start repairs what the restore left.
    void leaveUnfinished() noexcept;

    bool holdsLock() const { return lock_ != nullptr; }
    // What the latest enter() found (a start that was refused included).
    const StartFindings& started() const { return started_; }
    // The journal file of the database entered last; empty before.
    const std::string& journalFile() const { return journalFile_; }

    // RunEvents.
    void loggingIn(run::RunContext& context) override;
    // The update page's choice overrides the settings' snapshot.take.
    void snapshotChosen(bool wanted) override;
    // The snapshot that the settings (and the update page's choice, once made) ask for.
    const SnapshotSettings& snapshotSettings() const { return settings_.snapshot; }
    void savedConnectionRestored() override;
    void kindStarting(int kind) override;
    void kindEnded(int kind, bool succeeded) override;
    void itemStarting(const std::string& file) override;
    void itemEnded(const std::string& file, bool succeeded) override;
    void bulkWritesStarting(platform::db::Connection& connection) override;
    void bulkWritesEnded() override;

private:
    void record(const char* event, std::vector<std::string> fields);
    void recover(const std::vector<JournalRecord>& records, const RestoreRepair& repair);
    // Names the snapshot and the command that puts it back, after a failed database update.
    void tellSnapshotAfterFailure();
    // Puts forced writes back on when the journal says they are off, and flushes what was
    // written without them where this program can. Throws DbError.
    platform::db::DiskFlush forcedWritesBackOn();
    // Tells on the program's output when what was written without forced writes could not be
    // flushed to the disk from here, and what that means; of a server's database also that its
    // file was flushed from here.
    void tellFlush(const platform::db::DiskFlush& flush);
    // Whether the database entered is a Firebird database on a server.
    bool onFirebirdServer() const;
    // Forced writes of the database that connection is attached to are about to go off: when
    // they are on, the journal says so first and SIGINT and SIGTERM put them back. Returns
    // whether the journal says so.
    // wholeUpdate: for the whole database update (recorded so), else for the BLOB filling.
    bool forcedWritesGoingOff(platform::db::Connection& connection, bool wholeUpdate);
    // They are back on (as the journal says from now on).
    void forcedWritesCameBack();
    // The fast update: with a verified snapshot the whole database update (its scripts, the BLOB
    // filling, the conversion libraries and the connections each of them opens) runs with the
    // database's forced writes off, and its end puts them back on and flushes the database file
    // to the disk once. A crash in between costs a restore of the snapshot, which was taken for
    // that. A local file is switched by a connection of its own that holds it; a server's
    // database through the server's services, its file flushed from here when the server runs
    // on this machine and this program can open it (otherwise the output says so). A database
    // that cannot have them switched (one refused to its user) runs the update with them on, as
    // the output says.
    void beginFastUpdate();
    void beginFastUpdateOnServer();
    // A switch that failed: forced writes back on where the journal says they went off, and the
    // run told that it goes on with them on.
    void fastUpdateNotBegun(const platform::db::DbError& error);
    // Throws JournalError when the database could not be flushed or forced writes put back on.
    void endFastUpdate();
    void endFastUpdateOnServer();
    bool inFastUpdate() const { return fastUpdate_ || fastUpdateOnServer_; }

    run::ConnectionFactory& factory_;
    Settings settings_;
    std::string databaseType_;
    std::string connectionString_;
    std::string identity_;
    std::string journalFile_;
    LockOwner owner_;
    std::unique_ptr<UpdateLock> lock_;
    std::unique_ptr<RunJournal> journal_;
    StartFindings started_;
    // The saved connection as it was before the first login replaced it.
    std::vector<JournalRecord> savedRegistry_;
    // Forced writes switched off and not yet back on.
    bool forcedWritesOff_ = false;
    // While they are off: SIGINT and SIGTERM put them back before their previous handling.
    std::unique_ptr<StopSignalWatch> signalWatch_;
    // During the fast update: the connection that switched forced writes off for it (bulk
    // writing); the BLOB filling inside it then switches nothing of its own.
    std::unique_ptr<platform::db::Connection> fastUpdate_;
    // During the fast update of a server's database: the server's services switched them off.
    bool fastUpdateOnServer_ = false;
    std::optional<SnapshotInfo> snapshot_;
    bool snapshotTried_ = false;
    std::string snapshotRefusal_;
    std::mutex signalMutex_;
};

} // namespace update::safety
