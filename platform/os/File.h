#pragma once

// Reading and writing whole files.

#include <optional>
#include <stdexcept>
#include <string>

namespace platform::os {

// A file that could not be opened or read. what() is the system's reason; error() the errno
// value, opening() whether the open itself failed (ENOENT then means there is no such file).
class FileError : public std::runtime_error {
public:
    FileError(int error, bool opening);
    int error() const { return error_; }
    bool opening() const { return opening_; }

private:
    int error_;
    bool opening_;
};

// The whole content of a file, bytes as stored. A folder cannot be read (EISDIR).
// Throws FileError.
std::string readWholeFile(const std::string& path);

// The file a path names once symbolic links are followed (relative links from the folder of
// the link); the path itself when it is no link or does not exist. Throws FileError (ELOOP
// after 40 links, as the system gives up).
std::string followLinks(const std::string& path);

// Replaces the content of a file atomically: the bytes go to a new file in the same folder,
// flushed to disk, which then takes the file's name, and the folder is flushed so that the
// rename itself lasts; a reader sees the old content or the new one and never a part, also
// after a crash. A symbolic link is followed to the file it names (the link stays); a file
// that is replaced keeps its mode, and its owner and group where the system allows (a group
// that cannot be kept gets none of the old group's rights); a new file gets newFileMode, or
// 0666 less the umask when none is given. A new file whose mode is kept or given is made
// with mode 0600 and takes that mode before the bytes go in: nobody else can open it while its
// mode is not yet set. A name that is a device,
// a pipe or a socket is written to as it is and never replaced. The new file is named
// "." + name + ".tmp-" and a number until the rename; one left by a process killed in between
// may be removed by whoever knows that no other writer runs. Throws FileError (opening() true
// when the new file could not be made).
void replaceWholeFile(const std::string& path, const std::string& bytes,
                      std::optional<unsigned> newFileMode = std::nullopt);

} // namespace platform::os
