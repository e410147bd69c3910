/*
 * Guards one run of the program against one database at a time. enter() computes the database's
 * identity, repairs a restore that a kill interrupted, takes the update lock, and recovers what an
 * unfinished journal records. For an update it then opens a new journal. The run's events (login,
 * each kind and item, bulk writes) add records. Before the database kind, a snapshot is taken and
 * forced writes may go off for the whole update (the fast update); finish() puts them back and
 * closes the journal. signalMutex_ guards journal_, lock_ and forcedWritesOff_ against
 * stopBySignal, which the StopSignalWatch calls while forced writes are off.
 */
#include "update/safety/RunSafety.h"

#include "platform/db/ConnectionString.h"
#include "platform/db/firebird/FirebirdLocation.h"
#include "platform/os/RuntimeFolder.h"
#include "platform/registry/Store.h"
#include "platform/text/Messages.h"
#include "update/engine/RunDialect.h"
#include "update/run/RunConnection.h"
#include "update/run/RunContext.h"
#include "update/run/RunLog.h"
#include "update/safety/Recovery.h"
#include "update/safety/StaleSockets.h"
#include "update/safety/StateFolder.h"
#include "update/safety/TakeSnapshot.h"

#include <filesystem>

namespace update::safety {

namespace {

using platform::db::connectionValue;
using platform::db::DbError;

// ASCII only, independent of the locale; non-ASCII bytes pass through unchanged.
std::string lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

std::string uppered(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

// Whether the database that connection is attached to writes with forced writes; unknown counts
// as on.
bool forcedWritesAreOn(platform::db::Connection& connection) {
    try {
        // A database with no row, or any value other than "0", counts as on. A failing query also
        // returns true, so callers never take forced writes for off without seeing "0".
        const auto rows = connection.query("SELECT MON$FORCED_WRITES FROM MON$DATABASE");
        return rows->eof() || rows->text(0) != "0";
    } catch (const DbError&) {
        return true;
    }
}

} // namespace

// The identity also names the journal file, so connection strings that differ only in letter case
// land in the same journal. For example, "Data Source=SRV;Initial Catalog=Base" gives
// "mssql:srv/base". A Firebird server's path keeps its case, while its server name is lowered.
std::string databaseIdentity(const std::string& databaseType, const std::string& connectionString) {
    switch (engine::dialectOf(databaseType)) {
    case engine::Dialect::Firebird: {
        const std::string location = connectionValue(connectionString, "Location");
        const auto parsed = platform::db::firebird::parseFirebirdLocation(location);
        if (parsed.onServer) {
            return "firebird:" + lowered(parsed.server) + ":" + parsed.path;
        }
        std::error_code error;
        const auto path =
            std::filesystem::weakly_canonical(std::filesystem::absolute(parsed.path, error), error);
        return "firebird:" + (error ? parsed.path : path.string());
    }
    case engine::Dialect::MsSql: {
        std::string catalog = connectionValue(connectionString, "Initial Catalog");
        if (catalog.empty()) {
            catalog = connectionValue(connectionString, "Database");
        }
        return "mssql:" + lowered(connectionValue(connectionString, "Data Source")) + "/" +
               lowered(catalog);
    }
    case engine::Dialect::Oracle:
        return "oracle:" + lowered(connectionValue(connectionString, "Data Source")) + "/" +
               uppered(connectionValue(connectionString, "User Id"));
    }
    // A dialect that none of the cases handles is identified by its whole connection string.
    return connectionString;
}

RunSafety::RunSafety(run::ConnectionFactory& factory, Settings settings)
    : factory_(factory), settings_(std::move(settings)) {}

// Exceptions are swallowed here because a destructor must not throw.
RunSafety::~RunSafety() {
    try {
        finish("the program ended");
    } catch (const std::exception&) {
        // The journal stays unfinished: the next start repairs what is left.
    }
}

void RunSafety::enter(const std::string& databaseType, const std::string& connectionString) {
    const std::string identity = databaseIdentity(databaseType, connectionString);
    // Entering the same database while the lock is held does nothing, so enter() may be called on
    // every login.
    if (lock_ && identity == identity_) {
        return;
    }
    // A journal or lock belonging to the previous database is finished before its members are
    // overwritten.
    if (lock_ || journal_) {
        finish("the run went on with another database");
    }
    std::string folder;
    try {
        folder = prepareStateFolder();
    } catch (const std::runtime_error& error) {
        throw JournalError(platform::text::tr("no run journal can be kept: %s", {error.what()}));
    }
    try {
        removeStaleSockets(platform::os::privateRuntimeFolder());
    } catch (const std::exception&) {
        // No private runtime folder: no sockets either.
    }
    // Per-database state is reset so that nothing from the previous database (snapshot, forced
    // writes) leaks into this one.
    databaseType_ = databaseType;
    connectionString_ = connectionString;
    identity_ = identity;
    journalFile_ = journalFileOf(folder, identity);
    forcedWritesOff_ = false;
    snapshot_.reset();
    snapshotTried_ = false;
    snapshotRefusal_.clear();

    started_ = StartFindings{};
    const bool update = settings_.purpose == Purpose::Update;

    // A restore that a kill interrupted is put right first: until then the database's file may
    // be missing. A restore that still runs is another run's.
    RestoreRepair repair;
    // The repair runs before the lock is taken. Its callback appends each new record and rewrites
    // the whole journal through a temporary RunJournal, so every step is on the disk before the
    // next one.
    if (auto records = readJournal(journalFile_); records && unfinished(*records)) {
        try {
            repair = repairInterruptedRestore(
                *records, factory_, connectionString, [this, &records](const JournalRecord& r) {
                    records->push_back(r);
                    const RunJournal rewritten(journalFile_, *records);
                });
        } catch (const LockRefused&) {
            if (settings_.purpose == Purpose::Update) {
                throw;
            }
            return;
        } catch (const SnapshotError& error) {
            // The repair's failure is described like a failed recovery, with the journal's path,
            // so that it can be handled by hand.
            throw SafetyRefusal(describeRecovery(interruptedRun(*records), Recovered{}, false) +
                                " " +
                                platform::text::tr("It could not be recovered: %s (journal %s)",
                                                   {error.what(), journalFile_}));
        }
    }

    // owner_ is kept so that resumeLock() can take the lock again under the same owner.
    owner_ = LockOwner::thisProcess(settings_.program);
    const LockOwner& owner = owner_;
    std::unique_ptr<UpdateLock> lock;
    try {
        lock = UpdateLock::take(factory_, databaseType, connectionString, owner);
    } catch (const LockRefused& refusal) {
        started_.lock = LockFound::HeldByAnother;
        started_.lockDetail = {refusal.what(), refusal.english()};
        started_.holders = refusal.holders();
        if (update) {
            throw;
        }
        return;
    } catch (const SafetyRefusal& refusal) {
        started_.lock = LockFound::Refused;
        started_.lockDetail = {refusal.what(), refusal.english()};
        if (update) {
            throw;
        }
        return;
    } catch (const DbError& error) {
        // DatabaseUnreachable is told apart from other database errors only for what started_
        // reports.
        const bool unreachable = dynamic_cast<const DatabaseUnreachable*>(&error) != nullptr;
        started_.lock = unreachable ? LockFound::Unreachable : LockFound::Unavailable;
        started_.lockDetail = platform::text::Said(error.what());
        if (update) {
            throw SafetyRefusal(platform::text::tr(
                "the update lock of this database cannot be taken: %s; nothing was changed",
                {error.what()}));
        }
        return;
    }
    // The journal is read again because the repair above may have added records. Recovery starts
    // only once this run holds the lock.
    if (const auto records = readJournal(journalFile_); records && unfinished(*records)) {
        recover(*records, repair);
    }
    // A run that is not an update only inspects: it releases the lock and opens no journal.
    if (!update) {
        lock->release();
        started_.lock = LockFound::Free;
        return;
    }
    started_.lock = LockFound::TakenHere;
    // The registry records that loggingIn() saved for an earlier enter() are copied in
    // (savedRegistry_ is not cleared here), so the new journal can still put them back.
    std::vector<JournalRecord> start = {
        {event::kDatabase, {identity}},
        {event::kStarted, {owner.since, owner.user, owner.host, owner.pid, owner.program}}};
    start.insert(start.end(), savedRegistry_.begin(), savedRegistry_.end());
    auto journal = std::make_unique<RunJournal>(journalFile_, std::move(start));
    // lock_ and journal_ are set together under signalMutex_, so stopBySignal sees both or
    // neither.
    const std::lock_guard<std::mutex> hold(signalMutex_);
    lock_ = std::move(lock);
    journal_ = std::move(journal);
}

void RunSafety::recover(const std::vector<JournalRecord>& records, const RestoreRepair& repair) {
    const InterruptedRun run = interruptedRun(records);
    // Each flag in done is set only after its step has succeeded, so a failure's description says
    // what had already been put right.
    Recovered done;
    done.restore = repair;
    try {
        if (run.registryReplaced) {
            restoreRegistryRecords(records);
            done.registry = true;
        }
        if (run.inBulkWrites) {
            done.notFlushed = platform::db::setFirebirdForcedWritesOn(connectionString_).notFlushed;
            done.forcedWrites = true;
        }
        if (run.backupMode) {
            done.backupMode = endBackupMode(factory_, connectionString_);
        }
        if (run.snapshotUnfinished) {
            discardUnfinishedSnapshot(run.snapshotPath, run.snapshotPartial, run.snapshotMethod);
            done.snapshotRemoved = true;
        }
    } catch (const std::exception& error) {
        const std::string reason = error.what();
        started_.recoveryFailed = platform::text::sayInBoth([&] {
            return describeRecovery(run, done, false) + " " +
                   platform::text::tr("It could not be recovered: %s (journal %s)",
                                      {reason, journalFile_});
        });
        // The journal is left as it was, still unfinished, so the next start tries the recovery
        // again.
        throw SafetyRefusal(started_.recoveryFailed);
    }
    std::vector<JournalRecord> closed = records;
    // what lists the steps taken, e.g. "registry snapshot" when the registry was restored and a
    // partial snapshot was removed.
    std::string what = done.registry ? "registry" : "";
    const auto add = [&what](bool happened, const char* name) {
        if (happened) {
            what += (what.empty() ? "" : " ") + std::string(name);
        }
    };
    add(done.forcedWrites, "forced-writes");
    add(done.backupMode, "backup-mode");
    add(done.snapshotRemoved, "snapshot");
    add(repair.interrupted, "restore");
    closed.push_back({event::kRecovered, {journalTime(), what}});
    closed.push_back({event::kEnded, {journalTime(), "interrupted; recovered by the next start"}});
    // A temporary RunJournal writes the closed records, so later reads find this journal finished.
    RunJournal(journalFile_, std::move(closed));
    started_.recovered =
        platform::text::sayInBoth([&] { return describeRecovery(run, done, false); });
    if (settings_.tell) {
        settings_.tell(describeRecovery(run, done, settings_.russian));
    }
}

// journal_ must be set. When the switch throws, forcedWritesOff_ stays true and no record is
// written, so the journal still says off.
platform::db::DiskFlush RunSafety::forcedWritesBackOn() {
    platform::db::DiskFlush flush = platform::db::setFirebirdForcedWritesOn(connectionString_);
    forcedWritesOff_ = false;
    journal_->append({event::kForcedWritesOn, {journalTime()}});
    return flush;
}

bool RunSafety::onFirebirdServer() const {
    return engine::dialectOf(databaseType_) == engine::Dialect::Firebird &&
           platform::db::firebird::parseFirebirdLocation(
               connectionValue(connectionString_, "Location"))
               .onServer;
}

void RunSafety::tellFlush(const platform::db::DiskFlush& flush) {
    if (!settings_.note) {
        return;
    }
    // A file flushed from here is mentioned only on a server; a local flush needs no note.
    if (flush.flushed) {
        if (onFirebirdServer()) {
            settings_.note(platform::text::tr("forced writes of the database are on again, and "
                                              "the server's database file %s was flushed to the "
                                              "disk from here",
                                              {flush.file}));
        }
        return;
    }
    if (flush.notFlushed.empty()) {
        return;
    }
    std::string text = platform::text::tr(
        "forced writes of the database are on again, but what was written while they were off "
        "could not be flushed to the disk from here: %s. It reaches the disk when the system of "
        "the machine that holds the file writes its file cache out (Linux by default within "
        "about 30 seconds; `sync` on that machine makes sure); a crash of that machine before "
        "then (power, kernel; not of the Firebird server alone) can lose it",
        {flush.notFlushed});
    // Naming the snapshot tells the user what to restore from if the unflushed writes are lost.
    if (snapshot_) {
        text += platform::text::tr(
            "; the snapshot %s holds the database as it was before the update", {snapshot_->path});
    }
    settings_.note(text);
}

std::string RunSafety::finish(const std::string& how) {
    // The fast update is ended first, outside signalMutex_, because endFastUpdate takes that mutex
    // itself.
    if (inFastUpdate()) {
        // Ended without the end of its kind: its connection goes as the rest of the run's.
        try {
            endFastUpdate();
        } catch (const JournalError&) {
            // Forced writes were tried below once more, or the next start puts them back.
        }
    }
    // The watch is dropped before signalMutex_ is taken, since its callback, stopBySignal, takes
    // the same mutex.
    signalWatch_.reset();
    const std::lock_guard<std::mutex> hold(signalMutex_);
    // A lock that is no longer held means the connection was lost. The journal is left unfinished,
    // and the returned text tells the user; a normal end returns the empty text.
    if (journal_ && lock_ && !lock_->held()) {
        // The connection to the database is gone: whatever the run could not put back there
        // (forced writes) waits for the next start, which the open journal sends to it.
        try {
            journal_->append({event::kConnectionLost, {journalTime(), how}});
        } catch (const JournalError&) {
            // Unfinished all the same.
        }
        const std::string file = journal_->file();
        journal_.reset();
        lock_.reset();
        forcedWritesOff_ = false;
        return platform::text::tr(
            "the connection to the database was lost during the run: its journal %s stays open, "
            "and the next start of update or update-db on this database recovers what the run "
            "left (see --preflight)",
            {file});
    }
    if (journal_) {
        if (forcedWritesOff_) {
            try {
                tellFlush(forcedWritesBackOn());
            } catch (const DbError& error) {
                // The journal and lock are dropped without closing, so the journal stays
                // unfinished and the next start switches forced writes back on.
                journal_.reset();
                lock_.reset();
                throw JournalError(
                    platform::text::tr("forced writes of the database could not be put back on: "
                                       "%s; the next start of update or update-db tries again",
                                       {error.what()}));
            }
        }
        journal_->close(how);
        journal_.reset();
    }
    lock_.reset();
    return {};
}

// noexcept, with each step in its own try, so the signal record is still appended when putting
// forced writes back fails.
void RunSafety::stopBySignal(int signal) noexcept {
    const std::lock_guard<std::mutex> hold(signalMutex_);
    if (!journal_) {
        return;
    }
    try {
        if (forcedWritesOff_) {
            forcedWritesBackOn();
        }
    } catch (const std::exception&) {
        // The journal still says they are off: the next start puts them back.
    }
    try {
        journal_->append({event::kSignal, {std::to_string(signal), journalTime()}});
    } catch (const std::exception&) {
        // The journal is unfinished all the same.
    }
}

void RunSafety::takeSnapshot() {
    // A snapshot is tried at most once per database, only for an update that wants one and has a
    // journal.
    if (settings_.purpose != Purpose::Update || !settings_.snapshot.take || !journal_ ||
        snapshotTried_) {
        return;
    }
    snapshotTried_ = true;
    try {
        SnapshotInfo info =
            safety::takeSnapshot(factory_, databaseType_, connectionString_, settings_.snapshot,
                                 [this](const JournalRecord& step) { journal_->append(step); });
        journal_->append(snapshotRecord(info));
        snapshot_ = std::move(info);
    } catch (const SnapshotError& error) {
        // The reason is kept and rethrown; snapshot_ stays empty, which also keeps beginFastUpdate
        // from switching forced writes off.
        snapshotRefusal_ = error.what();
        throw;
    }
    if (settings_.note) {
        const SnapshotInfo& taken = *snapshot_;
        settings_.note(
            taken.sha256.empty()
                ? platform::text::tr("the database was saved before the update: the snapshot %s "
                                     "(version %s, %s bytes), verified",
                                     {taken.path, taken.version, std::to_string(taken.size)})
                : platform::text::tr(
                      "the database was saved before the update: the snapshot %s "
                      "(version %s, %s bytes, SHA-256 %s), verified",
                      {taken.path, taken.version, std::to_string(taken.size), taken.sha256}));
    }
    // Pruning problems become warnings only; the new snapshot is already taken and recorded.
    for (const std::string& problem : pruneSnapshots(factory_, databaseType_, connectionString_,
                                                     settings_.snapshot, *snapshot_)) {
        if (settings_.note) {
            settings_.note(platform::text::tr("warning: an older snapshot stays: %s", {problem}));
        }
    }
}

void RunSafety::tellSnapshotAfterFailure() {
    if (!snapshot_) {
        return;
    }
    const std::string command = restoreCommand(*snapshot_);
    // Writes a Russian entry to the host's log with the snapshot's version and path and the
    // restore command, in addition to the English note below.
    if (settings_.host != nullptr) {
        run::WriteLogEntry(*settings_.host, snapshot_->path,
                           "Обновление базы данных выполнено с ошибками. Копия базы данных до "
                           "обновления (версия " +
                               snapshot_->version + "): " + snapshot_->path +
                               ". Вернуть базу данных к ней: " + command);
    }
    if (settings_.note) {
        settings_.note(platform::text::tr("the database update failed; the snapshot %s (version "
                                          "%s) holds the database as it was before it; to put it "
                                          "back, run: %s",
                                          {snapshot_->path, snapshot_->version, command}));
    }
}

void RunSafety::restore(const SnapshotInfo& snapshot, const RestoreProgress& progress) {
    // *this is passed so the restore can use this run's journal and lock.
    restoreSnapshot(*this, factory_, snapshot, databaseType_, connectionString_, progress);
}

void RunSafety::snapshotChosen(bool wanted) {
    // Takes effect only while takeSnapshot has not yet been tried for this database.
    settings_.snapshot.take = wanted;
}

// Unlike record(), a missing journal is an error here, because the caller's step must not run
// unjournaled.
void RunSafety::journalStep(const JournalRecord& step) {
    if (!journal_) {
        throw JournalError(platform::text::tr("no run journal is being written for this database"));
    }
    journal_->append(step);
}

// The journal stays open; resumeLock() takes the lock again under owner_.
void RunSafety::suspendLock() noexcept {
    if (lock_) {
        lock_->release();
        lock_.reset();
    }
}

// Drops the journal without an "ended" record, so the next start treats the run as interrupted.
void RunSafety::leaveUnfinished() noexcept {
    const std::lock_guard<std::mutex> hold(signalMutex_);
    journal_.reset();
    lock_.reset();
}

void RunSafety::resumeLock() {
    if (lock_) {
        return;
    }
    try {
        // Only DbError is turned into a SafetyRefusal; a LockRefused from another holder
        // propagates as it is.
        lock_ = UpdateLock::take(factory_, databaseType_, connectionString_, owner_);
    } catch (const DbError& error) {
        throw SafetyRefusal(platform::text::tr("the update lock of this database cannot be "
                                               "taken: %s",
                                               {error.what()}));
    }
}

// Without a journal (a run that is not an update, or one left unfinished), events are silently not
// recorded.
void RunSafety::record(const char* event, std::vector<std::string> fields) {
    if (journal_) {
        journal_->append({event, std::move(fields)});
    }
}

void RunSafety::loggingIn(run::RunContext& context) {
    enter(context.DatabaseType, run::runConnectionString(context));
    // Registry values are saved only for an update whose login will replace the saved connection.
    if (settings_.purpose != Purpose::Update || context.leaveSavedConnection ||
        context.ConnectionSaved || !journal_) {
        return;
    }
    // Before the login replaces the saved connection: the values it finds now.
    std::vector<JournalRecord> saved;
    try {
        saved = savedConnectionRecords();
    } catch (const platform::registry::StoreError& error) {
        throw JournalError(
            platform::text::tr("the saved connection cannot be kept in the run journal %s: %s",
                               {journalFile_, error.what()}));
    }
    for (const JournalRecord& r : saved) {
        journal_->append(r);
    }
    savedRegistry_ = std::move(saved);
}

void RunSafety::savedConnectionRestored() {
    record(event::kRegistryRestored, {journalTime()});
}

void RunSafety::kindStarting(int kind) {
    // The snapshot comes first because beginFastUpdate does nothing without one. If the snapshot
    // throws, no kind-started record is written.
    if (kind == run::kKindDatabase) {
        takeSnapshot();
        beginFastUpdate();
    }
    record(event::kKindStarted, {std::to_string(kind), journalTime()});
}

void RunSafety::kindEnded(int kind, bool succeeded) {
    if (kind == run::kKindDatabase) {
        // Forced writes are put back before kind-ended is recorded, and before a failure is told
        // with the snapshot.
        endFastUpdate();
    }
    record(event::kKindEnded, {std::to_string(kind), succeeded ? "ok" : "failed", journalTime()});
    if (kind == run::kKindDatabase && !succeeded) {
        tellSnapshotAfterFailure();
    }
}

void RunSafety::itemStarting(const std::string& file) {
    record(event::kItemStarted, {file, journalTime()});
}

void RunSafety::itemEnded(const std::string& file, bool succeeded) {
    record(event::kItemEnded, {file, succeeded ? "ok" : "failed", journalTime()});
}

bool RunSafety::forcedWritesGoingOff(platform::db::Connection& connection, bool wholeUpdate) {
    if (!journal_) {
        return false;
    }
    // Only a database that writes with forced writes has them switched off.
    if (!forcedWritesAreOn(connection)) {
        return false;
    }
    {
        const std::lock_guard<std::mutex> hold(signalMutex_);
        // E.g. {"2024-…", "update"} for the whole database update; the BLOB filling's switch
        // records only the time.
        std::vector<std::string> fields = {journalTime()};
        if (wholeUpdate) {
            fields.emplace_back(kForcedWritesForUpdate);
        }
        journal_->append({event::kForcedWritesOff, std::move(fields)});
        forcedWritesOff_ = true;
    }
    // The watch starts only after the record is on the disk, so that a signal from here on puts
    // forced writes back.
    signalWatch_ = std::make_unique<StopSignalWatch>([this](int signal) { stopBySignal(signal); });
    return true;
}

void RunSafety::forcedWritesCameBack() {
    signalWatch_.reset();
    const std::lock_guard<std::mutex> hold(signalMutex_);
    if (!journal_ || !forcedWritesOff_) {
        return;
    }
    forcedWritesOff_ = false;
    journal_->append({event::kForcedWritesOn, {journalTime()}});
}

void RunSafety::bulkWritesStarting(platform::db::Connection& connection) {
    // During the fast update, forced writes are already off for the whole update, so the per-bulk
    // switch and its record are skipped.
    if (!inFastUpdate()) {
        forcedWritesGoingOff(connection, false);
    }
}

void RunSafety::bulkWritesEnded() {
    if (!inFastUpdate()) {
        forcedWritesCameBack();
    }
}

void RunSafety::beginFastUpdate() {
    // Only Firebird, and only with a snapshot to fall back on, runs the update with forced writes
    // off.
    if (!snapshot_ || !journal_ || inFastUpdate() ||
        engine::dialectOf(databaseType_) != engine::Dialect::Firebird) {
        return;
    }
    if (onFirebirdServer()) {
        beginFastUpdateOnServer();
        return;
    }
    std::unique_ptr<platform::db::Connection> connection;
    try {
        // The connection is this run's own and stays open in fastUpdate_ until endFastUpdate.
        connection = factory_.open(connectionString_);
        if (!forcedWritesGoingOff(*connection, true)) {
            return;
        }
        connection->beginBulkWrites();
    } catch (const DbError& error) {
        // The connection is dropped before forced writes are put back through another path.
        connection.reset();
        fastUpdateNotBegun(error);
        return;
    }
    // Read again after beginBulkWrites, because the switch can leave the setting on without an
    // error.
    if (forcedWritesAreOn(*connection)) {
        // Not switched: a database in several files or with shadows, a file this program cannot
        // open, or a user who may not change the setting.
        connection->close();
        forcedWritesCameBack();
        if (settings_.note) {
            settings_.note(platform::text::tr(
                "the database update runs with forced writes on: this database's setting cannot be "
                "changed by this program or this user"));
        }
        return;
    }
    fastUpdate_ = std::move(connection);
}

void RunSafety::fastUpdateNotBegun(const DbError& error) {
    // Undoes forcedWritesGoingOff: stops the watch and puts forced writes back if the journal
    // recorded them off.
    signalWatch_.reset();
    try {
        const std::lock_guard<std::mutex> hold(signalMutex_);
        if (forcedWritesOff_) {
            forcedWritesBackOn();
        }
    } catch (const DbError&) {
        // The journal still says they are off: the end of the run tries again.
    }
    if (settings_.note) {
        settings_.note(platform::text::tr("the database update runs with forced writes on: they "
                                          "could not be switched off: %s",
                                          {error.what()}));
    }
}

void RunSafety::beginFastUpdateOnServer() {
    try {
        const std::unique_ptr<platform::db::Connection> connection =
            factory_.open(connectionString_);
        // The journal says so before the switch.
        if (!forcedWritesGoingOff(*connection, true)) {
            return;
        }
        // The connection is closed before the server-side switch of the database's setting.
        connection->close();
        platform::db::setFirebirdServerForcedWritesOff(connectionString_);
    } catch (const DbError& error) {
        fastUpdateNotBegun(error);
        return;
    }
    fastUpdateOnServer_ = true;
}

void RunSafety::endFastUpdateOnServer() {
    // Cleared first, so a throw below still ends the fast update on the server.
    fastUpdateOnServer_ = false;
    signalWatch_.reset();
    const std::lock_guard<std::mutex> hold(signalMutex_);
    if (!forcedWritesOff_) {
        // A signal put them back on already.
        return;
    }
    try {
        tellFlush(forcedWritesBackOn());
    } catch (const DbError& error) {
        throw JournalError(platform::text::tr(
            "%s; what the database update wrote may not all be on the disk", {error.what()}));
    }
}

void RunSafety::endFastUpdate() {
    if (fastUpdateOnServer_) {
        endFastUpdateOnServer();
        return;
    }
    if (!fastUpdate_) {
        return;
    }
    // Moved out, so fastUpdate_ is empty even when ending the bulk writes throws.
    const std::unique_ptr<platform::db::Connection> connection = std::move(fastUpdate_);
    try {
        connection->endBulkWrites();
        connection->close();
    } catch (const DbError& error) {
        const std::string failure = error.what();
        signalWatch_.reset();
        const std::lock_guard<std::mutex> hold(signalMutex_);
        if (!forcedWritesOff_) {
            // A signal put them back on and flushed the file already (and its previous handling
            // may have ended every connection of the program, this one's too).
            return;
        }
        try {
            forcedWritesBackOn();
        } catch (const DbError&) {
            // The journal still says they are off: the end of the run tries again.
        }
        throw JournalError(platform::text::tr(
            "%s; what the database update wrote may not all be on the disk", {failure}));
    }
    // On success, only the journal's record is needed; the connection's own end handled the
    // setting.
    forcedWritesCameBack();
}

} // namespace update::safety
