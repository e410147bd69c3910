#pragma once

// The temporary copy of a Firebird database in a local file that a rehearsal runs the update
// on. The copy is consistent: a plain file copy, made while this process holds the file's
// exclusive lock (the lock the embedded engine takes on a file it opens), when nobody has the
// database open; otherwise an online backup read through the services of the server that has
// it open (gbak) and restored into the copy. The copy lies in a private folder of its own in
// the work folder; the folder goes away with the object, and when SIGINT, SIGTERM or SIGHUP
// stops the program while the copy exists.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace update::safety {

// A copy that cannot be made: what() says why.
class RehearsalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RehearsalCopy {
public:
    // Makes the copy of the database at location in a new folder of workFolder: a local file
    // (read as above), or a location on a server ("host:path", "host/port:path", a name of the
    // server's databases.conf), always copied by an online backup through that server's
    // services. user and password are given to gbak when the backup is needed. Throws
    // RehearsalError: a work folder with less free space than the size of the local database
    // file, a source that cannot be read, a backup or restore that fails.
    RehearsalCopy(const std::string& location, const std::string& workFolder,
                  const std::string& user, const std::string& password);
    // Removes the copy and its folder.
    ~RehearsalCopy();
    RehearsalCopy(const RehearsalCopy&) = delete;
    RehearsalCopy& operator=(const RehearsalCopy&) = delete;

    const std::string& path() const { return path_; }
    // True when the copy came from an online backup, false for a file copy.
    bool fromBackup() const { return fromBackup_; }
    // The location of the original on the server whose services made the backup
    // ("host/port:path", "host:alias"); empty for a file copy, when nobody had the file open.
    const std::string& servedLocation() const { return servedLocation_; }

    // Removes the copy and its folder now (also from a thread that ends the program on a
    // signal); later calls do nothing.
    void remove() noexcept;

private:
    void copyFile(int sourceFd, const std::string& source);
    void makeFolder(const std::string& workFolder);
    // The online backup of source through the services of server ("host" or "host/port"),
    // restored into the copy.
    void backupAndRestore(const std::string& server, const std::string& source,
                          const std::string& user, const std::string& password);

    std::string folder_;
    std::string path_;
    bool fromBackup_ = false;
    std::string servedLocation_;
};

// The server that holds a local database file open: "localhost/" and the port of
// $UPDATE_FIREBIRD_PORT when set, else the RemoteServicePort of the system's firebird.conf, else
// 3050.
std::string localFirebirdServer();

// The folder of the copy: the one given, else TMPDIR, else /tmp.
std::string rehearsalFolder(const std::optional<std::string>& given);

// The line a rehearsal starts with: the copy of what location, made how, and that the original
// is not changed.
std::string rehearsalStartLine(const std::string& location, bool fromBackup);

// The bytes free for this user in the folder. Throws RehearsalError.
std::uint64_t freeSpace(const std::string& folder);

} // namespace update::safety
