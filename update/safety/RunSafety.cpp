#include "update/safety/RunSafety.h"

#include "platform/db/ConnectionString.h"
#include "platform/db/firebird/FirebirdLocation.h"
#include "platform/os/RuntimeFolder.h"
#include "platform/registry/Store.h"
#include "platform/text/Messages.h"
#include "update/engine/RunDialect.h"
#include "update/run/RunConnection.h"
#include "update/run/RunContext.h"
#include "update/safety/Recovery.h"
#include "update/safety/StaleSockets.h"
#include "update/safety/StateFolder.h"

#include <filesystem>

namespace update::safety {

namespace {

using platform::db::connectionValue;
using platform::db::DbError;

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

} // namespace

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
    return connectionString;
}

RunSafety::RunSafety(run::ConnectionFactory& factory, Settings settings)
    : factory_(factory), settings_(std::move(settings)) {}

RunSafety::~RunSafety() {
    try {
        finish("the program ended");
    } catch (const std::exception&) {
        // The journal stays unfinished: the next start repairs what is left.
    }
}

void RunSafety::enter(const std::string& databaseType, const std::string& connectionString) {
    const std::string identity = databaseIdentity(databaseType, connectionString);
    if (lock_ && identity == identity_) {
        return;
    }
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
    databaseType_ = databaseType;
    connectionString_ = connectionString;
    identity_ = identity;
    journalFile_ = journalFileOf(folder, identity);
    forcedWritesOff_ = false;

    started_ = StartFindings{};

    const LockOwner owner = LockOwner::thisProcess(settings_.program);
    const bool update = settings_.purpose == Purpose::Update;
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
    if (const auto records = readJournal(journalFile_); records && unfinished(*records)) {
        recover(*records);
    }
    if (!update) {
        lock->release();
        started_.lock = LockFound::Free;
        return;
    }
    started_.lock = LockFound::TakenHere;
    std::vector<JournalRecord> start = {
        {event::kDatabase, {identity}},
        {event::kStarted, {owner.since, owner.user, owner.host, owner.pid, owner.program}}};
    start.insert(start.end(), savedRegistry_.begin(), savedRegistry_.end());
    auto journal = std::make_unique<RunJournal>(journalFile_, std::move(start));
    const std::lock_guard<std::mutex> hold(signalMutex_);
    lock_ = std::move(lock);
    journal_ = std::move(journal);
}

void RunSafety::recover(const std::vector<JournalRecord>& records) {
    const InterruptedRun run = interruptedRun(records);
    Recovered done;
    try {
        if (run.registryReplaced) {
            restoreRegistryRecords(records);
            done.registry = true;
        }
        if (run.inBulkWrites) {
            platform::db::setFirebirdForcedWritesOn(connectionString_);
            done.forcedWrites = true;
        }
    } catch (const std::exception& error) {
        const std::string reason = error.what();
        started_.recoveryFailed = platform::text::sayInBoth([&] {
            return describeRecovery(run, done, false) + " " +
                   platform::text::tr("It could not be recovered: %s (journal %s)",
                                      {reason, journalFile_});
        });
        throw SafetyRefusal(started_.recoveryFailed);
    }
    std::vector<JournalRecord> closed = records;
    std::string what = done.registry ? "registry" : "";
    if (done.forcedWrites) {
        what += what.empty() ? "forced-writes" : " forced-writes";
    }
    closed.push_back({event::kRecovered, {journalTime(), what}});
    closed.push_back({event::kEnded, {journalTime(), "interrupted; recovered by the next start"}});
    RunJournal(journalFile_, std::move(closed));
    started_.recovered =
        platform::text::sayInBoth([&] { return describeRecovery(run, done, false); });
    if (settings_.tell) {
        settings_.tell(describeRecovery(run, done, settings_.russian));
    }
}

void RunSafety::forcedWritesBackOn() {
    platform::db::setFirebirdForcedWritesOn(connectionString_);
    forcedWritesOff_ = false;
    journal_->append({event::kForcedWritesOn, {journalTime()}});
}

std::string RunSafety::finish(const std::string& how) {
    signalWatch_.reset();
    const std::lock_guard<std::mutex> hold(signalMutex_);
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
                forcedWritesBackOn();
            } catch (const DbError& error) {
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

void RunSafety::record(const char* event, std::vector<std::string> fields) {
    if (journal_) {
        journal_->append({event, std::move(fields)});
    }
}

void RunSafety::loggingIn(run::RunContext& context) {
    enter(context.DatabaseType, run::runConnectionString(context));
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
    record(event::kKindStarted, {std::to_string(kind), journalTime()});
}

void RunSafety::kindEnded(int kind, bool succeeded) {
    record(event::kKindEnded, {std::to_string(kind), succeeded ? "ok" : "failed", journalTime()});
}

void RunSafety::itemStarting(const std::string& file) {
    record(event::kItemStarted, {file, journalTime()});
}

void RunSafety::itemEnded(const std::string& file, bool succeeded) {
    record(event::kItemEnded, {file, succeeded ? "ok" : "failed", journalTime()});
}

void RunSafety::bulkWritesStarting(platform::db::Connection& connection) {
    if (!journal_) {
        return;
    }
    // Only a database that writes with forced writes has them switched off.
    bool on = true;
    try {
        const auto rows = connection.query("SELECT MON$FORCED_WRITES FROM MON$DATABASE");
        on = rows->eof() || rows->text(0) != "0";
    } catch (const DbError&) {
        // Unknown: the journal says they may go off, and the end puts them on.
    }
    if (!on) {
        return;
    }
    {
        const std::lock_guard<std::mutex> hold(signalMutex_);
        journal_->append({event::kForcedWritesOff, {journalTime()}});
        forcedWritesOff_ = true;
    }
    signalWatch_ = std::make_unique<StopSignalWatch>([this](int signal) { stopBySignal(signal); });
}

void RunSafety::bulkWritesEnded() {
    signalWatch_.reset();
    const std::lock_guard<std::mutex> hold(signalMutex_);
    if (!journal_ || !forcedWritesOff_) {
        return;
    }
    forcedWritesOff_ = false;
    journal_->append({event::kForcedWritesOn, {journalTime()}});
}

} // namespace update::safety
