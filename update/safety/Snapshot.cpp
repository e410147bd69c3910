/*
 * Names, describes, finds and prunes snapshots kept in a snapshot folder. Each snapshot file has a
 * description beside it, named after the snapshot's file name with ".info" appended, written as a
 * record file with one record per field and one "version-row" record per row; a snapshot is listed
 * only when its description reads, names a path and a database, and matches the database asked
 * for. Listing relies on sorted names that hold the time taken, so the newest comes first after
 * reversal. The journal carries the same fields as one record, and the restore command shown to
 * the user is built from the description.
 */
#include "update/safety/Snapshot.h"

#include "platform/cli/ToolOptions.h"
#include "platform/db/ConnectionString.h"
#include "platform/os/File.h"
#include "platform/os/Os.h"
#include "platform/text/Messages.h"
#include "platform/text/Text.h"
#include "update/safety/StateFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace update::safety {

namespace {

using platform::text::tr;
using platform::text::trNoop;

// First line of every description; writeSnapshotInfo and readSnapshotInfo pass the same value to
// the record file functions.
constexpr const char* kInfoHeader = "korvel-update-snapshot 1";
constexpr const char* kInfoSuffix = ".info";

// The file name of a path, with '/' or '\' (a Windows server's folder) before it.
std::string fileNameOf(const std::string& path) {
    // "C:\data\db.fdb" gives "db.fdb", and a path with neither slash stays as it is.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Wraps in single quotes and turns each ' into '\'' (close, escaped quote, reopen), so it's
// becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// Text that stoull cannot read, such as an empty field, gives 0 instead of failing the
// description.
std::uint64_t number(const std::string& text) {
    try {
        return std::stoull(text);
    } catch (const std::exception&) {
        return 0;
    }
}

// A folder that cannot be opened gives no names; the names, "." and ".." among them, are sorted so
// that time-stamped names come in time order.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

std::string newTimedName(const std::string& stem, const std::string& extension,
                         const std::function<bool(const std::string&)>& taken) {
    // With stem "db" and extension ".fbk" the candidates are db-<local time>-001.fbk, then -002
    // and on while taken says the name is in use; %03d is only a minimum width, so 1000 still
    // fits.
    const std::string timed = stem + "-" + platform::os::localTimeText("%Y%m%d-%H%M%S") + "-";
    for (int counter = 1;; ++counter) {
        char number[16];
        std::snprintf(number, sizeof number, "%03d", counter);
        const std::string name = timed + number + extension;
        if (!taken(name)) {
            return name;
        }
    }
}

std::string infoFileOf(const std::string& folder, const std::string& snapshotPath) {
    // Uses only the snapshot's file name, so a snapshot path on a server still maps to a
    // description in the local folder.
    return platform::os::withTrailingDelimiter(folder) + fileNameOf(snapshotPath) + kInfoSuffix;
}

std::string snapshotFolder(const std::optional<std::string>& given) {
    // An empty given folder counts as none and falls back to the state folder.
    if (given && !given->empty()) {
        return platform::os::withTrailingDelimiter(*given);
    }
    return stateFolder() + "snapshots/";
}

std::string prepareSnapshotFolder(const std::optional<std::string>& given) {
    std::string folder;
    try {
        if (!given || given->empty()) {
            // Unlike snapshotFolder, prepares the state folder when it is the default, then makes
            // the snapshots folder itself.
            folder = prepareStateFolder() + "snapshots/";
        } else {
            folder = snapshotFolder(given);
        }
    } catch (const std::runtime_error& error) {
        throw SnapshotError(tr("no folder for the snapshot: %s", {error.what()}));
    }
    // An existing entry passes mkdir and is checked to be a folder below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw SnapshotError(
            tr("cannot create the snapshot folder %s: %s", {folder, std::strerror(errno)}));
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        throw SnapshotError(tr("the snapshot folder %s is not a folder", {folder}));
    }
    return folder;
}

