#include "platform/db/firebird/FirebirdConnection.h"

#include "platform/db/firebird/FirebirdLocation.h"

#include <unistd.h>

namespace platform::db::firebird {

namespace {

// Read committed, seeing the latest committed version of a record. A lock held by another
// transaction is waited for, but not forever: after the timeout the statement fails with the
// lock conflict rather than leaving the program hanging. (Not waiting at all fails even on the
// locks that the engine itself still holds for a moment after a commit, such as a dropped
// table's.)
constexpr int kLockTimeoutSeconds = 60;

// A no-wait transaction fails at once on a lock another transaction holds (the update lock).
std::vector<unsigned char> transactionParameters(Firebird::IMaster* master, bool readOnly,
                                                 bool wait) {
    return firebirdCall(master, [&](Status* status) {
        const Disposed<Firebird::IXpbBuilder> tpb(master->getUtilInterface()->getXpbBuilder(
            status, Firebird::IXpbBuilder::TPB, nullptr, 0));
        tpb->insertTag(status, readOnly ? isc_tpb_read : isc_tpb_write);
        tpb->insertTag(status, isc_tpb_read_committed);
        tpb->insertTag(status, isc_tpb_rec_version);
        if (wait) {
            tpb->insertTag(status, isc_tpb_wait);
            tpb->insertInt(status, isc_tpb_lock_timeout, kLockTimeoutSeconds);
        } else {
            tpb->insertTag(status, isc_tpb_nowait);
        }
        const unsigned char* buffer = tpb->getBuffer(status);
        return std::vector<unsigned char>(buffer, buffer + tpb->getBufferLength(status));
    });
}

} // namespace

FirebirdConnection::FirebirdConnection(Firebird::IMaster* master, AttachmentHandle attachment,
                                       FirebirdCodec codec, Params params)
    : master_(master), codec_(std::move(codec)), params_(std::move(params)),
      writeParameters_(transactionParameters(master, false, true)),
      readOnlyParameters_(transactionParameters(master, true, true)),
      noWaitParameters_(transactionParameters(master, false, false)),
      attachment_(std::move(attachment)) {}

FirebirdConnection::~FirebirdConnection() {
    try {
        close();
    } catch (const DbError&) {
        // A destructor has nobody to tell; the handles have released what close() left.
    }
}

void FirebirdConnection::lost(const ConnectionLost& error) {
    // Nothing is left to end on the other side: the handles are let go of quietly.
    transaction_.reset();
    attachment_.reset();
    if (bulkFile_ >= 0) {
        ::close(bulkFile_);
        bulkFile_ = -1;
    }
    const FirebirdLocation location = parseFirebirdLocation(params_.location);
    throw ConnectionLost("lost the connection to " +
                         (location.onServer ? "the Firebird server " + location.server +
                                                  " (database " + location.path + ")"
                                            : "the database " + location.path) +
                         ": " + error.what());
}

void FirebirdConnection::requireConnected() const {
    if (!attachment_) {
        throw DbError("the database connection is closed");
    }
}

TransactionHandle FirebirdConnection::startTransaction(Status* status, TransactionKind kind) {
    const std::vector<unsigned char>& tpb = kind == TransactionKind::ReadOnly ? readOnlyParameters_
                                            : kind == TransactionKind::NoWait ? noWaitParameters_
                                                                              : writeParameters_;
    ++transactionSerial_;
    return TransactionHandle(master_, attachment_->startTransaction(
                                          status, static_cast<unsigned>(tpb.size()), tpb.data()));
}

void FirebirdConnection::close() {
    if (!attachment_) {
        return;
    }
    transaction_.reset();
    if (bulkFile_ >= 0) {
        // The database gets its forced writes back; a failure leaves the connection closed.
        try {
            finishBulkWrites();
        } catch (const DbError&) {
            attachment_.reset();
            throw;
        }
    }
    AttachmentHandle attachment = std::move(attachment_);
    call([&](Status* status) {
        attachment.finish(status);
        return 0;
    });
}

void FirebirdConnection::runIn(Status* status, TransactionHandle& transaction,
                               const std::string& bytes) {
    Firebird::ITransaction* after = runFirebirdStatement(status, context(transaction.get()), bytes);
    if (after != transaction.get()) {
        transaction.forget();
        transaction = TransactionHandle(master_, after);
        ++transactionSerial_;
    }
}

void FirebirdConnection::execute(const std::string& sql) {
    const std::string bytes = codec_.toDb(sql);
    requireConnected();
    call([&](Status* status) {
        if (transaction_) {
            runIn(status, transaction_, bytes);
            return 0;
        }
        TransactionHandle own = startTransaction(status);
        runIn(status, own, bytes);
        if (own) {
            own.finish(status, CommitTransaction{});
        }
        return 0;
    });
}

std::unique_ptr<Query> FirebirdConnection::query(const std::string& sql) {
    return inTransactionScope([&](Status* status, Firebird::ITransaction* transaction) {
        return readFirebirdQuery(status, context(transaction), sql);
    });
}

void FirebirdConnection::beginTransactionOf(TransactionKind kind) {
    requireConnected();
    if (transaction_) {
        throw DbError("a transaction is already open on this connection");
    }
    transaction_ = call([&](Status* status) { return startTransaction(status, kind); });
}

void FirebirdConnection::beginTransaction() {
    beginTransactionOf(TransactionKind::ReadWrite);
}

void FirebirdConnection::beginReadOnlyTransaction() {
    beginTransactionOf(TransactionKind::ReadOnly);
}

void FirebirdConnection::beginNoWaitTransaction() {
    beginTransactionOf(TransactionKind::NoWait);
}

void FirebirdConnection::commit() {
    requireConnected();
    if (!transaction_) {
        throw DbError("no transaction is open on this connection");
    }
    // A failed commit leaves the transaction open, so that the caller can roll it back.
    call([&](Status* status) {
        transaction_.finish(status, CommitTransaction{});
        return 0;
    });
}

void FirebirdConnection::rollback() {
    requireConnected();
    if (!transaction_) {
        return;
    }
    // The transaction is over whatever the rollback says.
    TransactionHandle transaction = std::move(transaction_);
    call([&](Status* status) {
        transaction.finish(status);
        return 0;
    });
}

} // namespace platform::db::firebird
