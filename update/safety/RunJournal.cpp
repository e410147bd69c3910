/*
 * Keeps the run journal's text form and one journal file on the disk. Records become lines of
 * tab-separated fields encoded by escaped(), and splitTabs() with unescaped() read them back.
 * formatRecordFile and parseRecordFile do this under any first line; formatJournal and
 * parseJournal use the journal's own. databaseFileStem names a database's files from a cleaned
 * last part of its identity plus a hash of all of it. RunJournal keeps the records in memory under
 * a mutex and rewrites the whole file on each change, then syncs its folder; the list in memory
 * changes only after a write succeeds.
 */
#include "update/safety/RunJournal.h"

#include "platform/os/File.h"
#include "platform/os/Os.h"
#include "platform/text/Messages.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace update::safety {

namespace {

constexpr const char* kHeader = "korvel-update-journal 1";
constexpr const char* kCannotRead = platform::text::trNoop("the run journal %s cannot be read: %s");
constexpr const char* kCannotWrite =
    platform::text::trNoop("the run journal %s cannot be written: %s");

// Each unsafe byte becomes '%' and two upper-case digits, high nibble first: a tab (0x09) gives
// "%09" and '%' itself gives "%25". Escaping '%' keeps the encoding reversible, and escaping bytes
// below 0x20 keeps tabs and newlines from splitting fields or records.
std::string escaped(const std::string& field) {
    static const char* const digits = "0123456789ABCDEF";
    std::string out;
    for (const char c : field) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '%') {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Returns nothing when a '%' is not followed by two hexadecimal digits, as in "%4" at the end or
// "%G1". Lower-case digits are also read, although escaped() writes only upper case.
std::optional<std::string> unescaped(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            out += field[i];
            continue;
        }
        const int high = i + 1 < field.size() ? hexDigit(field[i + 1]) : -1;
        const int low = i + 2 < field.size() ? hexDigit(field[i + 2]) : -1;
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// Each tab ends a field, so "a\t\tb" gives {"a", "", "b"}, and an empty line gives one empty field
// rather than none.
std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) {
            return parts;
        }
        start = tab + 1;
    }
}

// A file name of the characters of a name that every file system takes.
std::string safeName(const std::string& identity) {
    // Only the part after the last '/', '\\' or ':' is used. For example, "srv:/data/Base One.fdb"
    // gives "Base One.fdb" and then "BaseOne.fdb". The result has at most 40 characters, and
    // "database" is used when nothing is left.
    const std::size_t slash = identity.find_last_of("/\\:");
    const std::string last = slash == std::string::npos ? identity : identity.substr(slash + 1);
    std::string name;
    for (const char c : last) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '_') {
            name += c;
        }
        if (name.size() == 40) {
            break;
        }
    }
    return name.empty() ? "database" : name;
}

// 64-bit FNV-1a: each byte is XORed in and then multiplied by the prime, and the product wraps
// modulo 2^64.
std::uint64_t fnv1a(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

// what: the message, with the file and the system's reason for its values.
[[noreturn]] void fail(const char* what, const std::string& file, int error) {
    throw JournalError(platform::text::tr(what, {file, std::strerror(error)}));
}

} // namespace

std::string formatJournal(const std::vector<JournalRecord>& records) {
    return formatRecordFile(kHeader, records);
}

std::vector<JournalRecord> parseJournal(const std::string& text, const std::string& file) {
    return parseRecordFile(
        text, kHeader, file,
        platform::text::trNoop("the run journal %s cannot be read: %s; move it away once the "
                               "database and the registry store are known to be in order"));
}

// Escaping the event name and every field keeps each record on exactly one line.
std::string formatRecordFile(const std::string& header, const std::vector<JournalRecord>& records) {
    std::string text = header + "\n";
    for (const JournalRecord& record : records) {
        text += escaped(record.event);
        for (const std::string& field : record.fields) {
            text += '\t' + escaped(field);
        }
        text += '\n';
    }
    return text;
}