void writeSnapshotInfo(const SnapshotInfo& info, const std::string& infoFile) {
    std::vector<JournalRecord> records = {
        {"path", {info.path}},
        {"method", {info.method}},
        {"database", {info.identity}},
        {"type", {info.databaseType}},
        {"connection", {info.connection}},
        {"taken", {info.taken}},
        {"size", {std::to_string(info.size)}},
        {"sha256", {info.sha256}},
        {"version", {info.version}},
        {"pages", {std::to_string(info.pages)}},
    };
    // Each version row keeps all its fields in one record.
    for (const auto& row : info.versionRows) {
        records.push_back({"version-row", row});
    }
    try {
        platform::os::replaceWholeFile(infoFile, formatRecordFile(kInfoHeader, records), 0600);
    } catch (const platform::os::FileError& error) {
        throw SnapshotError(
            tr("cannot write the description of the snapshot %s: %s", {infoFile, error.what()}));
    }
}

SnapshotInfo readSnapshotInfo(const std::string& infoFile) {
    std::vector<JournalRecord> records;
    try {
        records = parseRecordFile(platform::os::readWholeFile(infoFile), kInfoHeader, infoFile,
                                  trNoop("the description of a snapshot %s cannot be read: %s"));
    } catch (const platform::os::FileError& error) {
        throw SnapshotError(
            tr("the description of a snapshot %s cannot be read: %s", {infoFile, error.what()}));
    } catch (const JournalError& error) {
        throw SnapshotError(error.what());
    }
    SnapshotInfo info;
    for (const JournalRecord& r : records) {
        // Every event except version-row keeps only its first field; events not named here are
        // passed over.
        const std::string value = r.field(0);
        if (r.event == "path") {
            info.path = value;
        } else if (r.event == "method") {
            info.method = value;
        } else if (r.event == "database") {
            info.identity = value;
        } else if (r.event == "type") {
            info.databaseType = value;
        } else if (r.event == "connection") {
            info.connection = value;
        } else if (r.event == "taken") {
            info.taken = value;
        } else if (r.event == "size") {
            info.size = number(value);
        } else if (r.event == "sha256") {
            info.sha256 = value;
        } else if (r.event == "version") {
            info.version = value;
        } else if (r.event == "pages") {
            info.pages = number(value);
        } else if (r.event == "version-row") {
            info.versionRows.push_back(r.fields);
        }
    }
    // Only the path and the database are required; other missing fields keep their defaults, and
    // numbers that do not read become 0.
    if (info.path.empty() || info.identity.empty()) {
        throw SnapshotError(
            tr("the description of a snapshot %s names no snapshot or no database", {infoFile}));
    }
    return info;
}

std::vector<SnapshotInfo> snapshotsOf(const std::string& folder, const std::string& identity) {
    // Identity "db" gives the prefix "db-"; only descriptions whose names start with it and end in
    // ".info" are read.
    const std::string prefix = databaseFileStem(identity) + "-";
    std::vector<SnapshotInfo> found;
    for (const std::string& name : namesIn(folder)) {
        if (!name.starts_with(prefix) || !name.ends_with(kInfoSuffix)) {
            continue;
        }
        try {
            SnapshotInfo info =
                readSnapshotInfo(platform::os::withTrailingDelimiter(folder) + name);
            // An MSSQL backup lies on the server: its description alone is known here.
            if (info.identity == identity &&
                (info.method == method::kMsSqlBackup || platform::os::fileExists(info.path))) {
                found.push_back(std::move(info));
            }
        } catch (const SnapshotError&) {
            // Not a description of this program's: passed over.
        }
    }
    // Names hold the time they were taken: the newest sorts last.
    std::reverse(found.begin(), found.end());
    return found;
}

SnapshotInfo findSnapshot(const std::string& path, const std::string& folder,
                          const std::string& identity) {
    if (path.empty()) {
        std::vector<SnapshotInfo> all = snapshotsOf(folder, identity);
        if (all.empty()) {
            throw SnapshotError(tr("there is no snapshot of this database in %s; name one, or "
                                   "give the folder with --snapshot-dir",
                                   {folder}));
        }
        // The first is the newest, after the reversal in snapshotsOf.
        return all.front();
    }
    // A named snapshot's description is looked for beside it first, then by its file name in the
    // snapshot folder.
    std::string infoFile = path + kInfoSuffix;
    if (!platform::os::fileExists(infoFile)) {
        infoFile = infoFileOf(folder, path);
    }
    if (!platform::os::fileExists(infoFile)) {
        throw SnapshotError(tr("the snapshot %s has no description (%s): it is unfinished, or no "
                               "snapshot of this program",
                               {path, path + kInfoSuffix}));
    }
    SnapshotInfo info = readSnapshotInfo(infoFile);
    // A description of another database is refused, so a snapshot is never restored over the wrong
    // one.
    if (info.identity != identity) {
        throw SnapshotError(tr("the snapshot %s is one of the database %s, not of %s",
                               {path, info.identity, identity}));
    }
    return info;
}

