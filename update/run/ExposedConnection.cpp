/*
 * Detects whether the machine-wide registry store file can be read by its group or by all users
 * while it holds a non-empty saved connection string, and turns that into a translated warning.
 * exposedSavedConnection checks the file's mode before it reads the value, and builds the chmod
 * command with shellWord quoting. savedConnectionWarning chains the two functions and gives empty
 * text when nothing is exposed.
 */
#include "update/run/ExposedConnection.h"

#include "platform/registry/Registry.h"
#include "platform/text/Messages.h"
#include "update/run/SavedConnection.h"

#include <cstdio>
#include <string_view>
#include <sys/stat.h>

namespace update::run {

namespace {

// A path as a shell word: as it is when it holds only characters that no shell takes apart,
// otherwise in single quotes.
std::string shellWord(const std::string& path) {
    constexpr std::string_view kPlain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                        "0123456789/._-+,:@%=";
    // An empty path also falls through to quoting, so it becomes '' rather than an empty word.
    if (!path.empty() && path.find_first_not_of(kPlain) == std::string::npos) {
        return path;
    }
    std::string word = "'";
    for (const char c : path) {
        // A single quote becomes '\'' (close the quote, an escaped quote, reopen), so it's becomes
        // 'it'\''s'.
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return word + "'";
}

} // namespace

std::optional<ExposedConnection> exposedSavedConnection() {
    const std::string file = platform::registry::storeFile(platform::registry::Root::LocalMachine);
    struct stat st {};
    // Mode 0640 counts as exposed through the group read bit; 0600 does not, and neither does a
    // failed stat or a path that is not a regular file.
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        (st.st_mode & (S_IRGRP | S_IROTH)) == 0) {
        return std::nullopt;
    }
    const std::optional<std::string> saved =
        readWholeBinaryValue(kBdConnectionKey, kConnectionStringValue);
    if (!saved || saved->empty()) {
        return std::nullopt;
    }
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits.
    return ExposedConnection{file, static_cast<unsigned>(st.st_mode & 07777),
                             "chmod 600 " + shellWord(file)};
}

std::string exposedConnectionWarning(const ExposedConnection& exposed) {
    char mode[8];
    // The mode is at most 07777, so four octal digits and the terminator fit: 0644 prints as
    // "0644".
    std::snprintf(mode, sizeof mode, "%04o", exposed.mode);
    // TRANSLATORS: the last value is a shell command (chmod), which stays as it is.
    return platform::text::tr(
        "warning: the registry store %s holds the product's saved database connection, whose "
        "password anyone who can read the file can decipher, and other users can read it (mode "
        "%s); make it private with: %s",
        {exposed.file, mode, exposed.mend});
}

std::string savedConnectionWarning() {
    const std::optional<ExposedConnection> exposed = exposedSavedConnection();
    return exposed ? exposedConnectionWarning(*exposed) : std::string();
}

} // namespace update::run
