#pragma once

// The Firebird backend of Connection, over the client's object interface.

#include "platform/db/Connection.h"
#include "platform/db/firebird/FirebirdBackend.h"
#include "platform/db/firebird/FirebirdBlobWriter.h"
#include "platform/db/firebird/FirebirdHandles.h"
#include "platform/db/firebird/FirebirdQuery.h"
#include "platform/db/firebird/FirebirdValues.h"

#include <cstdint>
#include <firebird/Interface.h>
#include <vector>

namespace platform::db::firebird {

class FirebirdConnection final : public Connection {
public:
    // params: what the attachment was opened with, to open it again for bulk writing.
    FirebirdConnection(Firebird::IMaster* master, AttachmentHandle attachment, FirebirdCodec codec,
                       Params params);
    ~FirebirdConnection() override;
    FirebirdConnection(const FirebirdConnection&) = delete;
    FirebirdConnection& operator=(const FirebirdConnection&) = delete;

    bool connected() const override { return static_cast<bool>(attachment_); }
    void close() override;

    void execute(const std::string& sql) override;
    std::unique_ptr<Query> query(const std::string& sql) override;

    void beginTransaction() override;
    void beginReadOnlyTransaction() override;
    void beginNoWaitTransaction() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override { return static_cast<bool>(transaction_); }

    std::vector<std::string> tableNames() override;
    std::vector<std::string> columnNames(const std::string& table) override;
    std::vector<ForeignKey> foreignKeysOf(const std::string& table) override;
    std::vector<ForeignKey> foreignKeysTo(const std::string& table) override;

    std::int64_t writeBlob(const std::string& table, const std::string& blobColumn,
                           const std::string& keyColumn, const std::string& keyValue,
                           std::istream& data) override;
    std::unique_ptr<BlobWriter> blobWriter(const std::string& table, const std::string& blobColumn,
                                           const std::string& keyColumn) override;

    // A local database file that the engine writes with forced writes (each page written
    // synchronously) is attached again with them off while bulk writing, and at the end flushed
    // to the disk and attached with them on again.
    void beginBulkWrites() override;
    void endBulkWrites() override;

    // The database's forced-writes setting, its main file and the name of the machine whose
    // engine holds it (the server's for a server's database), from the attachment.
    struct FileInfo {
        bool forcedWrites = false;
        std::string file;
        std::string site;
    };
    FileInfo fileInfo();

private:
    friend class FirebirdBlobWriter;

    void requireConnected() const;
    enum class TransactionKind { ReadWrite, ReadOnly, NoWait };
    TransactionHandle startTransaction(Status* status,
                                       TransactionKind kind = TransactionKind::ReadWrite);
    void beginTransactionOf(TransactionKind kind);
    FirebirdContext context(Firebird::ITransaction* transaction) const {
        return {master_, attachment_.get(), transaction, codec_};
    }
    // Runs a statement in the given transaction and takes over the transaction open afterwards
    // (none after COMMIT or ROLLBACK, a new one after SET TRANSACTION).
    void runIn(Status* status, TransactionHandle& transaction, const std::string& bytes);
    // Runs work(status, transaction) in the open transaction, or else in a transaction of its
    // own that commits when the work succeeds and rolls back when it fails.
    template <class F> auto inTransactionScope(F&& work);
    // firebirdCall for this connection: a connection found lost is closed here and its error
    // names the server (or the file) it was connected to.
    template <class F> auto call(F&& f);
    [[noreturn]] void lost(const ConnectionLost& error);
    std::vector<ForeignKey> foreignKeys(const std::string& condition);
    // Detaches, flushes the database file to the disk and attaches with forced writes on.
    void finishBulkWrites();

    Firebird::IMaster* master_;
    FirebirdCodec codec_;
    Params params_;
    // The transaction parameter blocks of the connection's transactions, built once.
    std::vector<unsigned char> writeParameters_;
    std::vector<unsigned char> readOnlyParameters_;
    std::vector<unsigned char> noWaitParameters_;
    // While bulk writing: the database file, open to be flushed at the end; -1 otherwise.
    int bulkFile_ = -1;
    // Declared before the transaction, so that the transaction ends first.
    AttachmentHandle attachment_;
    TransactionHandle transaction_;
    // Counts the transactions started on the connection, so that the open one can be told from
    // a later one.
    std::uint64_t transactionSerial_ = 0;
};

template <class F> auto FirebirdConnection::call(F&& f) {
    try {
        return firebirdCall(master_, std::forward<F>(f));
    } catch (const ConnectionLost& error) {
        lost(error);
    }
}

template <class F> auto FirebirdConnection::inTransactionScope(F&& work) {
    requireConnected();
    return call([&](Status* status) {
        if (transaction_) {
            return work(status, transaction_.get());
        }
        TransactionHandle own = startTransaction(status);
        auto result = work(status, own.get());
        own.finish(status, CommitTransaction{});
        return result;
    });
}

} // namespace platform::db::firebird
