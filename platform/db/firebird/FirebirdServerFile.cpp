/*
 * Flushes the server's database file from this process once the file is shown to be the same
 * database. It takes the file and host names from the connection, compares the host with this
 * machine's, and asks MON$DATABASE for the page size, the creation day and time, and the number of
 * RDB$FILES rows. It then opens the file read-only and compares the same three values in its
 * header page. Every refusal is returned as a DiskFlush carrying its reason. Only a failing fsync
 * throws.
 */
#include "platform/db/firebird/FirebirdServerFile.h"

#include "platform/os/FileDescriptor.h"
#include "platform/os/Os.h"
#include "platform/text/Text.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace platform::db::firebird {

namespace {

// The header page (page 0) of a database file: the page size at byte 16, the time of creation at
// byte 44 (days since 17 November 1858, then ten-thousandths of a second since midnight), all
// little endian.
constexpr std::size_t kPageSizeAt = 16;
// kHeaderBytes (52) reaches the end of the 4-byte creation time at 48, so one read covers all
// three values.
constexpr std::size_t kCreationDayAt = 44;
constexpr std::size_t kCreationTimeAt = 48;
constexpr std::size_t kHeaderBytes = 52;

// Builds the value from its last byte down to its first. Bytes 00 10 at offset 16 give 0x10 first,
// then 0x10 << 8 | 0x00 = 0x1000, a page size of 4096.
std::uint64_t littleEndian(const unsigned char* at, unsigned length) {
    std::uint64_t value = 0;
    for (unsigned i = length; i > 0; --i) {
        value = (value << 8U) | at[i - 1];
    }
    return value;
}

// The same three as the server reports them, and how many secondary files and shadows the
// database has.
struct Identity {
    std::uint64_t pageSize = 0;
    std::uint64_t creationDay = 0;
    std::uint64_t creationTime = 0;
    std::uint64_t otherFiles = 0;
};

// The query puts the values in the header's units. The day count runs from 1858-11-17. The time of
// day comes in milliseconds times ten, so 12:00:00.5 is 43200500 ms, giving 432005000
// ten-thousandths.
Identity reportedIdentity(FirebirdConnection& connection) {
    const auto row = connection.query(
        "SELECT MON$PAGE_SIZE, "
        "DATEDIFF(DAY FROM DATE '1858-11-17' TO CAST(MON$CREATION_DATE AS DATE)), "
        "CAST(DATEDIFF(MILLISECOND FROM CAST(CAST(MON$CREATION_DATE AS DATE) AS TIMESTAMP) "
        "TO MON$CREATION_DATE) * 10 AS BIGINT), "
        "(SELECT COUNT(*) FROM RDB$FILES) FROM MON$DATABASE");
    // A missing row is an error that throws, not a refusal with a reason, because the server
    // should always describe its database.
    if (row->eof()) {
        throw DbError("the server does not describe its database (MON$DATABASE is empty)");
    }
    Identity identity;
    identity.pageSize = std::stoull(row->text(0));
    identity.creationDay = std::stoull(row->text(1));
    identity.creationTime = std::stoull(row->text(2));
    identity.otherFiles = std::stoull(row->text(3));
    return identity;
}

// Host names are compared without regard to ASCII case. An empty name on either side never counts
// as this machine.
bool thisMachine(const std::string& site) {
    const std::string name = os::hostName();
    return !site.empty() && !name.empty() && text::asciiUpper(site) == text::asciiUpper(name);
}

DiskFlush notFlushed(std::string why) {
    DiskFlush result;
    result.notFlushed = std::move(why);
    return result;
}

} // namespace

DiskFlush flushServerFile(FirebirdConnection& connection, const FirebirdLocation& location) {
    const FirebirdConnection::FileInfo info = connection.fileInfo();
    if (info.file.empty()) {
        return notFlushed("the Firebird server " + location.server +
                          " does not name its database file");
    }
    if (!thisMachine(info.site)) {
        return notFlushed("the Firebird server " + location.server + " runs on another machine (" +
                          (info.site.empty() ? std::string("unnamed") : info.site) +
                          "), whose file " + info.file + " this program cannot reach");
    }
    const Identity reported = reportedIdentity(connection);
    // The fsync below covers only the main file, so a database with secondary files or shadows is
    // refused.
    if (reported.otherFiles != 0) {
        return notFlushed("the database " + info.file +
                          " has secondary files or shadows, which this program does not flush");
    }
    // The file is only read here. O_CLOEXEC keeps the descriptor out of any program this process
    // starts.
    const os::FileDescriptor file(::open(info.file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        // errno is saved first, because building the message can change it.
        const int error = errno;
        return notFlushed("the database file " + info.file + " of the Firebird server " +
                          location.server +
                          " cannot be opened by this program: " + std::strerror(error));
    }
    unsigned char header[kHeaderBytes] = {};
    // A short read (a file under 52 bytes) and any mismatch of the three values are treated alike:
    // the path here names some other file than the server's database.
    if (::pread(file.get(), header, sizeof header, 0) != static_cast<ssize_t>(sizeof header) ||
        littleEndian(header + kPageSizeAt, 2) != reported.pageSize ||
        littleEndian(header + kCreationDayAt, 4) != reported.creationDay ||
        littleEndian(header + kCreationTimeAt, 4) != reported.creationTime) {
        return notFlushed("the file " + info.file +
                          " on this machine is not the database that the Firebird server " +
                          location.server + " holds");
    }
    // This is the one failure that throws, because the file was found and could not be flushed.
    if (::fsync(file.get()) != 0) {
        const int error = errno;
        throw DbError("the database file " + info.file + " of the Firebird server " +
                      location.server +
                      " could not be flushed to the disk: " + std::strerror(error));
    }
    DiskFlush result;
    result.flushed = true;
    result.file = info.file;
    return result;
}

} // namespace platform::db::firebird