std::vector<JournalRecord> parseRecordFile(const std::string& text, const std::string& header,
                                           const std::string& file, const char* cannotRead) {
    auto malformed = [&file, cannotRead](const std::string& why) {
        return JournalError(platform::text::tr(cannotRead, {file, why}));
    };
    // Empty text has no newline and is refused here, before text.back() is reached.
    const std::size_t firstEnd = text.find('\n');
    if (firstEnd == std::string::npos || text.substr(0, firstEnd) != header) {
        throw malformed(platform::text::tr("it does not begin with \"%s\"", {header}));
    }
    // A final line without its newline is treated as a write that was cut off, not as a short
    // record.
    if (text.back() != '\n') {
        throw malformed(platform::text::tr("its last line is cut short"));
    }
    std::vector<JournalRecord> records;
    std::size_t start = firstEnd + 1;
    std::size_t number = 1;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        ++number;
        const std::vector<std::string> parts = splitTabs(text.substr(start, end - start));
        JournalRecord record;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const auto value = unescaped(parts[i]);
            // Fields may be empty, but the event may not: a blank line splits into one empty part
            // and is refused as "not a record".
            if (!value || (i == 0 && value->empty())) {
                throw malformed(
                    platform::text::tr("line %s is not a record", {std::to_string(number)}));
            }
            if (i == 0) {
                record.event = *value;
            } else {
                record.fields.push_back(*value);
            }
        }
        records.push_back(std::move(record));
        start = end + 1;
    }
    return records;
}

std::string databaseFileStem(const std::string& databaseIdentity) {
    // 16 hexadecimal digits plus the terminating NUL; the stem has the form "BaseOne.fdb-"
    // followed by the 16 digits.
    char hash[17] = {};
    std::snprintf(hash, sizeof hash, "%016llx",
                  static_cast<unsigned long long>(fnv1a(databaseIdentity)));
    return safeName(databaseIdentity) + "-" + hash;
}

std::string journalFileOf(const std::string& stateFolder, const std::string& databaseIdentity) {
    return stateFolder + databaseFileStem(databaseIdentity) + ".journal";
}

std::optional<std::vector<JournalRecord>> readJournal(const std::string& file) {
    std::string text;
    try {
        text = platform::os::readWholeFile(file);
    } catch (const platform::os::FileError& error) {
        // Only a file missing when it is opened counts as "no journal". Any other read failure
        // throws, and so does text that is not a journal.
        if (error.opening() && error.error() == ENOENT) {
            return std::nullopt;
        }
        fail(kCannotRead, file, error.error());
    }
    return parseJournal(text, file);
}

// A journal with no records counts as unfinished.
bool unfinished(const std::vector<JournalRecord>& records) {
    for (const JournalRecord& record : records) {
        if (record.event == event::kEnded) {
            return false;
        }
    }
    return true;
}

std::string journalTime() {
    return platform::os::localTimeText("%Y-%m-%d %H:%M:%S");
}

RunJournal::RunJournal(std::string file, std::vector<JournalRecord> records)
    : file_(std::move(file)), records_(std::move(records)) {
    // A new file is made private before anything is written to it; a replaced one keeps its
    // mode, which is made private as well.
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        fail(kCannotWrite, file_, errno);
    }
    const bool privateMode = ::fchmod(fd, 0600) == 0;
    // errno is saved before close(), which could change it.
    const int error = errno;
    ::close(fd);
    if (!privateMode) {
        fail(platform::text::trNoop("the run journal %s cannot be made private: %s"), file_, error);
    }
    write(records_);
}

std::vector<JournalRecord> RunJournal::records() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    return records_;
}

// The new list is written from a copy and swapped in only after write() returns.
void RunJournal::append(JournalRecord record) {
    const std::lock_guard<std::mutex> hold(mutex_);
    std::vector<JournalRecord> next = records_;
    next.push_back(std::move(record));
    write(next);
    records_ = std::move(next);
}

// closed_ is set only after the write succeeds, so a close that failed can be called again.
void RunJournal::close(const std::string& how) {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (closed_) {
        return;
    }
    std::vector<JournalRecord> next = records_;
    next.push_back({event::kEnded, {journalTime(), how}});
    write(next);
    records_ = std::move(next);
    closed_ = true;
}

bool RunJournal::closed() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    return closed_;
}

// Every write sends the whole list of records, not only the newest one.
void RunJournal::write(const std::vector<JournalRecord>& records) const {
    try {
        platform::os::replaceWholeFile(file_, formatJournal(records));
    } catch (const platform::os::FileError& error) {
        fail(kCannotWrite, file_, error.error());
    }
    // The new name reaches the disk with the folder.
    const std::size_t slash = file_.rfind('/');
    // The folder keeps its trailing slash: "/var/state/x.journal" gives "/var/state/". A name
    // without a slash uses ".".
    const std::string folder = slash == std::string::npos ? "." : file_.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        fail(platform::text::trNoop("the run journal %s cannot be written to the disk: %s"), file_,
             error);
    }
    ::close(fd);
}

} // namespace update::safety
