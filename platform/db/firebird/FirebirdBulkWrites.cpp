// Bulk writing on the Firebird backend. A database with forced writes makes the engine wait for
// the disk on every page it writes: a BLOB of 1 MiB is 128 synchronous writes of 8 KiB. While
// bulk writing, the connection's attachment is opened again with forced writes off, so that the
// pages go to the system's file cache; at the end the attachment is closed (the engine hands
// every page it still holds to the file), the file is flushed to the disk with one fsync, and
// the attachment is opened again with forced writes on.

#include "platform/db/firebird/FirebirdAttach.h"
#include "platform/db/firebird/FirebirdConnection.h"
#include "platform/db/firebird/FirebirdLocation.h"
#include "platform/os/FileDescriptor.h"
#include "platform/text/Text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ibase.h>
#include <optional>
#include <unistd.h>
#include <utility>

namespace platform::db::firebird {

namespace {

// An integer of an information buffer: little endian, of the given length.
long infoInteger(const unsigned char* at, unsigned length) {
    unsigned long value = 0;
    for (unsigned i = length; i > 0; --i) {
        value = (value << 8) | at[i - 1];
    }
    return static_cast<long>(value);
}

// Whether each attachment keeps a page cache of its own, so that detaching it hands all its
// pages to the file (Classic and SuperClassic; the engine of this backend runs as SuperClassic).
// With one cache shared by the attachments of the process (Super), the pages of a committed
// transaction may stay in it after the attachment is gone.
bool ownPageCache(Firebird::IMaster* master, const std::string& file) {
    const Released<Firebird::IFirebirdConf> conf(
        master->getConfigManager()->getDatabaseConf(file.c_str()));
    if (!conf) {
        return false;
    }
    const char* mode = conf->asString(conf->getKey("ServerMode"));
    if (mode == nullptr) {
        return false;
    }
    const std::string name = text::asciiUpper(mode);
    return name == "SUPERCLASSIC" || name == "THREADEDSHARED" || name == "CLASSIC" ||
           name == "MULTIPROCESS";
}

} // namespace

FirebirdConnection::FileInfo FirebirdConnection::fileInfo() {
    const unsigned char items[] = {isc_info_forced_writes, isc_info_db_id, isc_info_end};
    unsigned char buffer[1024] = {};
    call([&](Status* status) {
        attachment_->getInfo(status, sizeof items, items, sizeof buffer, buffer);
        return 0;
    });
    FileInfo info;
    const unsigned char* at = buffer;
    const unsigned char* const end = buffer + sizeof buffer;
    while (at + 3 <= end && *at != isc_info_end && *at != isc_info_truncated) {
        const unsigned char item = *at;
        const auto length = static_cast<unsigned>(infoInteger(at + 1, 2));
        const unsigned char* data = at + 3;
        if (data + length > end) {
            break;
        }
        if (item == isc_info_forced_writes) {
            info.forcedWrites = infoInteger(data, length) != 0;
        } else if (item == isc_info_db_id && length >= 2) {
            // A count of names, then the database file and the site (the host name of the
            // engine's machine), each with a length byte; a client of a server adds names of
            // its own after them.
            const unsigned nameLength = data[1];
            // A length of 255 may be a longer name cut short: no file name then.
            if (nameLength < 255 && 2 + nameLength <= length) {
                info.file.assign(reinterpret_cast<const char*>(data + 2), nameLength);
                const unsigned siteAt = 2 + nameLength;
                if (data[0] >= 2 && siteAt < length && siteAt + 1 + data[siteAt] <= length) {
                    info.site.assign(reinterpret_cast<const char*>(data + siteAt + 1),
                                     data[siteAt]);
                }
            }
        }
        at = data + length;
    }
    return info;
}

void FirebirdConnection::beginBulkWrites() {
    requireConnected();
    refuseInTransaction("begin");
    if (bulkFile_ >= 0 || parseFirebirdLocation(params_.location).onServer) {
        // A server's database file cannot be flushed from here: its setting stays.
        return;
    }
    const FileInfo info = fileInfo();
    if (!info.forcedWrites || info.file.empty() || !ownPageCache(master_, info.file)) {
        return;
    }
    // Secondary files and shadows would need flushing as well: such a database is left as it is.
    const auto files = query("SELECT COUNT(*) FROM RDB$FILES");
    if (files->eof() || files->text(0) != "0") {
        return;
    }
    os::FileDescriptor file(::open(info.file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        return;
    }
    call([&](Status* status) {
        attachment_.finish(status);
        return 0;
    });
    try {
        attachment_ =
            openFirebirdAttachment(master_, params_, codec_, OpenMode::Attach, ForcedWrites::Off);
        bulkFile_ = file.release();
    } catch (const DbError&) {
        // Refused (only the database's owner may change the setting): work on as before.
        attachment_ = openFirebirdAttachment(master_, params_, codec_, OpenMode::Attach);
    }
}

void FirebirdConnection::endBulkWrites() {
    refuseInTransaction("end");
    if (bulkFile_ >= 0) {
        finishBulkWrites();
    }
}

void FirebirdConnection::finishBulkWrites() {
    const os::FileDescriptor file(std::exchange(bulkFile_, -1));
    // Detaching hands every page the engine still holds to the file.
    std::optional<DbError> detachFailure;
    try {
        call([&](Status* status) {
            attachment_.finish(status);
            return 0;
        });
    } catch (const DbError& failure) {
        detachFailure = failure;
        attachment_.reset();
    }
    const bool flushed = ::fsync(file.get()) == 0;
    const int error = errno;
    // Forced writes go back on even when the rest failed.
    attachment_ =
        openFirebirdAttachment(master_, params_, codec_, OpenMode::Attach, ForcedWrites::On);
    if (detachFailure) {
        throw *detachFailure;
    }
    if (!flushed) {
        throw DbError("the database " + params_.location +
                      " could not be flushed to the disk: " + std::strerror(error));
    }
}

} // namespace platform::db::firebird
