/*
 * Encodes and decodes the host channel's binary records. Values are copied byte for byte in
 * machine order, and texts carry a 32-bit length before their bytes. The request is read with
 * blocking reads and reports go out with blocking writes. ReportReader buffers arriving bytes and
 * hands out each report once its whole record is there.
 */
#include "update/libraryhost/LibraryChannel.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace update::libraryhost {

namespace {

template <class T> void append(std::string& out, const T& value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

void appendText(std::string& out, const std::string& text) {
    append(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

// On a failed or zero-byte write it gives up silently, leaving the rest of the record unsent.
void writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        done += static_cast<std::size_t>(written);
    }
}

bool readAll(int fd, char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, data + done, size - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A zero read means the peer closed the descriptor before size bytes came.
        if (got <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Reads fields from the bytes of one record; fails (and stays failed) past their end.
class Fields {
public:
    Fields(const std::string& bytes, std::size_t at) : bytes_(bytes), at_(at) {}

    template <class T> bool take(T& value) {
        // at_ never exceeds bytes_.size(), so the subtraction cannot wrap; it is the count of
        // bytes left.
        if (bytes_.size() - at_ < sizeof(T)) {
            return false;
        }
        std::memcpy(&value, bytes_.data() + at_, sizeof(T));
        at_ += sizeof(T);
        return true;
    }
    bool takeText(std::string& text) {
        std::uint32_t size = 0;
        if (!take(size) || bytes_.size() - at_ < size) {
            return false;
        }
        text.assign(bytes_, at_, size);
        at_ += size;
        return true;
    }
    std::size_t at() const { return at_; }

private:
    const std::string& bytes_;
    std::size_t at_;
};

} // namespace

// For pid 42 and "xyz" the request is 4 + 4 + 3 = 11 bytes: the pid as int32, the length, then the
// text.
std::string encodeRequest(pid_t updater, const std::string& connectionString) {
    std::string out;
    append(out, static_cast<std::int32_t>(updater));
    appendText(out, connectionString);
    return out;
}

bool readRequest(int fd, pid_t& updater, std::string& connectionString) {
    std::int32_t pid = 0;
    std::uint32_t size = 0;
    if (!readAll(fd, reinterpret_cast<char*>(&pid), sizeof pid) ||
        !readAll(fd, reinterpret_cast<char*>(&size), sizeof size)) {
        return false;
    }
    std::string text(size, '\0');
    if (!readAll(fd, text.data(), size)) {
        return false;
    }
    updater = static_cast<pid_t>(pid);
    connectionString = std::move(text);
    return true;
}

void sendStage(int fd, Stage stage) {
    std::string out;
    append(out, Report::Kind::Stage);
    append(out, stage);
    writeAll(fd, out);
}

void sendProgress(int fd, double percent) {
    std::string out;
    append(out, Report::Kind::Progress);
    append(out, percent);
    writeAll(fd, out);
}

void sendResult(int fd, const Result& result) {
    std::string out;
    append(out, Report::Kind::Result);
    append(out, result.outcome);
    append(out, result.status);
    // A Result record with text "ab" is 1 kind + 1 outcome + 4 status + 1 flag + 4 length + 2 text
    // = 13 bytes.
    append(out, static_cast<std::uint8_t>(result.hasGetErrorStr ? 1 : 0));
    appendText(out, result.text);
    writeAll(fd, out);
}

void ReportReader::feed(const char* data, std::size_t size) {
    // Bytes of reports already returned are dropped here, so the buffer holds only the unread
    // tail.
    buffer_.erase(0, used_);
    used_ = 0;
    buffer_.append(data, size);
}

std::optional<Report> ReportReader::next() {
    if (malformed_ || used_ == buffer_.size()) {
        return std::nullopt;
    }
    Fields fields(buffer_, used_);
    Report report;
    // At least one byte is left at this point, so the kind byte always takes, and whole can only
    // fail on later fields.
    bool whole = fields.take(report.kind);
    switch (report.kind) {
    case Report::Kind::Stage:
        whole = whole && fields.take(report.stage);
        // Starting (0) is rejected like any value outside Loading..Unloading. malformed_ then
        // sticks and every later next returns nothing.
        if (whole && (report.stage < Stage::Loading || report.stage > Stage::Unloading)) {
            malformed_ = true;
            return std::nullopt;
        }
        break;
    case Report::Kind::Progress:
        whole = whole && fields.take(report.percent);
        break;
    case Report::Kind::Result: {
        std::uint8_t hasGetErrorStr = 0;
        whole = whole && fields.take(report.result.outcome) && fields.take(report.result.status) &&
                fields.take(hasGetErrorStr) && fields.takeText(report.result.text);
        report.result.hasGetErrorStr = hasGetErrorStr != 0;
        if (whole && (report.result.outcome < Outcome::NotLoaded ||
                      report.result.outcome > Outcome::Loadable)) {
            malformed_ = true;
            return std::nullopt;
        }
        break;
    }
    // An unknown kind byte leaves no way to find where the next record starts, so the reader is
    // marked malformed.
    default:
        malformed_ = true;
        return std::nullopt;
    }
    // An incomplete record leaves used_ where it was, so the same record is parsed again from its
    // start after the next feed.
    if (!whole) {
        return std::nullopt;
    }
    used_ = fields.at();
    return report;
}

} // namespace update::libraryhost