// Keeps the first keep snapshots, the newest, and current, and removes the rest: with keep 2 and
// four snapshots the two oldest go. Failures become messages in the returned list instead of
// exceptions.
std::vector<std::string>
removeOlderSnapshots(const std::string& folder, const std::string& identity, int keep,
                     const std::string& current,
                     const std::function<void(const std::string&)>& removeServerFile) {
    std::vector<std::string> problems;
    const auto removeFile = [&problems](const std::string& file) {
        // A file already gone is not a problem.
        if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
            problems.push_back(tr("cannot remove %s: %s", {file, std::strerror(errno)}));
        }
    };
    const std::vector<SnapshotInfo> all = snapshotsOf(folder, identity);
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const SnapshotInfo& info = all[i];
        if (static_cast<int>(i) < keep || info.path == current) {
            kept.push_back(fileNameOf(info.path));
            continue;
        }
        // Without removeServerFile nothing is removed on the server, yet the description still
        // goes; if it throws, the description is kept so the removal can be tried again.
        if (info.method == method::kMsSqlBackup) {
            try {
                if (removeServerFile) {
                    removeServerFile(info.path);
                }
            } catch (const std::exception& error) {
                problems.push_back(
                    tr("cannot remove %s on the server: %s", {info.path, error.what()}));
                continue;
            }
            removeFile(infoFileOf(folder, info.path));
            continue;
        }
        // The description first: a file without one is unfinished and goes below.
        removeFile(infoFileOf(folder, info.path));
        removeFile(info.path);
    }
    // Files of this database that no description names: left by a snapshot that was stopped.
    const std::string prefix = databaseFileStem(identity) + "-";
    for (const std::string& name : namesIn(folder)) {
        // A file goes only when it bears this database's prefix, is no description, is neither
        // current nor kept, and has no description beside it.
        if (name.starts_with(prefix) && !name.ends_with(kInfoSuffix) &&
            name != fileNameOf(current) &&
            std::find(kept.begin(), kept.end(), name) == kept.end() &&
            !platform::os::fileExists(platform::os::withTrailingDelimiter(folder) + name +
                                      kInfoSuffix)) {
            removeFile(platform::os::withTrailingDelimiter(folder) + name);
        }
    }
    return problems;
}

// Drops every item whose key is "password" in any case and rebuilds the string from the rest.
std::string connectionWithoutPassword(const std::string& connectionString) {
    std::vector<platform::db::ConnectionItem> items;
    for (platform::db::ConnectionItem& item :
         platform::db::parseConnectionString(connectionString)) {
        if (!platform::text::equalsNoCase(item.key, "password")) {
            items.push_back(std::move(item));
        }
    }
    return platform::db::makeConnectionString(items);
}

std::string restoreCommand(const SnapshotInfo& info) {
    // Both values are quoted so that spaces and quotes in them survive when the command is pasted
    // into a shell.
    return "update-db --restore " + shellQuoted(info.path) + " --connection " +
           shellQuoted(info.connection);
}

console::SnapshotSummary snapshotSummary(const SnapshotInfo& info) {
    return {info.path, info.size, info.sha256, info.version, info.taken};
}

JournalRecord snapshotRecord(const SnapshotInfo& info) {
    // The field order here must match the indices snapshotOfRecord reads.
    return {event::kSnapshotTaken,
            {info.path, info.method, std::to_string(info.size), info.sha256, info.version,
             info.databaseType, info.connection, info.taken}};
}

SnapshotInfo snapshotOfRecord(const JournalRecord& record) {
    // Identity and version rows are not in the journal record and stay empty; size reads as 0 when
    // its field is missing.
    SnapshotInfo info;
    info.path = record.field(0);
    info.method = record.field(1);
    info.size = number(record.field(2));
    info.sha256 = record.field(3);
    info.version = record.field(4);
    info.databaseType = record.field(5);
    info.connection = record.field(6);
    info.taken = record.field(7);
    return info;
}

} // namespace update::safety
